#include "learning/voice_graph.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <cmath>

namespace tv {

namespace {

// Window coordinates are 32-bit; a level far off the scale is pinned well outside the
// graph instead of overflowing the conversion.
constexpr double COORD_LIMIT = 1e6;

int TruncCoord(double v) {
  if (!(v > -COORD_LIMIT)) return int(-COORD_LIMIT);
  if (v > COORD_LIMIT) return int(COORD_LIMIT);
  return int(std::trunc(v));
}

QColor ColourOf(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

CVoiceGraph::~CVoiceGraph() {
  FreePcmMagInfo(&m_learner);
  FreePcmMagInfo(&m_model);
}

void CVoiceGraph::ClearLearnerCurve() {
  FreePcmMagInfo(&m_learner);
  update();
}

QPolygon CVoiceGraph::CurvePoints(const PCM_MAG_INFO& curve, int w, int h) {
  QPolygon points;
  // Without a full scale there is no height to draw the levels at.
  if (curve.nCount == 0 || !curve.pfSample || !(curve.fMax > 0.0f) || !std::isfinite(curve.fMax))
    return points;
  const double k = BASE_RISE * h / double(curve.fMax);
  const uint32_t n = curve.nCount;
  points << QPoint(0, h - TruncCoord(k * curve.pfSample[0]) - BASE_OFFSET);
  for (uint32_t i = 0; i < n; ++i) {
    const int x = int(int64_t(i) * w / int64_t(n));
    if (x > w) break;
    // trunc(d) lies in 0 ... h exactly when d does in (-1, h + 1).
    const double d = k * curve.pfSample[i] + BASE_OFFSET;
    if (d > -1.0 && d < h + 1.0) points << QPoint(x, h - int(std::trunc(d)));
  }
  points << QPoint(w, h - BASE_OFFSET);
  return points;
}

void CVoiceGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintFace(p, m_pMain);
  const int w = width(), h = height();
  // Round ends and joins, as a wide solid pen draws lines.
  for (const auto& [curve, colour] : {std::pair{&m_model, MODEL_COLOUR}, std::pair{&m_learner, LEARNER_COLOUR}}) {
    const QPolygon points = CurvePoints(*curve, w, h);
    if (points.isEmpty()) continue;
    p.setPen(QPen(ColourOf(colour), PEN_WIDTH, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(points);
  }
}

}  // namespace tv
