#pragma once
// The skin is drawn for a 1024 x 768 screen, which the player switches the display to.
// Where it will not (Wayland, no such mode, "Change Display Mode" 0, a smaller screen),
// the whole program is drawn at the scale that makes the screen it starts on 1024 x 768
// device-independent pixels in its tighter direction: the window keeps its shape and
// every control is on the screen, and Qt maps the pointer back to the skin's pixels.
// See docs/display.md.

namespace tv {

constexpr int SKIN_SCREEN_WIDTH = 1024;
constexpr int SKIN_SCREEN_HEIGHT = 768;

// The factor that fits a 1024 x 768 screen into one of this many device-independent
// pixels, keeping its shape.
double SkinFitFactor(double screenWidth, double screenHeight);

// Before the application object exists (Qt reads its scale factor once): measures the
// primary screen with a short-lived Qt application and, when the display will not be
// switched to 1024 x 768, returns the factor that fits the skin's screen into it. A
// factor above 1 is given to Qt (QT_SCALE_FACTOR, times any factor already set): Qt
// draws everything larger. Qt cannot draw smaller (below a ratio of 1 it crops), so a
// factor below 1 is left to the skin (skin/skin_fit.h). 1 when the display will be
// switched, and on the offscreen and minimal platforms, which have no real screen.
double FitSkinToScreen(int argc, char** argv);

}  // namespace tv
