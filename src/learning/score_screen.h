#pragma once
// The score screen (screen 60): averages and coverage per learning mode.

#include "learning/learning_screen.h"

namespace tv {

class CScoreScreen : public CLearningScreen {
 public:
  explicit CScoreScreen(CMainContext& ctx);
  bool OnCommand(int id) override;
  void OnEnter(int oldScreen) override;
};

}  // namespace tv
