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

inline uint32_t Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

}  // namespace skintest
