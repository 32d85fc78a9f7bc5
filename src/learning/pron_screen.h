#pragma once
// Sentence pronunciation (screen 40): model voice, the learner's try, verdict and curves.

#include "learning/learning_screen.h"

namespace tv {

class CPronunciationScreen : public CLearningScreen {
 public:
  static constexpr int STEP_CAPTION_ENTERED = 8;
  explicit CPronunciationScreen(CMainContext& ctx);
  void OnEnter(int oldScreen) override;
};

}  // namespace tv
