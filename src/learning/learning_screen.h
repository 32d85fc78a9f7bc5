#pragma once
// The learning screens (role-play 30, pronunciation 40, dictation 50, scores 60) as the
// main window drives them: a command handler and a step procedure each. The buttons
// every screen shares (home, help, minimise, close, change disc) and the pause and stop
// steps the main window calls on a screen change, part change or exit are here; each
// screen's own learning steps build on them.

#include <cstdint>

namespace tv {

class CScreenHost;

class CLearningScreen {
 public:
  struct SharedButtons {
    int home, help, minimise, close, changeDisc;  // 0: the screen has none
  };

  CLearningScreen(CScreenHost& ctx, int screen, SharedButtons buttons)
      : m_ctx(ctx), m_nScreen(screen), m_buttons(buttons) {}
  virtual ~CLearningScreen() = default;

  int ScreenCode() const { return m_nScreen; }
  // The screen's command handler; true when the id was one of its commands.
  virtual bool OnCommand(int id);
  // The step procedure: event number and argument (the screens' own tables).
  virtual bool Step(int event, int arg);
  // The screen's own entry steps, after the main window's (the study position
  // restored, the sentence shown).
  virtual void OnEnter(int oldScreen);
  // A choice box of the screen changed its selection (the study list choice).
  virtual void OnChoiceChanged(int) {}
  // The speech engine's messages (WM_SPEECH_*, WM_TTS_DONE) and the end of a replay
  // (MM_WOM_DONE) while this screen is current.
  virtual void OnSpeechMessage(unsigned msg, uintptr_t wParam, intptr_t lParam);

 protected:
  // Speech work stopped and the film halted; stop rewinds when arg is 1.
  void PauseWork();
  void StopWork(bool rewind);

  CScreenHost& m_ctx;
  int m_nScreen;
  SharedButtons m_buttons;
};

// Event numbers the main window sends to every learning screen.
constexpr int STEP_PLAY = 1;
constexpr int STEP_PAUSE = 2;
constexpr int STEP_STOP = 3;

}  // namespace tv
