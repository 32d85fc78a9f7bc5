/*
 * Supplies the player's icon, its splash window and its about box. The icon is painted in code and
 * needs no picture file; the about box shows it too. The splash depends on a bitmap in the
 * installation folder, and its window is made only after that bitmap has loaded. It has no parent,
 * so whoever receives it must delete it.
 */
#include "mainwnd/about_dlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/drives.h"
#include "skin/dib.h"

namespace tv {

QIcon PlayerIcon() {
  // Painted at the first call and shared by later ones; pixmaps need the application object, so
  // that call must come after it exists.
  static const QIcon icon = [] {
    QIcon result;
    for (int size : {16, 32, 48, 64}) {
      QPixmap pm(size, size);
      // A new pixmap's contents are undefined, and the corners outside the frame are never
      // painted.
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      const double s = size;
      // A film frame with a speech balloon: watching and speaking.
      p.setBrush(QColor(0x1f, 0x4e, 0x8c));
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(QRectF(s * 0.04, s * 0.14, s * 0.92, s * 0.72), s * 0.12, s * 0.12);
      p.setBrush(QColor(0xff, 0xd2, 0x4a));
      QPainterPath balloon;
      balloon.addEllipse(QRectF(s * 0.22, s * 0.26, s * 0.56, s * 0.38));
      p.drawPath(balloon);
      QPolygonF tail;
      tail << QPointF(s * 0.36, s * 0.58) << QPointF(s * 0.30, s * 0.76) << QPointF(s * 0.50, s * 0.62);
      p.drawPolygon(tail);
      p.setBrush(QColor(0x1f, 0x4e, 0x8c));
      for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(s * (0.38 + 0.12 * i), s * 0.45), s * 0.04, s * 0.04);
      // The painter has to release the pixmap before the icon takes it.
      p.end();
      result.addPixmap(pm);
    }
    return result;
  }();
  return icon;
}

namespace {

class CSplashWindow : public QWidget {
 public:
  explicit CSplashWindow(CDib dib)
      : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), m_dib(std::move(dib)) {
    // Closing the splash leaves the object alive, so its holder's pointer stays good until the
    // delete.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Read from the member, because the parameter has already been moved from.
    const QSize size = m_dib.GetSize();
    resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->geometry().center() - QPoint(size.width() / 2, size.height() / 2));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    m_dib.DrawAt(p, 0, 0);
  }

 private:
  CDib m_dib;
};

}  // namespace

QWidget* CreateSplashWindow(const std::string& installFolder) {
  CDib dib;
  if (!dib.Load(ResolvePath(installFolder + "\\splash.bmp"))) return nullptr;
  return new CSplashWindow(std::move(dib));
}

// The labels, the button and the layouts end up owned by the dialog and go with it, so nothing
// here is deleted by hand.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Ostrivane 정보"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(PlayerIcon().pixmap(32, 32));
  row->addWidget(icon);
  row->addWidget(new QLabel(QStringLiteral("Ostrivane 버전 1.0"), this));
  layout->addLayout(row);
  auto* ok = new QPushButton(QStringLiteral("확인"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
}

}  // namespace tv
