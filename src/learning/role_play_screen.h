#pragma once
// Role-play (screen 30): the film runs, or the other characters' lines are spoken one
// by one in the standard voice; at each line of a character the learner plays the film
// stops, the ready sound plays, the engine listens and the attempt is scored (one retry
// when it falls short of the study level's threshold) and recorded.

#include <QTimer>

#include <functional>
#include <string>

#include "learning/learning_screen.h"

namespace tv {

class CRolePlayScreen : public CLearningScreen {
 public:
  // The events of the step procedure.
  static constexpr int STEP_FILM_TURN = 4;
  static constexpr int STEP_CAPTION_ENTERED = 5;
  static constexpr int STEP_STANDARD_TURN = 6;
  static constexpr int STEP_SPEECH_DONE = 7;
  static constexpr int STEP_LISTEN = 8;
  static constexpr int STEP_RESULT = 9;
  static constexpr int STEP_CHOOSE_ROLES = 10;
  static constexpr int STEP_IS_LEARNER_LINE = 20;

  // Levels come every 30 ms while the engine listens; this long without one, it has
  // stopped listening (its input ended or failed) and the indicator says so.
  static constexpr int LEVEL_SILENCE_MS = 1000;

  explicit CRolePlayScreen(CScreenHost& ctx);

  bool OnCommand(int id) override;
  // RolePlayStep.
  bool Step(int event, int arg) override;
  void OnSpeechMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

  // The raw recognition threshold of a study level; 0 (every attempt passes) for a
  // level outside 0 ... 2.
  static unsigned Threshold(int studyLevel);

  // Plays a WAV to its end (the ready sound); the program's own sound output unless a
  // test gives another.
  using SoundPlayer = std::function<bool(const std::string& path)>;
  void SetSoundPlayer(SoundPlayer player);

  bool IsLevelPending() const { return m_bLevelPending; }
  int LevelCounter() const { return m_nLevelCounter; }

 private:
  bool IsLearnerLine(int c);
  void Finish();
  void Listen(int c);
  bool Result(int c);
  bool ChooseRoles();
  void ChooseVoice(int id, int other);
  void ToggleLanguage(int id, int language);
  void StopListeningWatch();
  void OnLevelSilence();

  SoundPlayer m_playSound;
  bool m_bLevelPending = false;
  int m_nLevelCounter = 0;
  // Between ActivateStartSentence and the end of the attempt (or a stop).
  bool m_bListening = false;
  // The level watch found the engine silent and set the indicator to idle.
  bool m_bSilent = false;
  // Counts the steps that run; a step started while the ready sound plays (a Pause
  // posted meanwhile) cancels the listening that was to follow.
  unsigned m_nSteps = 0;
  QTimer m_levelWatch;
};

}  // namespace tv
