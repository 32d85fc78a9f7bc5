// The anchor of the start-up benchmark: the least a Qt program must do to show what the
// player's main menu shows first, one skin picture in a window. Qt's own BMP reader, no
// libraries of ours. It prints "painted MS" once its first paint is done: milliseconds
// from the process start, counted as the player's trace counts them.
//   bench_bare_window PICTURE.bmp
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long long BootNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The kernel's start of this process on the boot clock (field 22 of /proc/self/stat).
long long ProcessStartNs() {
  std::FILE* f = std::fopen("/proc/self/stat", "re");
  if (!f) return -1;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  if (!p) return -1;
  for (int field = 2; *p && field < 22;)
    if (*p++ == ' ') ++field;
  const long hz = ::sysconf(_SC_CLK_TCK);
  return hz > 0 ? (long long)(std::strtoull(p, nullptr, 10) * (1000000000ULL / (unsigned long long)hz)) : -1;
}

class CPictureWindow : public QWidget {
 public:
  explicit CPictureWindow(QImage image) : m_image(std::move(image)) {
    setFixedSize(m_image.size());
    setWindowTitle(QStringLiteral("bare window"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    {
      QPainter p(this);
      p.drawImage(0, 0, m_image);
    }
    if (!m_bPainted) {
      m_bPainted = true;
      std::printf("painted %lld\n", (BootNs() - ProcessStartNs()) / 1000000);
      std::fflush(stdout);
    }
  }

 private:
  QImage m_image;
  bool m_bPainted = false;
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
