#pragma once
// Shared pieces of the skin's widget tests: the application object, a window that
// records the messages posted to it, and solid-colour pictures made at test time.

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/winmsg.h"
#include "skin/bmp_writer.h"
#include "skin/dib.h"

// Fontconfig keeps its caches until exit; LeakSanitizer builds would report them.
#if defined(__SANITIZE_ADDRESS__)
#define TV_SKIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_SKIN_ASAN 1
#endif
#endif
#ifdef TV_SKIN_ASAN
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace skintest {

inline QApplication& App() {
  static int argc = 1;
  static char arg0[] = "skin_tests";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct Posted {
  unsigned message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Receives posted window messages and keeps them in order.
class RecordingWindow : public QWidget {
 public:
  std::vector<Posted> messages;
  std::vector<Posted> Of(unsigned message) const {
    std::vector<Posted> out;
    for (const Posted& p : messages)
      if (p.message == message) out.push_back(p);
    return out;
  }

 protected:
  void customEvent(QEvent* e) override {
    if (const tv::CWinMessageEvent* m = tv::AsWinMessage(e)) messages.push_back({m->Message(), m->WParam(), m->LParam()});
  }
};

inline void Deliver() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// A 24-bit picture of one colour (0xRRGGBB).
inline std::string SolidBmp(int w, int h, uint32_t rgb) {
  return tv::EncodeBmp24(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), rgb));
}

inline bool LoadSolid(tv::CDib& dib, int w, int h, uint32_t rgb) { return dib.LoadFromBytes(SolidBmp(w, h, rgb)); }

// A colour that tells a pixel's picture and place: red is the column's low 8 bits,
// green the row's, blue the picture (1 to 15) times 16 plus the column's and row's
// next bits. Pictures up to 1024 x 512 never repeat a colour, so a face cut from the
// wrong place or the wrong picture shows.
constexpr uint32_t Coded(int picture, int x, int y) {
  return (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) |
         uint32_t((picture & 0xF) << 4 | (x >> 8 & 3) << 2 | (y >> 8 & 1));
}

inline std::string CodedBmp(int w, int h, int picture) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = Coded(picture, x, y);
  return tv::EncodeBmp24(w, h, pixels);
}

inline bool LoadCoded(tv::CDib& dib, int w, int h, int picture) {
  return dib.LoadFromBytes(CodedBmp(w, h, picture));
}

inline uint32_t Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

}  // namespace skintest
