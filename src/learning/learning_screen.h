#pragma once
// The learning screens (role-play 30, pronunciation 40, dictation 50, scores 60) as the
// main window drives them: a command handler, a step procedure and the speech engine's
// events, decoded once by the window. The buttons every screen shares (home, help,
// minimise, close, change disc), the pause and stop steps the window calls on a screen
// change, part change or exit, and the listening turn of the screens that listen (the
// indicator and level meter, one retry, the study level's threshold, the ready sound)
// are here; each screen's own learning steps build on them.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "learning/screen.h"

namespace tv {

class CScreenHost;

// Event numbers every learning screen's step procedure knows.
constexpr int STEP_PLAY = 1;
constexpr int STEP_PAUSE = 2;
constexpr int STEP_STOP = 3;

class CLearningScreen : public CScreen {
 public:
  struct SharedButtons {
    int home, help, minimise, close, changeDisc;  // 0: the screen has none
  };

  // view: what the screen shows of the film, and for a screen that listens its
  // indicator and level meter.
  CLearningScreen(CScreenHost& ctx, int screen, SharedButtons buttons, ScreenView view = {})
      : CScreen(ctx, screen, view), m_buttons(buttons) {}

  // The screen's command handler; true when the id was one of its commands.
  bool OnCommand(int id) override;
  // The step procedure: event number and argument (the screens' own tables).
  virtual bool Step(int event, int arg);
  // The pause and stop steps.
  void Pause() override { Step(STEP_PAUSE, 1); }
  void Stop(bool rewind) override { Step(STEP_STOP, rewind ? 1 : 0); }
  // At the end of the first part of a two-part title the learner may go on with the
  // second, on this screen; else the screen stops, rewound.
  void OnEndOfFilm() override;

  // --- the speech engine's events while this screen is current
  // A level while the engine listens. The first after listening began turns the
  // indicator to "speak"; then every sixth reaches the meter.
  void OnSpeechLevel(int level) override;

  // The indicator's flash ended (the window's indicator timer).
  void OnIndicatorTimer() override;
  // The indicator: 0 idle, 1 "get ready" (back to "speak" after a flash), 2 "speak".
  void SetIndicator(int kind);

  // The raw score an attempt needs at a study level; 0 (every attempt passes) for a
  // level outside 0 ... 2.
  static unsigned RawThreshold(int studyLevel);

  int RetriesLeft() const { return m_nRetriesLeft; }
  int LastRawScore() const { return m_nLastRawScore; }
  // Set by the indicator's idle state, cleared by its "speak" state: a no-match that
  // comes after the screen stopped listening belongs to no attempt.
  bool ListeningStopped() const { return m_bListeningStopped; }
  bool IsLevelPending() const { return m_bLevelPending; }
  bool IsReadySoundPlaying() const { return m_bReadySound; }

 protected:
  // Speech work stopped and the film halted; stop rewinds when arg is 1.
  void PauseWork();
  void StopWork(bool rewind);

  // A turn begins: one retry, the first level awaited.
  void BeginTurn();
  // The attempt falls short of the study level and a retry is left: the retry is
  // taken and the indicator says "get ready". False when the attempt is to be scored.
  bool TakeRetry(unsigned raw);
  // The ready sound, then then() on the window's thread; a CancelReadySound meanwhile
  // (a pause, a stop, another screen) drops the continuation.
  void AfterReadySound(std::function<void()> then);
  void CancelReadySound();
  // The question at the end of the first part of a two-part title; true when the
  // learner goes on and the second part was loaded and this screen entered again
  // (remembered, the screen's kept position, goes to the part's beginning first).
  bool ContinueInNextPart(int32_t& remembered);
  // The film plays on past the end of the last caption: a sentence's clip ends where
  // the next caption begins, and the last one has none.
  bool PastTheLastCaption(int sync);
  // An utterance's line on the indicator, with what the engine heard of the input when
  // that was the microphone's or the room's fault (noise, clipping, a quiet voice).
  QString WithInputNote(const QString& line) const;

  SharedButtons m_buttons;
  int m_nRetriesLeft = 2;
  int m_nLastRawScore = 0;
  bool m_bListeningStopped = true;
  bool m_bLevelPending = false;
  int m_nLevelCounter = 0;

 private:
  // Counts the ready sounds started and cancelled: a sound's end continues only the
  // turn that started it.
  uint64_t m_nReadyTurn = 0;
  bool m_bReadySound = false;
};

// The window's timer that ends the indicator's "get ready" flash.
constexpr int TIMER_INDICATOR = 1003;
constexpr int TIMER_FLASH_MS = 1500;

// What the listening indicator line of role-play and pronunciation says beside its
// picture: the attempt's recorded score, a retry, or why nothing can be scored.
namespace listen_line {
// A meter level below this (about -70 dB) all through an attempt: no sound reached the
// program at all (a dead or muted microphone, a null input).
constexpr int QUIET_LEVEL = -6950;
inline constexpr const char* RETRY = "다시 말해 보세요";
inline constexpr const char* NOTHING_HEARD = "소리가 들리지 않습니다";
inline constexpr const char* NO_MICROPHONE = "마이크를 찾을 수 없습니다";
inline constexpr const char* INPUT_FAILED = "마이크 입력이 끊겼습니다. 사운드 장치를 확인하세요";
inline constexpr const char* SCORE = "점수 %1";
// Why an utterance may have scored low when the English was not the cause.
inline constexpr const char* NOISY = "주변이 시끄러워요";
inline constexpr const char* CLIPPED = "마이크 소리가 너무 커요";
inline constexpr const char* QUIET = "조금 더 크게 말해 보세요";
// Whether a line has English words for the engine to listen for; when it has and the
// engine still cannot listen, the microphone is missing.
inline bool HasEnglishLetters(const std::string& text) {
  for (char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}
}  // namespace listen_line

}  // namespace tv
