#pragma once
// The main menu's review line: "복습할 문장 N개", the sentences of the loaded film part
// that the logged-in learner has due for review today, in the free band under the
// menu's greeting. No control of the skin (button.ini lists a screen's controls by
// place), it shows and hides with the main menu's title and counts again each time
// the menu is shown.

#include <QLabel>

#include <functional>

namespace tv {

class CReviewLine : public QLabel {
 public:
  // In the window's pixels, as the skin's rectangles.
  static constexpr int LEFT = 64, TOP = 136, WIDTH = 420, HEIGHT = 22;

  // count: the number due, or -1 without a learner (the line is then empty).
  CReviewLine(QWidget* parent, std::function<int()> count);
  // Shown and hidden with `menuControl`, a control of the main menu.
  void FollowVisibility(QWidget* menuControl);
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::function<int()> m_count;
};

}  // namespace tv
