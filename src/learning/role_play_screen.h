#pragma once
// Role-play (screen 30): the film stops at the learner's lines, listens and scores them.

#include "learning/learning_screen.h"

namespace tv {

class CRolePlayScreen : public CLearningScreen {
 public:
  static constexpr int STEP_CAPTION_ENTERED = 5;
  static constexpr int STEP_CHOOSE_ROLES = 10;
  explicit CRolePlayScreen(CMainContext& ctx);
  bool Step(int event, int arg) override;
};

}  // namespace tv
