#pragma once
// The patch's dialog font and the conversion of dialog units to pixels, as the
// dialog templates lay out their windows: a horizontal unit is a quarter of the
// font's average character width, a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace tv::patch {

inline constexpr int DIALOG_FONT_POINTS = 9;

// The template's face first, then the fixed-width Korean faces of fonts-nanum that
// stand in for it on Linux.
QStringList DialogFontFamilies();
// The first of those families the system has (the default family when none is there),
// at 9 points.
QFont DialogFont();

// Windows' MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c);

class CDialogUnits {
 public:
  CDialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}
  // Base units of a font: the average width of the 52 Latin letters (rounded) and the
  // font's height.
  static CDialogUnits FromFont(const QFont& font);

  int BaseX() const { return m_baseX; }
  int BaseY() const { return m_baseY; }
  int X(int units) const { return MulDiv(units, m_baseX, 4); }
  int Y(int units) const { return MulDiv(units, m_baseY, 8); }
  QSize Size(int w, int h) const { return QSize(X(w), Y(h)); }
  QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }

 private:
  int m_baseX;
  int m_baseY;
};

}  // namespace tv::patch
