/*
 * Works out where a skin screen goes on a display of another size, and paints its background
 * there. FitWindowScreen or PlaceBarScreen first turns skin rectangles and the screen size into a
 * placement. PlacedRect and PaintSkinPicture then apply that placement's scale and offset, so
 * controls and picture line up only when both are given the same one. Lengths pass through one
 * rounding helper, to the nearest pixel.
 */
#include "skin/skin_fit.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "skin/button_ini.h"
#include "skin/dib.h"

namespace tv {
namespace {

// Only the setter and getter below touch this flag; the placement functions give the same result
// whether it is on or off.
std::atomic<bool> g_fitting{false};

// The bar's background column, this far in from each edge of its picture, is drawn out
// to the sides (the edge itself is the bar's frame).
constexpr int EDGE_COLUMNS = 8;

int Scaled(int64_t v, double scale) { return int(std::llround(double(v) * scale)); }

// The picture at its placement's offset and scale.
void DrawPlaced(QPainter& p, const CDib& picture, const SkinScreenPlacement& placement) {
  p.save();
  // Translate comes before scale because the offset is already in window pixels and must not be
  // scaled again.
  p.translate(placement.offset);
  if (placement.scale != 1.0) {
    p.scale(placement.scale, placement.scale);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
  }
  picture.DrawAt(p, 0, 0);
  p.restore();
}

}  // namespace

void SetSkinFitting(bool on) { g_fitting.store(on); }
bool SkinFitting() { return g_fitting.load(); }

SkinScreenPlacement FitWindowScreen(const SkinRect& windowRect, QSize screen) {
  SkinScreenPlacement p;
  const int64_t w = windowRect.Width(), h = windowRect.Height();
  if (w <= 0 || h <= 0 || screen.width() <= 0 || screen.height() <= 0) return p;
  const double scale = std::min({1.0, double(screen.width()) / double(w), double(screen.height()) / double(h)});
  // A screen that already fits keeps the default placement, whose window is a null rectangle, so
  // scale 1 here carries no position. A 1024 x 768 window on 1280 x 720 gets scale 0.9375 and
  // becomes 960 x 720 at x 160.
  if (scale >= 1.0) return p;
  p.scale = scale;
  const int sw = Scaled(w, scale), sh = Scaled(h, scale);
  p.window = QRect((screen.width() - sw) / 2, (screen.height() - sh) / 2, sw, sh);
  p.offset = QPoint(-Scaled(windowRect.left, scale), -Scaled(windowRect.top, scale));
  return p;
}

SkinScreenPlacement PlaceBarScreen(const SkinRect& windowRect, const SkinRect& filmRect, QSize screen) {
  SkinScreenPlacement p;
  const int64_t w = windowRect.Width(), h = windowRect.Height();
  const int64_t W = screen.width(), H = screen.height();
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0 || (W == w && H == h)) return p;
  const int64_t barTop = filmRect.bottom - windowRect.top;
  if (barTop <= 0 || barTop >= h) return p;
  // The bar keeps its size where it fits the screen's width, else shrinks to it.
  const double scale = std::min(1.0, double(W) / double(w));
  p.spread = true;
  p.scale = scale;
  p.window = QRect(0, 0, int(W), int(H));
  // With a 1024 x 768 window, the film ending at row 668 and a 1920 x 1080 screen, the scale is 1,
  // the offset (448, 312) and the film 980 rows high.
  p.offset = QPoint(int((W - Scaled(w, scale)) / 2), int(H - Scaled(h, scale)));
  p.barTop = int(barTop);
  p.film = QRect(0, 0, int(W), int(H - Scaled(h - barTop, scale)));
  return p;
}

QRect PlacedRect(const SkinRect& rect, const SkinScreenPlacement& placement) {
  const double s = placement.scale;
  const int left = Scaled(rect.left, s), top = Scaled(rect.top, s);
  // Size is the difference of rounded edges, so rectangles sharing an edge still meet; an inverted
  // one gets size 0.
  return QRect(left + placement.offset.x(), top + placement.offset.y(), std::max(0, Scaled(rect.right, s) - left),
               std::max(0, Scaled(rect.bottom, s) - top));
}

void PaintSkinPicture(QPainter& p, const CDib& picture, QSize window, const SkinScreenPlacement& placement) {
  const QSize size = picture.GetSize();
  const double s = placement.scale;
  if (!placement.spread) {
    if (Scaled(size.width(), s) < window.width() || Scaled(size.height(), s) < window.height())
      p.fillRect(QRect(QPoint(0, 0), window), Qt::black);
    if (!picture.IsLoaded()) return;
    DrawPlaced(p, picture, placement);
    return;
  }
  p.fillRect(QRect(QPoint(0, 0), window), Qt::black);
  if (!picture.IsLoaded()) return;
  const int top = placement.offset.y() + Scaled(placement.barTop, s);
  const int rows = size.height() - placement.barTop;
  const int left = placement.offset.x(), right = placement.offset.x() + Scaled(size.width(), s);
  if (rows > 0 && size.width() > 2 * EDGE_COLUMNS) {
    const QRect band(0, top, 0, window.height() - top);
    p.drawImage(QRect(0, band.top(), left, band.height()), picture.Image(),
                QRect(EDGE_COLUMNS, placement.barTop, 1, rows));
    p.drawImage(QRect(right, band.top(), window.width() - right, band.height()), picture.Image(),
                QRect(size.width() - 1 - EDGE_COLUMNS, placement.barTop, 1, rows));
  }
  DrawPlaced(p, picture, placement);
}

}  // namespace tv
