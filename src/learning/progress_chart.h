#pragma once
// The progress chart of the score screen: per mode (role-play, pronunciation,
// dictation) the average score of each study day of the last 30 days, a small line
// chart in the free area of the screen, beside the home-page button. It is no control
// of the skin (a skin's button.ini lists the screen's controls by place), so it takes
// its place from the skin's rectangles and shows and hides with the screen's figures.

#include <QPolygon>
#include <QRect>
#include <QWidget>

#include <array>
#include <vector>

#include "users/review_record.h"

namespace tv {

class CProgressChart : public QWidget {
 public:
  static constexpr int MODES = 3;  // role-play, pronunciation, dictation, in this order
  static const std::array<QColor, MODES> COLOURS;
  static constexpr int DOT_RADIUS = 2;

  explicit CProgressChart(QWidget* parent = nullptr);

  // Shown and hidden with `figure`, a control of the same screen.
  void FollowVisibility(QWidget* figure);
  // Each mode's study days up to today, and today; repaints.
  void SetDays(const std::array<std::vector<ReviewDayAverage>, MODES>& days, ReviewDay today);

  // Where the lines run inside a w x h chart (the legend takes the right part).
  static QRect PlotArea(int w, int h);
  // The points of one mode's line in the plot area: day today - 29 at its left edge,
  // today at its right, average 100 at its top and 0 at its bottom.
  static QPolygon ChartPoints(const std::vector<ReviewDayAverage>& days, ReviewDay today,
                              const QRect& plot, int span = REVIEW_PROGRESS_DAYS);

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::array<std::vector<ReviewDayAverage>, MODES> m_days;
  ReviewDay m_today = 0;
};

}  // namespace tv
