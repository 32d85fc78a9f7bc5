#include "platform/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display_mode.h"

namespace tv {

double SkinFitFactor(double screenWidth, double screenHeight) {
  if (screenWidth <= 0 || screenHeight <= 0) return 1.0;
  return std::min(screenWidth / SKIN_SCREEN_WIDTH, screenHeight / SKIN_SCREEN_HEIGHT);
}

namespace {

// Whether Qt is going to run on X11: asked for by name, or by default where there is an
// X display and no Wayland one.
bool QtWillUseX11() {
  const char* asked = std::getenv("QT_QPA_PLATFORM");
  if (asked && *asked) {
    const std::string name(asked);
    return name == "xcb" || name.rfind("xcb:", 0) == 0;
  }
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return x && *x && !(wayland && *wayland);
}

}  // namespace

double FitSkinToScreen(int argc, char** argv) {
  double factor = 1.0;
  // The main window switches an X display to the skin's size where it offers it, and
  // then nothing needs fitting. Known from the X server alone: a probe application
  // would set up the platform a second time (tens of milliseconds of the start).
  if (QtWillUseX11() && DisplayModeChangeAllowed() && DisplayOffersMode(SKIN_SCREEN_WIDTH, SKIN_SCREEN_HEIGHT))
    return 1.0;
  {
    // Qt takes none of the player's arguments (it has none of its own).
    int probeArgc = argc > 0 ? 1 : 0;
    QGuiApplication probe(probeArgc, argv);
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1.0;
    // The main window switches the display itself where it can.
    if (platform == QLatin1String("xcb") && DisplayModeChangeAllowed() &&
        DisplayOffersMode(SKIN_SCREEN_WIDTH, SKIN_SCREEN_HEIGHT))
      return 1.0;
    const QSize size = screen->geometry().size();
    factor = SkinFitFactor(size.width(), size.height());
  }
  if (std::fabs(factor - 1.0) < 0.005) return 1.0;
  if (factor < 1.0) return factor;
  double already = 1.0;
  if (const char* env = std::getenv("QT_SCALE_FACTOR"); env && *env) {
    const double v = std::atof(env);
    if (v > 0) already = v;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", already * factor);
  ::setenv("QT_SCALE_FACTOR", text, 1);
  return factor;
}

}  // namespace tv
