// The anchor of the start-up benchmark: the least a Qt program must do to show what the
// player's main menu shows first, one skin picture in a window. Qt's own BMP reader, no
// libraries of ours.
//   bench_bare_window PICTURE.bmp
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class CPictureWindow : public QWidget {
 public:
  explicit CPictureWindow(QImage image) : m_image(std::move(image)) {
    setFixedSize(m_image.size());
    setWindowTitle(QStringLiteral("bare window"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, m_image);
  }

 private:
  QImage m_image;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_bare_window PICTURE.bmp\n");
    return 2;
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QImage image(QString::fromLocal8Bit(argv[1]));
  if (image.isNull()) {
    std::fprintf(stderr, "bench_bare_window: cannot read %s\n", argv[1]);
    return 1;
  }
  CPictureWindow window(image);
  window.show();
  return app.exec();
}
