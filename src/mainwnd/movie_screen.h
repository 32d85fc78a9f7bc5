#pragma once
// The film screens: 20 (film in the window), 70 (whole screen, caption line only) and
// 80 (whole screen with a control bar). They share the film's buttons (one row of ids
// for 20 and one for 80), a caption being spoken, the voice commands and the window's
// place before the whole screen.

#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "learning/screen.h"

namespace tv {

class CMainDlg;

// "%02d : %02d" of whole minutes and seconds; negative counts as 0.
QString FormatTime(int seconds);

// The five voice-command phrases, in the order of the film screen's buttons
// play, pause, stop, previous and next caption; -1 for none.
int VoiceCommandIndex(const char* text);

// The window timers that end a button's flash.
constexpr int TIMER_FLASH_PREV = 1001;
constexpr int TIMER_FLASH_NEXT = 1002;
constexpr int TIMER_FLASH_STOP = 1004;

// The buttons of a film screen; 0 where the screen has none.
struct FilmButtons {
  int play = 0, pause = 0, stop = 0, previous = 0, next = 0, speak = 0;
  int english = 0, korean = 0;  // the language toggles (each toggles its twin on the other screen too)
  int seek = 0;                 // the time slider a stop rewinds
  int changeDisc = 0, help = 0, minimise = 0, close = 0;
  int home = 0, wholeScreen = 0, back = 0;  // to the main menu, to screen 70, back to screen 20
  int voiceOn = 0, voiceOff = 0;
  bool escapeBack = false;  // Escape goes back to the film in the window
};

// What the three film screens share.
struct FilmState {
  // A caption is being spoken; the film plays on at the end of it.
  bool speaking = false;
  // Where the window stood, to put it back when the film returns to it.
  std::optional<QPoint> windowPlace;
};

// Screen 20, and the base of 70 and 80.
class CFilmScreen : public CScreen {
 public:
  // buttons: the screen's own; voice: the buttons its voice commands press.
  CFilmScreen(CMainDlg& dlg, int code, ScreenView view, const FilmButtons& buttons, const FilmButtons& voice,
              std::shared_ptr<FilmState> state);

  bool SetUpControls() override;
  bool OnEnter(int from) override;
  void OnShown(int from) override;
  void OnLeave(int to) override;
  void Pause() override;
  void Stop(bool rewind) override;
  void OnTitleChanged(bool otherDisc) override;
  bool OnCommand(int id) override;
  void OnFilmDoubleClick() override;
  void OnPlaybackTick(int sync) override;
  void OnEndOfFilm() override;
  void OnSeeked() override;
  // A voice command heard with its raw score; no-matches and a failed input leave
  // the film alone.
  void OnSpeechResult(int raw, const char* text) override;
  void OnNoMatch() override {}
  void OnInputFailed() override {}
  // The end of a caption spoken in the standard voice.
  void OnSpeechDone() override;
  // A flash ended: the button and its twin on the other screen back up.
  bool OnTimer(int id) override;

 protected:
  // A button of a row (the screen's own, or the control bar's for screen 70's voice).
  bool Press(const FilmButtons& row, int id);
  // At the end of the first part of a two-part title: true when the learner went on.
  bool ContinueInNextPart();
  // Voice commands listen again while their "on" toggle is down; when the engine
  // refuses, the toggles show "off".
  void ResumeVoiceCommands();

  CMainDlg& m_dlg;
  const FilmButtons& m_buttons;
  const FilmButtons& m_voice;
  std::shared_ptr<FilmState> m_state;

 private:
  // The caption, the clock and the slider of where the film now is.
  void ShowWhereTheFilmIs();
  // Ends a spoken caption, so that its end no longer plays the film.
  void EndSpokenCaption();
  void Flash(int buttonId, int timerId);
  void SpeakCaption();
  void ToggleLanguage(bool english);
};

// Screen 70: the film on the whole screen with its caption line; the pointer at the
// top or bottom edge brings up the control bar.
class CFullScreen : public CFilmScreen {
 public:
  CFullScreen(CMainDlg& dlg, std::shared_ptr<FilmState> state);
  bool SetUpControls() override;
  bool OnEnter(int from) override;
  void OnShown(int from) override;
  // The whole-screen film goes on while the exit question is asked.
  void Pause() override {}
  void OnMouseMove(int x, int y, bool overFilm) override;
  void OnFilmDoubleClick() override;
  void OnEndOfFilm() override;
};

// Screen 80: the whole screen with the control bar; the pointer back over the film
// hides the bar.
class CFullScreenBar : public CFilmScreen {
 public:
  CFullScreenBar(CMainDlg& dlg, std::shared_ptr<FilmState> state);
  bool SetUpControls() override;
  void OnShown(int) override {}
  void OnMouseMove(int x, int y, bool overFilm) override;
  void OnFilmDoubleClick() override;
};

// The three film screens, made together around their shared state.
struct FilmScreens {
  std::unique_ptr<CScreen> window, whole, bar;
};
FilmScreens MakeFilmScreens(CMainDlg& dlg);

}  // namespace tv
