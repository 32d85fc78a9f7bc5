#pragma once
// Dictation (screen 50): a sentence heard, its blanks typed and marked.

#include "learning/learning_screen.h"

namespace tv {

class CDictationScreen : public CLearningScreen {
 public:
  static constexpr int STEP_CAPTION_ENTERED = 9;
  explicit CDictationScreen(CMainContext& ctx);
  bool OnCommand(int id) override;
  void OnEnter(int oldScreen) override;
  // Enter while the answer edit has the focus.
  void OnAnswerEntered() {}
  // Cleared when the study level changes, so the next sentence is prepared again.
  bool m_bPrepared = false;
};

}  // namespace tv
