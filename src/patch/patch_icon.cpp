#include "patch/patch_icon.h"

#include <QFont>
#include <QPainter>

namespace tv::patch {

// Painted rather than loaded: the program ships as one file beside the files it copies.
QPixmap PatchIconPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
  painter.setPen(QPen(QColor(0x1f, 0x3f, 0x8f), 1));
  painter.setBrush(QColor(0x3a, 0x6e, 0xd8));
  painter.drawRoundedRect(box, size / 6.0, size / 6.0);
  QFont font;
  font.setBold(true);
  font.setPixelSize(size * 2 / 3);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, QStringLiteral("T"));
  return pixmap;
}

QIcon PatchIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addPixmap(PatchIconPixmap(size));
  return icon;
}

}  // namespace tv::patch
