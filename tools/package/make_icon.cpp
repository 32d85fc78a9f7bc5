// talvenor-make-icon: draws the player's desktop icon (a film frame with a speech
// balloon, as the About box shows it) into an icon theme folder:
//
//   talvenor-make-icon OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/<n>x<n>/apps/talvenor-ani.png for the usual sizes and
// OUTPUT_FOLDER/scalable/apps/talvenor-ani.svg, both from the one description below.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// The icon on a 1 x 1 square.
constexpr double kFrame[] = {0.04, 0.14, 0.92, 0.72, 0.12};  // x y w h radius
// The box is centred at 0.22 + 0.56 / 2 = 0.50 across and 0.26 + 0.38 / 2 = 0.45 down, which is
// where the middle dot lies; move the dots along with the balloon.
constexpr double kBalloon[] = {0.22, 0.26, 0.56, 0.38};      // x y w h of the ellipse
// Three x, y pairs. The first and last points lie inside the ellipse, so the tail joins the
// balloon without a gap; only the middle one, at 0.30, 0.76, sticks out.
constexpr double kTail[] = {0.36, 0.58, 0.30, 0.76, 0.50, 0.62};
constexpr double kDotY = 0.45, kDotR = 0.04;
constexpr double kDotX[] = {0.38, 0.50, 0.62};
constexpr const char* kBlue = "#1f4e8c";
constexpr const char* kYellow = "#ffd24a";

// Paints back to front: frame, balloon, tail, dots. Each shape covers what lies under it, so Svg()
// has to list its elements in the same order for both outputs to look alike.
QImage Draw(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; without this the area outside the rounded frame would be
  // noise.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(kBlue));
  p.drawRoundedRect(QRectF(s * kFrame[0], s * kFrame[1], s * kFrame[2], s * kFrame[3]), s * kFrame[4], s * kFrame[4]);
  p.setBrush(QColor(kYellow));
  p.drawEllipse(QRectF(s * kBalloon[0], s * kBalloon[1], s * kBalloon[2], s * kBalloon[3]));
  QPolygonF tail;
  tail << QPointF(s * kTail[0], s * kTail[1]) << QPointF(s * kTail[2], s * kTail[3]) << QPointF(s * kTail[4], s * kTail[5]);
  p.drawPolygon(tail);
  p.setBrush(QColor(kBlue));
  for (double x : kDotX) p.drawEllipse(QPointF(s * x, s * kDotY), s * kDotR, s * kDotR);
  p.end();
  return img;
}

QString Svg() {
  const double s = 256;
  auto n = [](double v) { return QString::number(v, 'g', 6); };
  QString out;
  out += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n");
  out += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"/>\n")
             .arg(n(s * kFrame[0]), n(s * kFrame[1]), n(s * kFrame[2]), n(s * kFrame[3]), n(s * kFrame[4]),
                  QLatin1String(kBlue));
  // SVG wants a centre and radii where QPainter took a bounding box: the centre comes to 128,
  // 115.2 and the radii to 71.68 and 48.64.
  out += QStringLiteral("  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\"/>\n")
             .arg(n(s * (kBalloon[0] + kBalloon[2] / 2)), n(s * (kBalloon[1] + kBalloon[3] / 2)),
                  n(s * kBalloon[2] / 2), n(s * kBalloon[3] / 2), QLatin1String(kYellow));
  out += QStringLiteral("  <polygon points=\"%1,%2 %3,%4 %5,%6\" fill=\"%7\"/>\n")
             .arg(n(s * kTail[0]), n(s * kTail[1]), n(s * kTail[2]), n(s * kTail[3]), n(s * kTail[4]),
                  n(s * kTail[5]), QLatin1String(kYellow));
  for (double x : kDotX)
    out += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
               .arg(n(s * x), n(s * kDotY), n(s * kDotR), QLatin1String(kBlue));
  out += QStringLiteral("</svg>\n");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QGuiApplication is constructed, so this must come first; it
  // lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: talvenor-make-icon OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    // The second arg() fills both %2 marks, so 48 gives the folder 48x48.
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
    if (!QDir().mkpath(folder) || !Draw(size).save(folder + QStringLiteral("/talvenor-ani.png"), "PNG")) {
      std::fprintf(stderr, "talvenor-make-icon: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  const QString folder = out + QStringLiteral("/scalable/apps");
  QFile svg(folder + QStringLiteral("/talvenor-ani.svg"));
  // The conditions run left to right: the folder must exist before the file in it can be opened.
  if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      svg.write(Svg().toUtf8()) < 0) {
    std::fprintf(stderr, "talvenor-make-icon: cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  return 0;
}
