/*
 * Turns a reported level into a number of lit rows and paints them over the unlit rest, every
 * setter ending in update() so that paintEvent sees the new state.
 */
#include "skin/level_meter.h"

#include <QPainter>

#include <algorithm>

#include "skin/dib.h"

namespace tv {

void CLevelMeter::SetState(int state) {
  m_nState = state;
  m_nLevel = 0;
  update();
}

void CLevelMeter::SetLevel(int value) {
  // Added in 64 bits, so a value near INT_MAX cannot overflow: -2700 gives 4500, 1800 or more
  // gives 9000.
  const int64_t level = int64_t(value) + LEVEL_OFFSET;
  m_nLevel = int(std::clamp<int64_t>(level, 0, LEVEL_MAX));
  update();
}

int CLevelMeter::LitHeight() const {
  const int64_t h = RectHeight();
  // Rounds down: level 4500 lights 50 of 100 rows.
  return int(std::clamp<int64_t>(h * m_nLevel / LEVEL_MAX, 0, h));
}

void CLevelMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  ScalePainter(p);
  const int w = RectWidth(), h = RectHeight();
  if (m_nState == 0) {
    PaintFace(p, m_pMain);
    return;
  }
  if (m_nState != 1 && m_nState != 2) return;
  const int d = LitHeight();
  if (m_pDown) m_pDown->DrawPart(p, m_rect.left, m_rect.top, w, h - d);
  if (m_pOver && d > 0) {
    const int64_t ySrc = int64_t(m_pOver->GetSize().height()) - m_rect.bottom;
    if (ySrc >= INT32_MIN && ySrc <= INT32_MAX) m_pOver->Draw(p, 0, h - d, w, d, m_rect.left, int(ySrc));
  }
}

}  // namespace tv
