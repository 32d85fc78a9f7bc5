// talvenor-skin-builder: draws a skin folder from a layout description.
//
//   talvenor-skin-builder LAYOUT.json OUTPUT_FOLDER [--png PREVIEW_FOLDER]
//
// For every screen of the main window it writes main.bmp, over.bmp and down.bmp (the
// whole window with every control in its normal, mouse-over and pressed look) and
// button.ini (the window rectangle, the placed windows and the controls in the order
// the player reads them); pron/score_up.bmp and score_down.bmp; and the backgrounds of
// the secondary dialogs in other/. The layout must name exactly the windows and
// controls each screen has, or nothing is written.
//
// Pictures are 8-bit BMP files with a colour table shared by a screen's three looks,
// where that table keeps every pixel or changes none visibly, and 24-bit otherwise.

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "palette_quantiser.h"
#include "skin/bmp_writer.h"
#include "skin/button_ini.h"
#include "skin/screen_table.h"

using nlohmann::json;

// The build runs this program; in sanitizer builds fontconfig's caches, kept until
// exit, must not fail it.
#if defined(__SANITIZE_ADDRESS__)
#define TV_SKIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__. The test
// for __has_feature stands in an #if of its own because a preprocessor that lacks it could not
// parse the call.
#define TV_SKIN_ASAN 1
#endif
#endif
#ifdef TV_SKIN_ASAN
// LeakSanitizer looks this hook up by name, so it must keep C linkage and this exact signature.
// Only leaks with fontconfig in their call stack are dropped; a leak from elsewhere still fails
// the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

constexpr const char* FONT_FAMILY = "NanumGothic";

// The colours the drawing code works with. Painter holds a reference to one of these, so the
// Palette in main must outlive the Painters made from it.
struct Palette {
  QColor background, backgroundEnd, header, headerLine, card, cardBorder, cardText, dark, darkBorder;
  QColor text, textDim, accent, accentDark, button, buttonText, buttonOver, buttonBorder, groove, fill;
  QColor meterOff, meterLow, meterMid, meterHigh, hand;
};

// A missing key or a value that is not a string throws, and main turns that into an error message
// and exit code 1.
QColor Col(const json& j, const char* key) {
  return QColor(QString::fromStdString(j.at(key).get<std::string>()));
}

// Each key read here is required. The palette is read before main creates a folder, so an
// incomplete one stops the run with nothing written.
Palette ReadPalette(const json& j) {
  Palette p;
  p.background = Col(j, "background");
  p.backgroundEnd = Col(j, "backgroundEnd");
  p.header = Col(j, "header");
  p.headerLine = Col(j, "headerLine");
  p.card = Col(j, "card");
  p.cardBorder = Col(j, "cardBorder");
  p.cardText = Col(j, "cardText");
  p.dark = Col(j, "dark");
  p.darkBorder = Col(j, "darkBorder");
  p.text = Col(j, "text");
  p.textDim = Col(j, "textDim");
  p.accent = Col(j, "accent");
  p.accentDark = Col(j, "accentDark");
  p.button = Col(j, "button");
  p.buttonText = Col(j, "buttonText");
  p.buttonOver = Col(j, "buttonOver");
  p.buttonBorder = Col(j, "buttonBorder");
  p.groove = Col(j, "groove");
  p.fill = Col(j, "fill");
  p.meterOff = Col(j, "meterOff");
  p.meterLow = Col(j, "meterLow");
  p.meterMid = Col(j, "meterMid");
  p.meterHigh = Col(j, "meterHigh");
  return p;
}

// Turns edges into origin and size: [10, 20, 110, 60] becomes a 100 by 40 rectangle at (10, 20).
// QRect::right() is then 109, the last column inside, which matters wherever code adds to right().
QRect RectOf(const json& r) {
  // [left, top, right, bottom], right and bottom outside.
  const int l = r.at(0), t = r.at(1), rt = r.at(2), b = r.at(3);
  return QRect(l, t, rt - l, b - t);
}

// Hands the four edges on in layout order, without the change to width and height that RectOf
// makes.
tv::SkinRect SkinRectOf(const json& r) { return {r.at(0), r.at(1), r.at(2), r.at(3)}; }

