// talvenor-make-splash: draws the picture the player shows while it starts (splash.bmp,
// 24-bit, as CDib reads it) in the colours of the default skin.
//   talvenor-make-splash SKIN_LAYOUT.json OUT.bmp [--png PREVIEW.png]

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "skin/bmp_writer.h"

// The build runs this program; in sanitizer builds fontconfig's caches, kept until
// exit, must not fail it.
#if defined(__SANITIZE_ADDRESS__)
#define TV_SPLASH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_SPLASH_ASAN 1
#endif
#endif
#ifdef TV_SPLASH_ASAN
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

constexpr int WIDTH = 480;
constexpr int HEIGHT = 280;
constexpr int BAND = 44;  // the bottom band with the loading line
constexpr const char* FONT_FAMILY = "NanumGothic";

struct Colours {
  QColor background, backgroundEnd, header, headerLine, card, cardText, text, textDim, accent, button;
};

Colours ReadColours(const nlohmann::json& palette) {
  auto c = [&](const char* key) { return QColor(QString::fromStdString(palette.at(key).get<std::string>())); };
  return {c("background"), c("backgroundEnd"), c("header"), c("headerLine"), c("card"),
          c("cardText"),   c("text"),          c("textDim"), c("accent"),     c("button")};
}

QFont Font(int px, bool bold) {
  QFont f(FONT_FAMILY);
  f.setPixelSize(px);
  f.setBold(bold);
  // Full hinting spaces small Latin letters unevenly; vertical hinting keeps them sharp.
  f.setHintingPreference(QFont::PreferVerticalHinting);
  return f;
}

// A rounded speech bubble with its tail at the lower left (or right) corner.
void Bubble(QPainter& p, const QRectF& r, bool tailLeft, const QColor& fill, const QColor& fg,
            const QString& text, int px) {
  QPainterPath path;
  path.addRoundedRect(r, r.height() / 2, r.height() / 2);
  QPainterPath tail;
  const qreal tx = tailLeft ? r.left() + r.height() * 0.55 : r.right() - r.height() * 0.55;
  const qreal dir = tailLeft ? -1 : 1;
  tail.moveTo(tx - 8, r.bottom() - 4);
  tail.lineTo(tx + dir * 10, r.bottom() + 11);
  tail.lineTo(tx + 8, r.bottom() - 4);
  tail.closeSubpath();
  path = path.united(tail);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 60));
  p.drawPath(path.translated(0, 3));
  p.setBrush(fill);
  p.drawPath(path);
  p.setFont(Font(px, true));
  p.setPen(fg);
  p.drawText(r, Qt::AlignCenter, text);
}

