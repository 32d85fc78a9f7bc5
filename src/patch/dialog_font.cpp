/*
 * Picks the first installed face of a preference list and measures the font's base units, by which
 * layouts are scaled to pixels.
 */
#include "patch/dialog_font.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <cstdlib>

namespace tv::patch {

QStringList DialogFontFamilies() {
  return {QStringLiteral("굴림체"), QStringLiteral("GulimChe"), QStringLiteral("NanumGothicCoding"),
          QStringLiteral("NanumGothic")};
}

QFont DialogFont() {
  const QStringList installed = QFontDatabase::families();
  QFont font;
  for (const QString& family : DialogFontFamilies()) {
    if (installed.contains(family, Qt::CaseInsensitive)) {
      font.setFamilies({family});
      break;
    }
  }
  font.setPointSize(DIALOG_FONT_POINTS);
  return font;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // 64 bits keep the product from overflowing. Rounding works on magnitudes: -5 * 1 / 2 gives (5 +
  // 1) / 2 = 3, then -3.
  long long product = (long long)a * b;
  long long half = std::llabs((long long)c) / 2;
  bool negative = (product < 0) != (c < 0);
  long long q = (std::llabs(product) + half) / std::llabs((long long)c);
  return int(negative ? -q : q);
}

CDialogUnits CDialogUnits::FromFont(const QFont& font) {
  QFontMetrics metrics(font);
  int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // width / 26 is twice the average letter: 364 / 26 = 14, and (14 + 1) / 2 = 7.
  return CDialogUnits((width / 26 + 1) / 2, metrics.height());
}

}  // namespace tv::patch
