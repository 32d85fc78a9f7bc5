#pragma once
// Role-play (screen 30): the film runs, or the other characters' lines are spoken one
// by one in the standard voice; at each line of a character the learner plays the film
// stops, the ready sound plays, the engine listens and the attempt is scored (one retry
// when it falls short of the study level's threshold) and recorded.

#include <QString>
#include <QTimer>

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

  bool SetUpControls() override;
  bool OnCommand(int id) override;
  // RolePlayStep.
  bool Step(int event, int arg) override;
  // The screen's entry: a new turn gets its retry again; without roles the learner
  // chooses them first, and a choice cancelled keeps the old screen.
  bool OnEnter(int from) override;
  // The line selected into the profile, the work paused.
  void OnLeave(int to) override;
  void SaveState() override;
  // Another disc: its roles are chosen anew from the main menu.
  void OnTitleChanged(bool otherDisc) override;
  // The film plays on from where the slider put it.
  void OnSeeked() override;
  // A line double-clicked in the caption list: the turn starts there.
  void OnLineChosen();
  // The caption shown as the film runs; a caption entered may be the learner's line.
  void OnPlaybackTick(int sync) override;
  void OnSpeechLevel(int level) override;
  void OnSpeechResult(int raw, const char* text) override;
  void OnNoMatch() override;
  void OnInputFailed() override;
  void OnSpeechDone() override;

 private:
  bool IsLearnerLine(int c);
  void Finish();
  // The film stopped at its start: slider, time and caption line say so.
  void ShowTheStart();
  void Listen(int c);
  bool Result(int c);
  // After a line's attempt: the film plays on, or the standard voice goes to the next line.
  void NextTurn(int c);
  // The indicator line's text beside its picture.
  void ShowLine(const QString& text);
  bool ChooseRoles();
  void ChooseVoice(int id, int other);
  void ToggleLanguage(int id, int language);
  void StopListeningWatch();
  void OnLevelSilence();

  // Between ActivateStartSentence and the end of the attempt (or a stop).
  bool m_bListening = false;
  // The level watch found the engine silent and set the indicator to idle.
  bool m_bSilent = false;
  // The loudest level of the attempt, to tell a silent microphone from a no-match.
  int m_nLoudest = 0;
  QTimer m_levelWatch;
};

}  // namespace tv
