#pragma once
// Screens on a display the player could not switch to 1024 x 768. Qt draws the program
// larger where the screen is larger (see platform/screen_fit.h); where it is smaller
// the skin itself draws each screen as one picture at the scale that fits it: the
// window, its controls and placed windows at their rectangles times the scale, the
// pictures and texts painted at that scale, the pointer mapped back to skin pixels.
// The full-screen control bar's screen is spread over the whole screen: the film fills
// it above the bar, and the bar, centred at the scale that fits its width, sits along
// the bottom with its background drawn out to both edges.

#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace tv {

class CDib;
struct SkinRect;

// Whether the skin scales screens down to fit (the player turns it on where it cannot
// switch the display); off: every screen at its own size, as the skin files say.
void SetSkinFitting(bool on);
bool SkinFitting();

struct SkinScreenPlacement {
  bool spread = false;  // the control bar's screen over the whole screen
  double scale = 1.0;   // skin pixels to window pixels
  QRect window;         // the main window on the screen
  QPoint offset;        // where the skin's origin goes in the window
  QRect film;           // spread: the film's place in the window
  int barTop = 0;       // spread: the picture's row where the bar begins
};

// A windowed screen of that window rectangle fitted into the screen: scaled down when
// it is larger than the screen, centred.
SkinScreenPlacement FitWindowScreen(const SkinRect& windowRect, QSize screen);

// The placement of a bar screen whose window is windowRect, film filmRect (the bar is
// what lies below the film) on a screen of that size; not spread when the screen is the
// window's size.
SkinScreenPlacement PlaceBarScreen(const SkinRect& windowRect, const SkinRect& filmRect, QSize screen);

// A skin rectangle in window pixels under a placement.
QRect PlacedRect(const SkinRect& rect, const SkinScreenPlacement& placement);

// The window's background: the picture (black where the window is larger), scaled by
// the placement; spread: black, the bar's edge columns drawn out to the window's edges
// along its bottom, and the picture at the placement's offset.
void PaintSkinPicture(QPainter& p, const CDib& picture, QSize window, const SkinScreenPlacement& placement);

}  // namespace tv
