#pragma once
// A button area on a dialog's picture, in client pixels: left and top inside, right
// and bottom outside.

#include <QPoint>

namespace tv {

struct HitRect {
  int left, top, right, bottom;

  bool Contains(const QPoint& p) const {
    return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
  }
  QPoint Center() const { return QPoint((left + right) / 2, (top + bottom) / 2); }
};

}  // namespace tv
