// The score screen's progress chart by the pixels it paints: each study day's average
// at its day and height, in its mode's colour, days outside the last 30 left out.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "learning/progress_chart.h"

namespace tv {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "chart_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

constexpr ReviewDay TODAY = 20000;

QImage Paint(CProgressChart& chart, int w, int h) {
  chart.resize(w, h);
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::black);
  chart.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);  // on black, no window colour
  return img;
}

TEST(ProgressChart, PointsOfARecordWithThreeDays) {
  App();
  CReviewRecord record;
  record.Record(40, 1, 20, false, TODAY - 29);  // the first day of the chart
  record.Record(40, 1, 60, true, TODAY - 29);
  record.Record(40, 1, 70, true, TODAY - 14);
  record.Record(40, 2, 100, true, TODAY);
  record.Record(40, 2, 10, true, TODAY - 30);  // a day before the chart's
  const QRect plot(4, 4, 117, 51);  // 30 days over 116 pixels, 100 points over 50
  const QPolygon points = CProgressChart::ChartPoints(record.DailyAverages(40, TODAY), TODAY, plot);
  EXPECT_EQ(points, (QPolygon{QPoint(4, 4 + 30), QPoint(4 + 15 * 116 / 29, 4 + 15), QPoint(4 + 116, 4)}));
  EXPECT_EQ(CProgressChart::PlotArea(183, 59), plot);

  CProgressChart chart;
  chart.SetDays({{{}, record.DailyAverages(40, TODAY), {{TODAY - 1, 0}}}}, TODAY);
  const QImage img = Paint(chart, 183, 59);
  const QRgb pron = CProgressChart::COLOURS[1].rgb(), dict = CProgressChart::COLOURS[2].rgb();
  for (const QPoint& pt : points) EXPECT_EQ(img.pixel(pt), pron) << pt.x() << ", " << pt.y();
  // The line between the first two days, a pixel of it between them.
  EXPECT_EQ(img.pixel(24, 29), pron);
  // A dictation day of 0 sits on the bottom line, yesterday.
  EXPECT_EQ(img.pixel(4 + 28 * 116 / 29, 4 + 50), dict);
  // No role-play: nothing in its colour anywhere in the plot.
  const QRgb role = CProgressChart::COLOURS[0].rgb();
  for (int y = plot.top(); y <= plot.bottom(); ++y)
    for (int x = plot.left(); x <= plot.right(); ++x) ASSERT_NE(img.pixel(x, y), role) << x << ", " << y;
  // Above the line, away from it: the background.
  EXPECT_EQ(img.pixel(4 + 60, 4 + 5) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace tv
