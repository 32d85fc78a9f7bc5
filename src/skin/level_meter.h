#pragma once
// CLevelMeter: the vertical bar that shows how loud the learner speaks while the speech
// engine listens. Idle it shows the normal picture; active, it fills from the bottom
// with the mouse-over picture over the pressed picture.

#include "skin/skin_controls.h"

namespace tv {

class CLevelMeter : public CSkinStatic {
 public:
  static constexpr int LEVEL_OFFSET = 7200;
  static constexpr int LEVEL_MAX = 9000;

  explicit CLevelMeter(QWidget* parent = nullptr) : CSkinStatic(parent) {}

  // 0 idle, 1 or 2 active; starts again from an empty bar.
  void SetState(int state);
  int GetState() const { return m_nState; }
  // Level as the engine reports it: value + 7200, limited to 0 ... 9000.
  void SetLevel(int value);
  int GetLevel() const { return m_nLevel; }
  // Lit rows for the current level (active states).
  int LitHeight() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int m_nState = 0;
  int m_nLevel = 0;
};

}  // namespace tv
