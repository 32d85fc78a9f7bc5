#pragma once
// The score screen (screen 60): for role-play, pronunciation and dictation, the
// current user's running average and how much of the film has been practised, worked
// out from the score record each time the screen is entered.

#include "learning/learning_screen.h"

namespace tv {

class CScoreScreen : public CLearningScreen {
 public:
  explicit CScoreScreen(CScreenHost& ctx);
  bool OnCommand(int id) override;
  void OnEnter(int oldScreen) override;

 private:
  // A mode's average text, gauge and percentage text, from its first id.
  void ShowMode(int mode, int firstId, bool practiceOnly);
  bool IsDown(int buttonId) const;
};

}  // namespace tv
