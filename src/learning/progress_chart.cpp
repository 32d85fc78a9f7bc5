/*
 * Draws one score line per mode over the recent days, with a legend to its right. SetDays stores
 * the averages and asks for a repaint; paintEvent then takes the plot rectangle from PlotArea and
 * has ChartPoints turn each mode's days into pixels. Visibility comes from another widget, whose
 * show and hide events are watched through an event filter.
 */
#include "learning/progress_chart.h"

#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tv {

namespace {

constexpr int LEGEND_WIDTH = 58;
constexpr int MARGIN = 4;
const char* const MODE_NAMES[CProgressChart::MODES] = {"역할놀이", "문장발음", "받아쓰기"};

}  // namespace

const std::array<QColor, CProgressChart::MODES> CProgressChart::COLOURS = {
    QColor(240, 168, 48), QColor(5, 170, 234), QColor(120, 210, 120)};

CProgressChart::CProgressChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("progressChart"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CProgressChart::FollowVisibility(QWidget* figure) {
  figure->installEventFilter(this);
  // The filter reports changes only, so the state at this moment is copied once.
  setVisible(figure->isVisible());
}

bool CProgressChart::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Show) {
    show();
    raise();
  } else if (e->type() == QEvent::Hide) {
    hide();
  }
  return QWidget::eventFilter(watched, e);
}

void CProgressChart::SetDays(const std::array<std::vector<ReviewDayAverage>, MODES>& days, ReviewDay today) {
  m_days = days;
  m_today = today;
  update();
}

QRect CProgressChart::PlotArea(int w, int h) {
  return QRect(MARGIN, MARGIN, std::max(w - LEGEND_WIDTH - 2 * MARGIN, 1), std::max(h - 2 * MARGIN, 1));
}

// Days outside the window are left out. With a span of 30 and a plot 234 wide, today lands 29 *
// 233 / 29 = 233 pixels from the left edge, in the last column. An average of 50 in a height of
// 100 lands 50 * 99 / 100 = 49 below the top.
QPolygon CProgressChart::ChartPoints(const std::vector<ReviewDayAverage>& days, ReviewDay today,
                                     const QRect& plot, int span) {
  QPolygon points;
  // A span of 1 would divide by zero below.
  if (span < 2) return points;
  const ReviewDay first = today - (span - 1);
  for (const ReviewDayAverage& d : days) {
    if (d.day < first || d.day > today) continue;
    const int x = plot.left() + int(int64_t(d.day - first) * (plot.width() - 1) / (span - 1));
    const int y = plot.top() + (100 - std::clamp(d.average, 0, 100)) * (plot.height() - 1) / 100;
    points << QPoint(x, y);
  }
  return points;
}

void CProgressChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect plot = PlotArea(width(), height());
  // A frame and the half-way line, faint, so the lines read as scores.
  QColor faint(255, 255, 255, 60);
  p.setPen(QPen(faint, 1));
  // A one-pixel outline covers one pixel more than the rectangle's width and height, hence the
  // shrinking.
  p.drawRect(plot.adjusted(0, 0, -1, -1));
  const int middle = plot.top() + 50 * (plot.height() - 1) / 100;
  p.drawLine(plot.left(), middle, plot.right(), middle);

  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  const int row = std::max(height() / MODES, 1);
  for (int m = 0; m < MODES; ++m) {
    p.setPen(COLOURS[size_t(m)]);
    p.drawText(QRect(plot.right() + MARGIN + 2, m * row, LEGEND_WIDTH, row), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(MODE_NAMES[m]));
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int m = 0; m < MODES; ++m) {
    const QPolygon points = ChartPoints(m_days[size_t(m)], m_today, plot);
    if (points.isEmpty()) continue;
    p.setPen(QPen(COLOURS[size_t(m)], 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A lone study day has no line to draw and shows as a dot.
    if (points.size() > 1) p.drawPolyline(points);
    p.setBrush(COLOURS[size_t(m)]);
    p.setPen(Qt::NoPen);
    for (const QPoint& pt : points) p.drawEllipse(pt, DOT_RADIUS, DOT_RADIUS);
    p.setBrush(Qt::NoBrush);
  }
}

}  // namespace tv
