// Where the fitted screens go: a window scaled down into a smaller screen, and the
// control bar's screen spread over a screen of any size.
#include <gtest/gtest.h>

#include "skin/button_ini.h"
#include "skin/skin_fit.h"

namespace {

TEST(SkinFit, WindowScreensScaleDownAndCentre) {
  struct Case {
    QSize screen;
    double scale;
    QRect window;
  } cases[] = {
      {{800, 600}, 0.78125, {0, 0, 800, 600}},
      {{1024, 600}, 0.78125, {112, 0, 800, 600}},
      {{640, 768}, 0.625, {0, 144, 640, 480}},
      {{1024, 768}, 1.0, {}},   // its own size: nothing to fit
      {{1920, 1080}, 1.0, {}},  // larger: Qt draws it larger
  };
  for (const Case& c : cases) {
    const tv::SkinScreenPlacement p = tv::FitWindowScreen({0, 0, 1024, 768}, c.screen);
    EXPECT_DOUBLE_EQ(p.scale, c.scale) << c.screen.width() << "x" << c.screen.height();
    EXPECT_EQ(p.window, c.window) << c.screen.width() << "x" << c.screen.height();
    EXPECT_FALSE(p.spread);
  }
  const tv::SkinScreenPlacement p = tv::FitWindowScreen({0, 0, 1024, 768}, {800, 600});
  EXPECT_EQ(tv::PlacedRect({940, 17, 1004, 47}, p), QRect(734, 13, 50, 24)) << "닫기 on 800 x 600";
}

TEST(SkinFit, ControlBarScreenSpansTheScreen) {
  const tv::SkinRect window{0, 0, 1024, 768}, film{0, 0, 1024, 636};
  struct Case {
    QSize screen;
    bool spread;
    double scale;
    QPoint offset;
    QRect film;
  } cases[] = {
      {{1024, 768}, false, 1.0, {}, {}},
      {{1229, 768}, true, 1.0, {102, 0}, {0, 0, 1229, 636}},
      {{1920, 1080}, true, 1.0, {448, 312}, {0, 0, 1920, 948}},
      {{1024, 600}, true, 1.0, {0, -168}, {0, 0, 1024, 468}},
      {{800, 600}, true, 0.78125, {0, 0}, {0, 0, 800, 497}},
  };
  for (const Case& c : cases) {
    const tv::SkinScreenPlacement p = tv::PlaceBarScreen(window, film, c.screen);
    const std::string name = std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height());
    EXPECT_EQ(p.spread, c.spread) << name;
    if (!c.spread) continue;
    EXPECT_DOUBLE_EQ(p.scale, c.scale) << name;
    EXPECT_EQ(p.window, QRect(QPoint(0, 0), c.screen)) << name;
    EXPECT_EQ(p.offset, c.offset) << name;
    EXPECT_EQ(p.film, c.film) << name;
    // The bar's bottom row is the screen's.
    EXPECT_EQ(tv::PlacedRect({0, 636, 1024, 768}, p).bottom() + 1, c.screen.height()) << name;
  }
}

}  // namespace