QImage Draw(const Colours& c) {
  QImage img(WIDTH, HEIGHT, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QLinearGradient sky(0, 0, 0, HEIGHT);
  sky.setColorAt(0, c.background);
  sky.setColorAt(1, c.backgroundEnd);
  p.fillRect(img.rect(), sky);
  // The emblem and the two lines beside it form one block, centred across the picture.
  const QFont nameFont = Font(36, true), lineFont = Font(17, false);
  const QString name = QStringLiteral("Talvenor "), ani = QStringLiteral("Ani");
  const QString line = QStringLiteral("애니메이션으로 배우는 영어");
  const qreal nameW = QFontMetricsF(nameFont).horizontalAdvance(name);
  const qreal textW = std::max(nameW + QFontMetricsF(nameFont).horizontalAdvance(ani),
                               QFontMetricsF(lineFont).horizontalAdvance(line));
  const qreal emblemS = 68, gap = 20;
  const qreal left = std::round((WIDTH - (emblemS + gap + textW)) / 2);

  // Emblem: a film frame with a play mark, in a faint warm glow as of a projector's lamp.
  const QRectF emblem(left, 50, emblemS, emblemS);
  QRadialGradient glow(emblem.center(), 170);
  QColor warm = c.accent;
  warm.setAlpha(46);
  glow.setColorAt(0, warm);
  warm.setAlpha(0);
  glow.setColorAt(1, warm);
  p.fillRect(img.rect(), glow);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawRoundedRect(emblem.translated(0, 3), 16, 16);
  QLinearGradient face(emblem.topLeft(), emblem.bottomLeft());
  face.setColorAt(0, c.accent.lighter(112));
  face.setColorAt(1, c.accent);
  p.setBrush(face);
  p.drawRoundedRect(emblem, 16, 16);
  p.setBrush(c.header);
  for (int i = 0; i < 4; ++i) {  // perforations along the top and bottom edges
    const qreal x = emblem.left() + 11 + i * 13;
    p.drawRoundedRect(QRectF(x, emblem.top() + 7, 7, 6), 1.5, 1.5);
    p.drawRoundedRect(QRectF(x, emblem.bottom() - 13, 7, 6), 1.5, 1.5);
  }
  QPainterPath play;
  play.moveTo(emblem.left() + 27, emblem.top() + 22);
  play.lineTo(emblem.left() + 47, emblem.center().y());
  play.lineTo(emblem.left() + 27, emblem.bottom() - 22);
  play.closeSubpath();
  p.drawPath(play);

  // Product name and what it is for.
  const qreal tx = emblem.right() + gap;
  const QRectF nameBox(tx, emblem.top() - 6, textW + 4, 46);
  p.setFont(nameFont);
  p.setPen(c.text);
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignBottom, name);
  p.setPen(c.accent);
  p.drawText(nameBox.adjusted(nameW, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom, ani);
  p.setFont(lineFont);
  p.setPen(c.textDim);
  p.drawText(QRectF(tx + 2, nameBox.bottom() + 4, textW + 4, 26), Qt::AlignLeft | Qt::AlignVCenter, line);

  // Two lines of a dialogue, the film's and the learner's, centred under the block.
  const qreal b1 = 118, b2 = 132, bgap = 18, bx = std::round((WIDTH - (b1 + bgap + b2)) / 2);
  Bubble(p, QRectF(bx, 150, b1, 34), true, c.card, c.cardText, QStringLiteral("Hello!"), 16);
  Bubble(p, QRectF(bx + b1 + bgap, 170, b2, 34), false, c.button, c.text, QStringLiteral("안녕하세요!"), 15);

  // Bottom band with the loading line.
  const QRectF band(0, HEIGHT - BAND, WIDTH, BAND);
  p.fillRect(band, c.header);
  p.fillRect(QRectF(0, band.top(), WIDTH, 2), c.accent);
  p.setFont(Font(14, false));
  p.setPen(c.text);
  p.drawText(band.adjusted(24, 2, -24, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("불러오는 중..."));
  p.setFont(Font(12, false));
  p.setPen(c.textDim);
  p.drawText(band.adjusted(24, 2, -24, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Vantrel"));

  // A thin frame: the splash window has no border of its own.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(c.headerLine, 1));
  p.drawRect(QRectF(0.5, 0.5, WIDTH - 1, HEIGHT - 1));
  p.end();
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--png")) {
    std::fprintf(stderr, "usage: talvenor-make-splash SKIN_LAYOUT.json OUT.bmp [--png PREVIEW.png]\n");
    return 2;
  }
  if (!QFontDatabase::families().contains(QString::fromLatin1(FONT_FAMILY))) {
    std::fprintf(stderr, "talvenor-make-splash: the font %s is not installed (fonts-nanum)\n", FONT_FAMILY);
    return 1;
  }
  std::string text;
  if (!tv::ReadFileBytes(argv[1], text, size_t(4) << 20)) {
    std::fprintf(stderr, "talvenor-make-splash: cannot read %s\n", argv[1]);
    return 1;
  }
  Colours colours;
  try {
    colours = ReadColours(nlohmann::json::parse(text).at("palette"));
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "talvenor-make-splash: %s: %s\n", argv[1], ex.what());
    return 1;
  }
  const QImage img = Draw(colours);
  std::vector<uint32_t> rgb(size_t(WIDTH) * HEIGHT);
  for (int y = 0; y < HEIGHT; ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    std::copy(line, line + WIDTH, rgb.begin() + ptrdiff_t(y) * WIDTH);
  }
  std::string error;
  if (!tv::WriteFileAtomic(argv[2], tv::EncodeBmp24(WIDTH, HEIGHT, rgb), &error)) {
    std::fprintf(stderr, "talvenor-make-splash: cannot write %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  if (argc == 5 && !img.save(QString::fromLocal8Bit(argv[4]))) {
    std::fprintf(stderr, "talvenor-make-splash: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