// The size is in pixels, not points, so text takes the same room whatever resolution the platform
// reports. Button measures labels with the same font it draws them with, which its fit check
// depends on.
QFont Font(int px, bool bold) {
  QFont f(FONT_FAMILY);
  f.setPixelSize(px);
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

class Painter {
 public:
  // Painting starts here and ends when the object is destroyed. The image and the palette are only
  // referred to, so both must outlive the Painter, and the image should be read or copied only
  // after it is gone.
  Painter(QImage& img, const Palette& pal) : m_p(&img), m_pal(pal) {
    m_p.setRenderHint(QPainter::Antialiasing);
    m_p.setRenderHint(QPainter::TextAntialiasing);
  }

  QPainter& P() { return m_p; }

  // Fills every pixel, which a new QImage needs because its contents start out undefined. The
  // accent line lies inside the header: with a height of 64 it takes rows 62 and 63. A height of 0
  // leaves out both header and line.
  void Background(const QSize& size, int headerHeight) {
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, m_pal.background);
    g.setColorAt(1, m_pal.backgroundEnd);
    m_p.fillRect(QRect(QPoint(0, 0), size), g);
    if (headerHeight > 0) {
      m_p.fillRect(QRect(0, 0, size.width(), headerHeight), m_pal.header);
      m_p.fillRect(QRect(0, headerHeight - 2, size.width(), 2), m_pal.accent);
    }
  }

  void Panel(const QRect& r, const std::string& style, int radius = 8) {
    // The card colours are the default, so "card" and any style name not tested below end up with
    // them.
    QColor fill = m_pal.card, border = m_pal.cardBorder;
    if (style == "dark") {
      fill = m_pal.dark;
      border = m_pal.darkBorder;
    } else if (style == "frame") {
      // Fully transparent fill: only the outline is drawn and whatever was painted before stays
      // visible inside it.
      fill = QColor(0, 0, 0, 0);
      border = m_pal.darkBorder;
    } else if (style == "section") {
      fill = m_pal.header;
      border = m_pal.headerLine;
    } else if (style == "film") {
      fill = QColor(0, 0, 0);
      border = m_pal.darkBorder;
    } else if (style == "pill") {
      // Half the height makes the ends full semicircles. The caller's radius is replaced, and the
      // card colours stay.
      radius = r.height() / 2;
    } else if (style == "band") {
      // A band is a plain strip with a one-pixel line along its top, so it returns before the
      // rounded outline is drawn.
      m_p.fillRect(r, m_pal.dark);
      m_p.fillRect(QRect(r.left(), r.top(), r.width(), 1), m_pal.darkBorder);
      return;
    }
    m_p.setPen(QPen(border, 1.5));
    m_p.setBrush(fill);
    // The inset of 0.75 is half the pen width of 1.5, which keeps the whole stroke inside the
    // rectangle.
    m_p.drawRoundedRect(QRectF(r).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
  }

  // Long text wraps inside the rectangle. Unlike Button, this does not measure the text or record
  // an overflow.
  void Text(const QRect& r, const QString& text, int px, bool bold, const QColor& color, int align) {
    m_p.setFont(Font(px, bold));
    m_p.setPen(color);
    m_p.drawText(r, align | Qt::TextWordWrap, text);
  }

  // A push button face in one of three looks: 0 normal, 1 mouse over, 2 pressed.
  void Button(const QRect& r, const QString& label, const std::string& icon, int look, int px,
              const std::string& style, const QString& sub = QString()) {
    // Two layouts share the face drawn below: a tile stacks icon, label and description, while any
    // other style puts icon and label side by side.
    const bool tile = style == "tile";
    // A low button gets a smaller radius so its corners cannot overlap: 12 pixels high gives 6,
    // and 16 or more gives 8.
    const qreal radius = tile ? 14 : std::min(8, r.height() / 2);
    QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
    QColor fill = m_pal.button, border = m_pal.buttonBorder, fg = m_pal.buttonText;
    if (look == 1) {
      fill = m_pal.buttonOver;
      border = m_pal.accent;
    } else if (look == 2) {
      fill = m_pal.accent;
      border = m_pal.accentDark;
      fg = m_pal.header;
      // The pressed face moves down one pixel. The content box is derived from this box further
      // on, so icon and text move with it.
      box.translate(0, 1);
    }
    if (look != 2) {  // soft shadow under a raised button
      m_p.setPen(Qt::NoPen);
      m_p.setBrush(QColor(0, 0, 0, 70));
      m_p.drawRoundedRect(box.translated(0, 2), radius, radius);
    }
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    // The top of the face is 12 percent lighter than its base colour, or 4 percent when pressed,
    // which makes the pressed look flatter.
    g.setColorAt(0, fill.lighter(look == 2 ? 104 : 112));
    g.setColorAt(1, fill);
    m_p.setPen(QPen(border, look == 1 ? 2.0 : 1.2));
    m_p.setBrush(g);
    m_p.drawRoundedRect(box, radius, radius);

    QRectF content = box.adjusted(6, 2, -6, -2);
    if (tile) {
      // Icon, label and an optional line of description, centred as one block.
      const qreal s = std::min(content.width(), content.height()) * 0.36;
      const qreal labelH = px * 1.4;
      // Room for the description: a gap of 8 plus two lines of 12-pixel text at 1.45 line height,
      // 42.8 pixels in all. Without a description the block shrinks and stays centred.
      const qreal subH = sub.isEmpty() ? 0 : 8 + 2 * 12 * 1.45;
      // Start of the block, half its height above the centre. For a content box of 200 by 150 with
      // px 15 and a description, the icon is 54, the label 21 and the block 54 + 12 + 21 + 42.8 =
      // 129.8, so it starts 64.9 above the centre.
      qreal y = content.center().y() - (s + 12 + labelH + subH) / 2;
      QRectF iconBox(content.center().x() - s / 2, y, s, s);
      Icon(iconBox, icon, look == 2 ? m_pal.header : m_pal.accent);
      y += s + 12;
      m_p.setFont(Font(px, true));
      m_p.setPen(fg);
      // Only the label is measured, since it is drawn on a single line; the description below
      // wraps. The label is still drawn when too wide, and the caller refuses the layout
      // afterwards through ReportOverflows.
      if (QFontMetricsF(m_p.font()).horizontalAdvance(label) > content.width())
        m_overflows.push_back(label.toStdString());
      m_p.drawText(QRectF(content.left(), y, content.width(), labelH), Qt::AlignHCenter | Qt::AlignVCenter, label);
      y += labelH + 8;
      if (!sub.isEmpty()) {
        m_p.setFont(Font(12, false));
        m_p.setPen(look == 2 ? m_pal.header : m_pal.textDim);
        m_p.drawText(QRectF(content.left() + 4, y, content.width() - 8, subH), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, sub);
      }
      return;
    }
    m_p.setFont(Font(px, true));
    const QFontMetricsF fm(m_p.font());
    const qreal textW = fm.horizontalAdvance(label);
    // The icon is as tall as the text size, but leaves at least 4 pixels of the content height
    // free.
    const qreal iconS = icon.empty() ? 0 : std::min<qreal>(px, content.height() - 4);
    const qreal gap = icon.empty() ? 0 : 6;
    const qreal total = iconS + gap + textW;
    // Half a pixel of width and two pixels of line height are tolerated before a label counts as
    // too big. The recorded entry carries both widths, for example "(134 px in 120)", so the
    // layout can be corrected from the message.
    if (total > content.width() + 0.5 || fm.height() > content.height() + 2)
      m_overflows.push_back(label.toStdString() + " (" + std::to_string(int(total)) + " px in " +
                            std::to_string(int(content.width())) + ")");
    // Icon, gap and label are centred as one unit, so x is where the icon starts, or the label if
    // there is no icon.
    qreal x = content.center().x() - total / 2;
    if (!icon.empty()) {
      Icon(QRectF(x, content.center().y() - iconS / 2, iconS, iconS), icon, fg);
      x += iconS + gap;
    }
    m_p.setPen(fg);
    // The two spare pixels keep the last glyph from being clipped if the drawn text comes out
    // slightly wider than measured.
    m_p.drawText(QRectF(x, content.top(), textW + 2, content.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  }

  // Simple vector glyphs, drawn in a square box.
  void Icon(const QRectF& b, const std::string& name, const QColor& c) {
    // The glyphs change pen, brush and font freely; the save here and the restore at the end keep
    // that from the caller. Coordinates are fractions of the box, so a glyph scales with it. A
    // name that matches no branch draws nothing.
    m_p.save();
    m_p.setPen(Qt::NoPen);
    m_p.setBrush(c);
    const qreal x = b.left(), y = b.top(), w = b.width(), h = b.height();
    // A triangle with an upright side at x0 from y0 to y1 and its tip at (x1, ym). It points right
    // when x1 is greater than x0 and left when it is smaller, as "prev" uses it.
    auto tri = [&](qreal x0, qreal y0, qreal x1, qreal ym, qreal y1) {
      QPainterPath path;
      path.moveTo(x0, y0);
      path.lineTo(x1, ym);
      path.lineTo(x0, y1);
      path.closeSubpath();
      m_p.drawPath(path);
    };
    if (name == "play") {
      tri(x + w * 0.2, y + h * 0.1, x + w * 0.9, y + h * 0.5, y + h * 0.9);
    } else if (name == "pause") {
      m_p.drawRoundedRect(QRectF(x + w * 0.18, y + h * 0.12, w * 0.22, h * 0.76), 1, 1);
      m_p.drawRoundedRect(QRectF(x + w * 0.6, y + h * 0.12, w * 0.22, h * 0.76), 1, 1);
    } else if (name == "stop") {
      m_p.drawRoundedRect(QRectF(x + w * 0.15, y + h * 0.15, w * 0.7, h * 0.7), 2, 2);
    } else if (name == "prev") {
      tri(x + w * 0.55, y + h * 0.15, x + w * 0.05, y + h * 0.5, y + h * 0.85);
      tri(x + w * 0.95, y + h * 0.15, x + w * 0.45, y + h * 0.5, y + h * 0.85);
    } else if (name == "next") {
      tri(x + w * 0.05, y + h * 0.15, x + w * 0.55, y + h * 0.5, y + h * 0.85);
      tri(x + w * 0.45, y + h * 0.15, x + w * 0.95, y + h * 0.5, y + h * 0.85);
    } else if (name == "speaker") {
      m_p.drawRect(QRectF(x + w * 0.08, y + h * 0.35, w * 0.2, h * 0.3));
      tri(x + w * 0.28, y + h * 0.35, x + w * 0.55, y + h * 0.1, y + h * 0.65);
      QPainterPath cone;
      cone.moveTo(x + w * 0.28, y + h * 0.35);
      cone.lineTo(x + w * 0.55, y + h * 0.08);
      cone.lineTo(x + w * 0.55, y + h * 0.92);
      cone.lineTo(x + w * 0.28, y + h * 0.65);
      cone.closeSubpath();
      m_p.drawPath(cone);
      m_p.setPen(QPen(c, std::max<qreal>(1.5, w * 0.08), Qt::SolidLine, Qt::RoundCap));
      m_p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. From -60
      // over a span of 120 degrees gives a curve bulging to the right, like a sound wave.
      m_p.drawArc(QRectF(x + w * 0.45, y + h * 0.28, w * 0.3, h * 0.44), -60 * 16, 120 * 16);
      m_p.drawArc(QRectF(x + w * 0.45, y + h * 0.12, w * 0.5, h * 0.76), -60 * 16, 120 * 16);
    } else if (name == "mic") {
      m_p.drawRoundedRect(QRectF(x + w * 0.35, y + h * 0.05, w * 0.3, h * 0.55), w * 0.15, w * 0.15);
      m_p.setPen(QPen(c, std::max<qreal>(1.5, w * 0.07), Qt::SolidLine, Qt::RoundCap));
      m_p.setBrush(Qt::NoBrush);
      // Starts at nine o'clock and runs 180 degrees anticlockwise through six o'clock, so it is
      // the lower half: the cradle under the microphone.
      m_p.drawArc(QRectF(x + w * 0.22, y + h * 0.2, w * 0.56, h * 0.55), 180 * 16, 180 * 16);
      m_p.drawLine(QPointF(x + w * 0.5, y + h * 0.75), QPointF(x + w * 0.5, y + h * 0.92));
      m_p.drawLine(QPointF(x + w * 0.32, y + h * 0.93), QPointF(x + w * 0.68, y + h * 0.93));
    } else if (name == "film") {
      m_p.drawRoundedRect(QRectF(x, y + h * 0.15, w, h * 0.7), 3, 3);
      // The perforations are painted in the button colour, not cut out, so they pass for holes
      // where the glyph stands on a button face. The brush goes back to c before the triangle is
      // drawn.
      m_p.setBrush(m_pal.button);
      for (int i = 0; i < 5; ++i) {
        m_p.drawRect(QRectF(x + w * (0.06 + i * 0.19), y + h * 0.2, w * 0.1, h * 0.08));
        m_p.drawRect(QRectF(x + w * (0.06 + i * 0.19), y + h * 0.72, w * 0.1, h * 0.08));
      }
      m_p.setBrush(c);
      tri(x + w * 0.4, y + h * 0.36, x + w * 0.64, y + h * 0.5, y + h * 0.64);
    } else if (name == "roles") {
      m_p.drawEllipse(QRectF(x + w * 0.05, y + h * 0.1, w * 0.55, h * 0.42));
      m_p.drawEllipse(QRectF(x + w * 0.4, y + h * 0.42, w * 0.55, h * 0.42));
      tri(x + w * 0.15, y + h * 0.45, x + w * 0.12, y + h * 0.7, y + h * 0.5);
      tri(x + w * 0.8, y + h * 0.78, x + w * 0.88, y + h * 0.98, y + h * 0.8);
    } else if (name == "pencil") {
      QPainterPath path;
      path.moveTo(x + w * 0.7, y + h * 0.08);
      path.lineTo(x + w * 0.92, y + h * 0.3);
      path.lineTo(x + w * 0.32, y + h * 0.9);
      path.lineTo(x + w * 0.08, y + h * 0.92);
      path.lineTo(x + w * 0.1, y + h * 0.68);
      path.closeSubpath();
      m_p.drawPath(path);
    } else if (name == "chart") {
      m_p.drawRect(QRectF(x + w * 0.08, y + h * 0.55, w * 0.2, h * 0.37));
      m_p.drawRect(QRectF(x + w * 0.4, y + h * 0.3, w * 0.2, h * 0.62));
      m_p.drawRect(QRectF(x + w * 0.72, y + h * 0.08, w * 0.2, h * 0.84));
    } else if (name == "disc") {
      QPainterPath path;
      path.addEllipse(b.adjusted(w * 0.05, h * 0.05, -w * 0.05, -h * 0.05));
      path.addEllipse(QRectF(b.center().x() - w * 0.12, b.center().y() - h * 0.12, w * 0.24, h * 0.24));
      // With the odd-even rule the inner ellipse becomes a hole that shows what lies under the
      // glyph. "gear" and "eye" use the same rule.
      path.setFillRule(Qt::OddEvenFill);
      m_p.drawPath(path);
    } else if (name == "home") {
      QPainterPath path;
      path.moveTo(x + w * 0.5, y + h * 0.06);
      path.lineTo(x + w * 0.95, y + h * 0.48);
      path.lineTo(x + w * 0.82, y + h * 0.48);
      path.lineTo(x + w * 0.82, y + h * 0.92);
      path.lineTo(x + w * 0.18, y + h * 0.92);
      path.lineTo(x + w * 0.18, y + h * 0.48);
      path.lineTo(x + w * 0.05, y + h * 0.48);
      path.closeSubpath();
      m_p.drawPath(path);
    } else if (name == "close") {
      m_p.setPen(QPen(c, std::max<qreal>(1.8, w * 0.14), Qt::SolidLine, Qt::RoundCap));
      m_p.drawLine(QPointF(x + w * 0.2, y + h * 0.2), QPointF(x + w * 0.8, y + h * 0.8));
      m_p.drawLine(QPointF(x + w * 0.8, y + h * 0.2), QPointF(x + w * 0.2, y + h * 0.8));
    } else if (name == "minimize") {
      m_p.drawRoundedRect(QRectF(x + w * 0.15, y + h * 0.68, w * 0.7, h * 0.15), 1, 1);
    } else if (name == "help") {
      m_p.setFont(Font(int(h * 1.0), true));
      m_p.setPen(c);
      m_p.drawText(b, Qt::AlignCenter, QStringLiteral("?"));
    } else if (name == "fullscreen" || name == "window") {
      m_p.setPen(QPen(c, std::max<qreal>(1.5, w * 0.1), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      m_p.setBrush(Qt::NoBrush);
      m_p.drawRect(b.adjusted(w * 0.12, h * 0.2, -w * 0.12, -h * 0.2));
    } else if (name == "user") {
      m_p.drawEllipse(QRectF(x + w * 0.3, y + h * 0.05, w * 0.4, h * 0.4));
      // The ellipse reaches below the box, but only its upper half is drawn. Its centre is at 0.5
      // + 0.45 = 0.95 of the height, so the flat edge of the shoulders stays inside.
      m_p.drawChord(QRectF(x + w * 0.1, y + h * 0.5, w * 0.8, h * 0.9), 0, 180 * 16);
    } else if (name == "gear") {
      QPainterPath path;
      path.addEllipse(b.adjusted(w * 0.15, h * 0.15, -w * 0.15, -h * 0.15));
      path.addEllipse(QRectF(b.center().x() - w * 0.14, b.center().y() - h * 0.14, w * 0.28, h * 0.28));
      path.setFillRule(Qt::OddEvenFill);
      m_p.drawPath(path);
      m_p.setPen(QPen(c, w * 0.16, Qt::SolidLine, Qt::FlatCap));
      // Four bars through the centre, each 45 degrees on from the last, give eight teeth. The
      // inner save and restore undo the shift and turn, so every bar is rotated from the same
      // starting position.
      for (int i = 0; i < 4; ++i) {
        m_p.save();
        m_p.translate(b.center());
        m_p.rotate(45.0 * i);
        m_p.drawLine(QPointF(-w * 0.48, 0), QPointF(w * 0.48, 0));
        m_p.restore();
      }
    } else if (name == "print") {
      m_p.drawRoundedRect(QRectF(x + w * 0.05, y + h * 0.35, w * 0.9, h * 0.4), 2, 2);
      m_p.drawRect(QRectF(x + w * 0.25, y + h * 0.08, w * 0.5, h * 0.22));
      m_p.drawRect(QRectF(x + w * 0.25, y + h * 0.7, w * 0.5, h * 0.24));
    } else if (name == "web") {
      m_p.setPen(QPen(c, std::max<qreal>(1.5, w * 0.08)));
      m_p.setBrush(Qt::NoBrush);
      m_p.drawEllipse(b.adjusted(w * 0.08, h * 0.08, -w * 0.08, -h * 0.08));
      m_p.drawEllipse(QRectF(x + w * 0.32, y + h * 0.08, w * 0.36, h * 0.84));
      m_p.drawLine(QPointF(x + w * 0.08, y + h * 0.5), QPointF(x + w * 0.92, y + h * 0.5));
    } else if (name == "text") {
      m_p.setFont(Font(int(h * 0.8), true));
      m_p.setPen(c);
      m_p.drawText(b, Qt::AlignCenter, QStringLiteral("가"));
    } else if (name == "eye") {
      QPainterPath path;
      path.moveTo(x, y + h * 0.5);
      // The control point lies above the box, but the curve goes only halfway towards it: the lid
      // peaks at 0.25 * 0.5 + 0.5 * -0.1 + 0.25 * 0.5 = 0.2 of the height. The lower lid mirrors
      // it at 0.8.
      path.quadTo(x + w * 0.5, y - h * 0.1, x + w, y + h * 0.5);
      path.quadTo(x + w * 0.5, y + h * 1.1, x, y + h * 0.5);
      path.addEllipse(QRectF(x + w * 0.36, y + h * 0.36, w * 0.28, h * 0.28));
      path.setFillRule(Qt::OddEvenFill);
      m_p.drawPath(path);
    } else if (name == "list") {
      for (int i = 0; i < 3; ++i) m_p.drawRoundedRect(QRectF(x + w * 0.1, y + h * (0.15 + i * 0.28), w * 0.8, h * 0.14), 1, 1);
    } else if (name == "auto") {
      m_p.setPen(QPen(c, std::max<qreal>(1.5, w * 0.1), Qt::SolidLine, Qt::RoundCap));
      m_p.setBrush(Qt::NoBrush);
      // From 30 degrees over 300 leaves a gap of 60 degrees on the right side of the ring.
      m_p.drawArc(b.adjusted(w * 0.12, h * 0.12, -w * 0.12, -h * 0.12), 30 * 16, 300 * 16);
    }
    m_p.restore();
  }

  // A slider in the given look: 0 and 1 the empty groove, 2 the filled one.
  void Slider(const QRect& r, int look) {
    const QRectF box = QRectF(r).adjusted(1, 1, -1, -1);
    // Half the height at most, so a thin slider gets round ends and a taller one keeps a radius of
    // 6.
    const qreal radius = std::min<qreal>(6, box.height() / 2);
    m_p.setPen(QPen(m_pal.darkBorder, 1));
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    if (look == 2) {
      g.setColorAt(0, m_pal.fill.lighter(115));
      g.setColorAt(1, m_pal.fill);
    } else {
      g.setColorAt(0, m_pal.groove.darker(108));
      g.setColorAt(1, m_pal.groove);
    }
    m_p.setBrush(g);
    m_p.drawRoundedRect(box, radius, radius);
  }

  // Level meter: look 0 idle, 2 the unlit active bar (top part), 1 the lit bar.
  void Meter(const QRect& r, int look) {
    Panel(r, "dark", 4);
    const int segments = 12;
    const QRectF in = QRectF(r).adjusted(4, 4, -4, -4);
    // The segments share the height left inside the 4-pixel margin. A meter 128 high has 120
    // inside, so each step is 10: a segment of 8 and a gap of 2.
    const qreal step = in.height() / segments;
    for (int i = 0; i < segments; ++i) {
      // Segment 0 is the lowest; i counts upwards from the bottom edge.
      QRectF seg(in.left(), in.bottom() - (i + 1) * step + 1, in.width(), step - 2);
      QColor c = m_pal.meterOff;
      // From the bottom up: segments 0 to 6 low, 7 to 9 middle, 10 and 11 high.
      if (look == 1) c = i < 7 ? m_pal.meterLow : i < 10 ? m_pal.meterMid : m_pal.meterHigh;
      if (look == 2) c = m_pal.meterOff.lighter(130);
      m_p.setPen(Qt::NoPen);
      m_p.setBrush(c);
      m_p.drawRoundedRect(seg, 2, 2);
    }
  }

  // A well for a standard control placed over the picture.
  void Well(const QRect& r, bool dark) {
    m_p.setPen(QPen(dark ? m_pal.darkBorder : m_pal.cardBorder.darker(115), 1));
    m_p.setBrush(dark ? m_pal.dark : QColor(255, 255, 255));
    m_p.drawRoundedRect(QRectF(r).adjusted(-2.5, -2.5, 2.5, 2.5), 4, 4);
  }

  const Palette& Pal() const { return m_pal; }
  // Labels that did not fit their buttons.
  const std::vector<std::string>& Overflows() const { return m_overflows; }

 private:
  // Filled by Button and never cleared, so it covers everything drawn through this Painter.
  std::vector<std::string> m_overflows;
  QPainter m_p;
  const Palette& m_pal;
};

// Without the keys, or with a value not listed here, text is set to the left and centred
// vertically.
int AlignOf(const json& j) {
  const std::string a = j.value("align", "left");
  int h = a == "center" ? Qt::AlignHCenter : a == "right" ? Qt::AlignRight : Qt::AlignLeft;
  const std::string v = j.value("valign", "center");
  return h | (v == "top" ? Qt::AlignTop : v == "bottom" ? Qt::AlignBottom : Qt::AlignVCenter);
}

// These names are roles for text and lines, not palette keys: "card" is the text colour used on a
// card, and "dark" is the header colour. A name starting with '#' is parsed as a colour value, and
// any other name gives the normal text colour.
QColor ColorByName(const Palette& pal, const std::string& name) {
  if (name == "dim") return pal.textDim;
  if (name == "accent") return pal.accent;
  if (name == "card") return pal.cardText;
  if (name == "dark") return pal.header;
  if (!name.empty() && name[0] == '#') return QColor(QString::fromStdString(name));
  return pal.text;
}

// Decorations common to all looks: panels and labels.
void DrawDecor(Painter& p, const json& decor) {
  // Items are painted in array order, so a later one covers an earlier one where they overlap.
  for (const json& d : decor) {
    const std::string type = d.at("type");
    const QRect r = RectOf(d.at("rect"));
    if (type == "panel") {
      p.Panel(r, d.value("style", "card"), d.value("radius", 8));
      if (d.contains("title")) {
        // The title sits in a strip 20 pixels high at the top of the panel, 12 in from each side.
        // Without a titleColor it follows the style: card text colour on a card, accent on the
        // other styles.
        p.Text(QRect(r.left() + 12, r.top() + 6, r.width() - 24, 20), QString::fromStdString(d.at("title")), 13, true,
               ColorByName(p.Pal(), d.value("titleColor", d.value("style", "card") == "card" ? "card" : "accent")),
               Qt::AlignLeft | Qt::AlignVCenter);
      }
    } else if (type == "label") {
      p.Text(r, QString::fromStdString(d.at("text")), d.value("size", 13), d.value("bold", false),
             ColorByName(p.Pal(), d.value("color", "text")), AlignOf(d));
    } else if (type == "logo") {
      // The upper six tenths hold the name and the lower four tenths the small line: a height of
      // 50 splits into 30 and 20. Multiplying before dividing keeps the integer arithmetic from
      // turning 6 / 10 into 0.
      p.Text(QRect(r.left(), r.top(), r.width(), r.height() * 6 / 10), QStringLiteral("Talvenor Ani"), 22, true,
             p.Pal().accent, Qt::AlignLeft | Qt::AlignBottom);
      p.Text(QRect(r.left(), r.top() + r.height() * 6 / 10, r.width(), r.height() * 4 / 10),
             QString::fromStdString(d.value("text", "")), 11, false, p.Pal().textDim, Qt::AlignLeft | Qt::AlignTop);
    } else if (type == "well") {
      p.Well(r, d.value("dark", false));
    } else if (type == "icon") {
      p.Icon(QRectF(r), d.at("icon"), ColorByName(p.Pal(), d.value("color", "accent")));
    } else if (type == "line") {
      p.P().fillRect(r, ColorByName(p.Pal(), d.value("color", "dim")));
    } else {
      // A misspelt type ends the run through the handler in main. Pictures finished before that
      // point stay in the output folder.
      throw std::runtime_error("unknown decoration type " + type);
    }
  }
}

// One control in one look.
void DrawControl(Painter& p, tv::SkinKind kind, const json& c, int look) {
  // Called once for each look with the same layout entry. What a look means depends on the kind: a
  // mouse state for a button, empty or filled for a slider, a stage for an indicator, a level
  // state for a meter.
  const QRect r = RectOf(c.at("rect"));
  const std::string style = c.value("style", "");
  switch (kind) {
    case tv::SkinKind::Button:
      p.Button(r, QString::fromStdString(c.at("label")), c.value("icon", ""), look, c.value("size", 13),
               style.empty() ? "normal" : style, QString::fromStdString(c.value("sub", "")));
      break;
    case tv::SkinKind::Slider:
      p.Slider(r, look);
      break;
    case tv::SkinKind::Text:
      if (style == "indicator") {
        // A three-state picture: idle, get ready, speak.
        static const char* const keys[] = {"idle", "ready", "speak"};
        // The layout must list three texts, indexed by look; a shorter list throws.
        const std::string text = c.at("states").at(look);
        p.Panel(r, "dark", r.height() / 2);
        QColor dot = look == 0 ? p.Pal().textDim : look == 1 ? p.Pal().meterMid : p.Pal().meterLow;
        // The dot keeps 6 pixels free above and below but never exceeds 14: a height of 24 gives
        // 12, a height of 40 gives 14. The text starts 4 pixels after it.
        const int d = std::min(r.height() - 12, 14);
        p.P().setPen(Qt::NoPen);
        p.P().setBrush(dot);
        p.P().drawEllipse(QRect(r.left() + 12, r.center().y() - d / 2, d, d));
        p.Text(QRect(r.left() + 16 + d, r.top(), r.width() - 24 - d, r.height()), QString::fromStdString(text), 13,
               true, look == 0 ? p.Pal().textDim : p.Pal().text, Qt::AlignLeft | Qt::AlignVCenter);
        (void)keys;
      } else if (style == "none") {
        // Transparent: the face is whatever the background shows there.
      } else {
        // A plain text field ignores the look, so it is the same in all three pictures.
        p.Panel(r, style.empty() ? "card" : style, c.value("radius", 8));
      }
      break;
    case tv::SkinKind::Static:
      if (style == "meter")
        p.Meter(r, look);
      else if (style != "none")  // "none": the decoration under it is its face
        p.Panel(r, style.empty() ? "card" : style, 8);
      break;
  }
}

// A label wider than its button would be cut off on screen: refuse the layout.
bool ReportOverflows(const std::string& where, const std::vector<std::string>& labels) {
  // Names every label that does not fit before returning false, so one run shows all of them for
  // this picture.
  for (const std::string& l : labels)
    std::fprintf(stderr, "skin builder: %s: the label %s does not fit its button\n", where.c_str(), l.c_str());
  return labels.empty();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  // Puts the reason on stderr here, so callers only have to pass the false upwards.
  std::string error;
  if (!tv::WriteFileAtomic(path, bytes, &error)) {
    std::fprintf(stderr, "skin builder: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Pictures painted together (a screen's three looks) share one colour table and are
// written with 8 bits per pixel when the table keeps every pixel, or moves none by more
// than MAX_CHANNEL_CHANGE and the average pixel by less than MAX_MEAN_CHANGE: a third
// of the size, and no visible difference. Otherwise, and when a width is not a
// multiple of four (the player paints an 8-bit row's padding as colours, a 24-bit
// row's as black), they are written with 24 bits.
constexpr int MAX_CHANNEL_CHANGE = 24;
// The limits differ at the edge: a channel change of exactly 24 still passes, a mean of exactly
// 1.0 does not.
constexpr double MAX_MEAN_CHANGE = 1.0;

// The conversion guarantees one 32-bit word per pixel, which the cast below relies on. In the
// result pixel (x, y) is at y * width + x, the same order in which WritePictures reads the indices
// for a preview.
std::vector<uint32_t> PixelsOf(const QImage& src) {
  const QImage img = src.convertToFormat(QImage::Format_RGB32);
  std::vector<uint32_t> rgb(size_t(img.width()) * size_t(img.height()));
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    std::copy(line, line + img.width(), rgb.begin() + ptrdiff_t(y) * img.width());
  }
  return rgb;
}

// One finished picture: the full path of its BMP file, and the bare name of its preview, to which
// WritePictures adds folder and extension.
struct Picture {
  std::string path;
  QImage image;
  std::string pngName;
};

// All pictures of one call share a colour table and a single choice of 8 or 24 bits. Looks that
// belong together must therefore come in one call. It stops at the first file that cannot be
// written.
bool WritePictures(const std::vector<Picture>& pictures, const std::string& pngFolder) {
  std::vector<std::vector<uint32_t>> pixels;
  bool widthsFit = true;
  for (const Picture& p : pictures) {
    pixels.push_back(PixelsOf(p.image));
    // One unsuitable width puts the whole group on 24 bits: 800 passes, 801 does not.
    widthsFit = widthsFit && p.image.width() % 4 == 0;
  }
  tv::QuantisedPictures q;
  if (widthsFit) {
    std::vector<const std::vector<uint32_t>*> all;
    // The pointers are collected in a second loop because pixels may move its elements while it
    // grows; after the first loop they stay put.
    for (const auto& px : pixels) all.push_back(&px);
    q = tv::QuantisePictures(all);
  }
  // widthsFit comes first because q holds no result when the quantiser was not run.
  const bool eightBit =
      widthsFit && (q.exact || (q.maxError <= MAX_CHANNEL_CHANGE && q.meanError < MAX_MEAN_CHANGE));
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    const std::string bytes = eightBit ? tv::EncodeBmp8(p.image.width(), p.image.height(), q.indices[i], q.palette)
                                       : tv::EncodeBmp24(p.image.width(), p.image.height(), pixels[i]);
    if (!WriteFile(p.path, bytes)) return false;
    if (pngFolder.empty()) continue;
    // The preview shows what was written.
    QImage shown = p.image.convertToFormat(QImage::Format_RGB32);
    // With an exact table, or with 24 bits, the original image already equals what was written, so
    // only a changed picture needs its pixels replaced from the table.
    if (eightBit && !q.exact) {
      for (int y = 0; y < shown.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
          line[x] = 0xFF000000u | q.palette[q.indices[i][size_t(y) * size_t(shown.width()) + size_t(x)]];
      }
    }
    shown.save(QString::fromStdString(pngFolder + "/" + p.pngName + ".png"));
  }
  return true;
}

// JSON object keys are strings, so an id is looked up by its decimal text: 105 as "105".
std::string Key(int id) { return std::to_string(id); }

// Checks that the screen's layout names exactly the table's windows and controls.
bool CheckScreen(const tv::SkinScreenEntry& e, const json& s) {
  // Errors only clear this flag and the checks go on, so one run lists every mistake on the
  // screen.
  bool ok = true;
  const json& windows = s.at("windows");
  const json& controls = s.at("controls");
  // Used as a set of the ids in the table, for the opposite check below: a control in the layout
  // that the screen does not have.
  std::map<std::string, bool> known;
  for (int id : e.placedWindows) {
    if (!windows.contains(Key(id))) {
      std::fprintf(stderr, "skin builder: %s: window %d has no place\n", std::string(e.folder).c_str(), id);
      ok = false;
    }
  }
  for (const tv::SkinControlEntry& c : e.controls) {
    known[Key(c.id)] = true;
    if (!controls.contains(Key(c.id))) {
      std::fprintf(stderr, "skin builder: %s: control %d has no place\n", std::string(e.folder).c_str(), c.id);
      ok = false;
    } else if (c.kind == tv::SkinKind::Button && !controls.at(Key(c.id)).contains("label")) {
      std::fprintf(stderr, "skin builder: %s: button %d has no label\n", std::string(e.folder).c_str(), c.id);
      ok = false;
    }
  }
  for (auto it = controls.begin(); it != controls.end(); ++it) {
    if (!known.count(it.key())) {
      std::fprintf(stderr, "skin builder: %s: control %s is not on this screen\n", std::string(e.folder).c_str(),
                   it.key().c_str());
      ok = false;
    }
  }
  // The opposite check for windows. The list of placed windows is searched directly, without a
  // lookup table.
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    bool found = false;
    for (int id : e.placedWindows) found = found || Key(id) == it.key();
    if (!found) {
      std::fprintf(stderr, "skin builder: %s: window %s is not on this screen\n", std::string(e.folder).c_str(),
                   it.key().c_str());
      ok = false;
    }
  }
  return ok;
}

// Relies on CheckScreen having passed: the at() calls for windows and controls would throw on a
// missing entry. Paints the three looks, then writes them together.
bool BuildScreen(const tv::SkinScreenEntry& e, const json& s, const Palette& pal, const std::string& out,
                 const std::string& png) {
  const std::string folder = out + "/" + std::string(e.folder);
  if (!tv::MakeDirs(folder)) return false;
  const QRect window = RectOf(s.at("window"));
  const int headerHeight = s.value("header", 64);
  // The order is the content of button.ini: first the main window, then the placed windows, then
  // the controls, each in table order. The layout's own order has no influence.
  std::vector<tv::SkinRect> rects{SkinRectOf(s.at("window"))};
  for (int id : e.placedWindows) rects.push_back(SkinRectOf(s.at("windows").at(Key(id))));
  for (const tv::SkinControlEntry& c : e.controls) rects.push_back(SkinRectOf(s.at("controls").at(Key(c.id)).at("rect")));

  static const char* const names[] = {"main", "over", "down"};
  std::vector<Picture> looks;
  for (int look = 0; look < 3; ++look) {
    QImage img(window.size(), QImage::Format_RGB32);
    {
      // The inner block ends the Painter before img is copied into looks; an image should not be
      // copied while it is still being painted.
      Painter p(img, pal);
      p.Background(window.size(), headerHeight);
      // The order decides what covers what: decorations, then wells, then controls, then the
      // overlay, which is the way to draw something on top of a control.
      DrawDecor(p, s.value("decor", json::array()));
      for (int id : e.placedWindows) {
        const QRect r = RectOf(s.at("windows").at(Key(id)));
        p.Well(r, true);
      }
      for (const tv::SkinControlEntry& c : e.controls) DrawControl(p, c.kind, s.at("controls").at(Key(c.id)), look);
      DrawDecor(p, s.value("overlay", json::array()));
      if (!ReportOverflows(std::string(e.folder), p.Overflows())) return false;
    }
    looks.push_back({folder + "/" + names[look] + ".bmp", img, std::string(e.folder) + "_" + names[look]});
  }
  // button.ini is written last, and only once all three pictures are on disk.
  return WritePictures(looks, png) && WriteFile(folder + "/button.ini", tv::FormatButtonIni(rects));
}

// Word-score bar pictures of the pronunciation screen: empty and filled.
bool BuildScoreBars(const json& j, const Palette& pal, const std::string& out, const std::string& png) {
  const int w = j.at("width"), h = j.at("height");
  // Pass 0 draws the empty bar for score_up, pass 1 the filled one for score_down. Each is written
  // by its own call, so the two do not share a colour table.
  for (int filled = 0; filled < 2; ++filled) {
    QImage img(w, h, QImage::Format_RGB32);
    // Gives the new image defined contents; the corners outside the rounded bar keep the card
    // colour.
    img.fill(pal.card);
    {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      QLinearGradient g(0, 0, 0, h);
      if (filled) {
        g.setColorAt(0, pal.fill.lighter(120));
        g.setColorAt(1, pal.accentDark);
      } else {
        g.setColorAt(0, pal.groove);
        g.setColorAt(1, pal.groove.darker(110));
      }
      p.setPen(QPen(filled ? pal.accentDark : pal.cardBorder, 1));
      p.setBrush(g);
      // The half-pixel inset centres the one-pixel pen on the outermost pixels, so the border is
      // sharp and nothing is cut off.
      p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    }
    if (!WritePictures({{out + "/pron/" + (filled ? "score_down.bmp" : "score_up.bmp"), img,
                         filled ? "score_down" : "score_up"}},
                       png))
      return false;
  }
  return true;
}

// Dialog-unit rectangle [x, y, w, h] to pixels with the dialogs' base units.
QRect FromDialogUnits(const json& du, int baseX, int baseY) {
  const int x = du.at(0), y = du.at(1), w = du.at(2), h = du.at(3);
  return QRect(x * baseX / 4, y * baseY / 8, w * baseX / 4, h * baseY / 8);
}

// Unlike a screen, a dialog has a single picture and no button.ini. Its decorations and buttons
// are in pixels, its controls in dialog units.
bool BuildDialog(const std::string& name, const json& d, const Palette& pal, int baseX, int baseY,
                 const std::string& out, const std::string& png) {
  const int w = d.at("size").at(0), h = d.at("size").at(1);
  QImage img(w, h, QImage::Format_RGB32);
  {
    Painter p(img, pal);
    p.Background(QSize(w, h), d.value("header", 32));
    p.P().setPen(QPen(pal.accent, 2));
    p.P().setBrush(Qt::NoBrush);
    // A two-pixel pen centred one pixel in covers exactly the two outermost pixels on each side.
    p.P().drawRect(QRectF(1, 1, w - 2, h - 2));
    // The title area stops 2 pixels above the header's end, so the text is centred over the part
    // without the accent line.
    p.Text(QRect(14, 0, w - 28, d.value("header", 32) - 2), QString::fromStdString(d.at("title")), 15, true, pal.text,
           Qt::AlignLeft | Qt::AlignVCenter);
    DrawDecor(p, d.value("decor", json::array()));
    for (const json& c : d.value("controls", json::array())) {
      const QRect r = FromDialogUnits(c.at("du"), baseX, baseY);
      const std::string kind = c.at("kind");
      if (kind == "check") {
        // The check box paints itself; a soft halo marks its place.
        p.P().setPen(Qt::NoPen);
        p.P().setBrush(pal.header);
        p.P().drawRoundedRect(QRectF(r).adjusted(-4, -4, 4, 4), 4, 4);
        if (c.contains("label")) {
          // The halo ends 4 pixels past the box and the label starts 3 pixels after that. The
          // label area is 12 pixels taller than the box, 6 on each side, to give the text room on
          // a small check box.
          p.Text(QRect(r.right() + 8, r.top() - 6, c.value("labelWidth", 120), r.height() + 12),
                 QString::fromStdString(c.at("label")), 13, true, pal.text, Qt::AlignLeft | Qt::AlignVCenter);
        }
      } else {
        // Any kind other than "check" gets a well, and only "darkwell" gets the dark one.
        p.Well(r, kind == "darkwell");
      }
    }
    // The buttons are part of the background, so only the normal look is drawn.
    for (const json& b : d.value("buttons", json::array()))
      p.Button(RectOf(b.at("rect")), QString::fromStdString(b.at("label")), b.value("icon", ""), 0, 13, "normal");
    if (!ReportOverflows("other/" + name, p.Overflows())) return false;
  }
  return WritePictures({{out + "/other/" + name + ".bmp", img, "other_" + name}}, png);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform plugin while being
  // constructed. "offscreen" lets the tool run without a display; a value already set in the
  // environment is kept.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  // Fonts and text drawing need this object. Qt also removes the options it recognises from argc
  // and argv, so the arguments are counted only afterwards.
  QGuiApplication app(argc, argv);
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--png")) {
    std::fprintf(stderr, "usage: talvenor-skin-builder LAYOUT.json OUTPUT_FOLDER [--png PREVIEW_FOLDER]\n");
    return 2;
  }
  const std::string layoutPath = argv[1], out = argv[2], png = argc == 5 ? argv[4] : "";
  // Qt would quietly use another font instead. Label widths would change, and with them the
  // pictures and the result of the fit check.
  if (!QFontDatabase::families().contains(QString::fromLatin1(FONT_FAMILY))) {
    std::fprintf(stderr, "skin builder: the font %s is not installed (fonts-nanum)\n", FONT_FAMILY);
    return 1;
  }
  std::string text;
  if (!tv::ReadFileBytes(layoutPath, text, size_t(4) << 20)) {
    std::fprintf(stderr, "skin builder: cannot read %s\n", layoutPath.c_str());
    return 1;
  }
  try {
    const json layout = json::parse(text);
    const Palette pal = ReadPalette(layout.at("palette"));
    bool ok = true;
    // Every screen is checked before anything is created, so a layout that names the wrong windows
    // or controls leaves the output folder untouched.
    for (const tv::SkinScreenEntry& e : tv::SkinScreenTable()) {
      const std::string folder(e.folder);
      if (!layout.at("screens").contains(folder)) {
        std::fprintf(stderr, "skin builder: screen %s is missing\n", folder.c_str());
        ok = false;
        continue;
      }
      // CheckScreen stands on the left of && so that it runs, and reports, even when an earlier
      // screen has already failed.
      ok = CheckScreen(e, layout.at("screens").at(folder)) && ok;
    }
    if (!ok) return 1;
    if (!tv::MakeDirs(out + "/other") || !tv::MakeDirs(out + "/pron") || (!png.empty() && !tv::MakeDirs(png))) {
      std::fprintf(stderr, "skin builder: cannot create %s\n", out.c_str());
      return 1;
    }
    for (const tv::SkinScreenEntry& e : tv::SkinScreenTable())
      if (!BuildScreen(e, layout.at("screens").at(std::string(e.folder)), pal, out, png)) return 1;
    if (!BuildScoreBars(layout.at("scoreBars"), pal, out, png)) return 1;
    const int baseX = layout.at("dialogUnits").at(0), baseY = layout.at("dialogUnits").at(1);
    // The key of each dialog becomes its file name under other/.
    for (auto it = layout.at("dialogs").begin(); it != layout.at("dialogs").end(); ++it)
      if (!BuildDialog(it.key(), it.value(), pal, baseX, baseY, out, png)) return 1;
  } catch (const std::exception& ex) {
    // Reached for text that is not JSON, a required key that is missing, a value of the wrong type
    // or an unknown decoration.
    std::fprintf(stderr, "skin builder: %s: %s\n", layoutPath.c_str(), ex.what());
    return 1;
  }
  return 0;
}
