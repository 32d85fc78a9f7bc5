#pragma once
// The score screen (screen 60): for role-play, pronunciation and dictation, the
// current user's running average and how much of the film has been practised, worked
// out from the score record each time the screen is entered; and the averages of the
// study days of the last 30 days as a small chart.

#include "learning/learning_screen.h"

namespace tv {

class CProgressChart;

class CScoreScreen : public CLearningScreen {
 public:
  explicit CScoreScreen(CScreenHost& ctx);
  bool SetUpControls() override;
  bool OnCommand(int id) override;
  bool OnEnter(int from) override;
  // Nothing runs here: the exit question, a reload and the film's end leave it alone.
  void Pause() override {}
  void Stop(bool) override {}
  void OnEndOfFilm() override {}
  // Another disc: the main menu again.
  void OnTitleChanged(bool otherDisc) override;
  // The chart of the last 30 days (made at the first entry); null before.
  CProgressChart* Chart() const { return m_pChart; }

 private:
  // A mode's average text, gauge and percentage text, from its first id.
  void ShowMode(int mode, int firstId, bool practiceOnly);
  bool IsDown(int buttonId) const;
  void ShowProgress();

  CProgressChart* m_pChart = nullptr;  // a child of the main window
};

}  // namespace tv
