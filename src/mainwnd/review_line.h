#pragma once
// The main menu's learner line: who is logged in ("NAME 님") and "복습할 문장 N개", the
// sentences of the loaded film part that learner has due for review today, in the free
// band under the menu's greeting; without a learner it says that nobody is logged in,
// before the first film button meets the log-in request. No control of the skin (button.ini lists a screen's controls by
// place), it shows and hides with the main menu's title and counts again each time
// the menu is shown.

#include <QLabel>

#include <functional>

namespace tv {

class CReviewLine : public QLabel {
 public:
  // In the window's pixels, as the skin's rectangles.
  static constexpr int LEFT = 64, TOP = 136, WIDTH = 420, HEIGHT = 22;

  // name: the logged-in learner's name, empty without one; count: the number due.
  CReviewLine(QWidget* parent, std::function<QString()> name, std::function<int()> count);
  // Shown and hidden with `menuControl`, a control of the main menu.
  void FollowVisibility(QWidget* menuControl);
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::function<QString()> m_name;
  std::function<int()> m_count;
};

}  // namespace tv
