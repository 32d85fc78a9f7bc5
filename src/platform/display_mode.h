#pragma once
// The player's display mode on X11: while it runs, the output its window is on shows a
// mode of the asked size (1024 x 768), found and set through XRandR; the saved mode comes
// back at Restore, and also when the process dies without it (a signal, a crash): a small
// watchdog child, forked before the switch, restores the mode when its parent is gone.
// Under Wayland, on the offscreen platform or without XRandR nothing is changed.
// HKEY_CURRENT_USER "Software\Vantrel\Talvenor_Ani\" "Change Display Mode" (DWORD) 0
// turns the change off. See docs/display.md.

#include <sys/types.h>

#include <memory>

class QWidget;

namespace tv {

constexpr const char* DISPLAY_MODE_KEY = "Software\\Vantrel\\Talvenor_Ani\\";
constexpr const char* DISPLAY_MODE_VALUE = "Change Display Mode";

enum class DisplayModeResult {
  Switched,       // the output now shows the asked size; Restore puts the saved mode back
  AlreadyThere,   // the output already shows the asked size: nothing changed
  Disabled,       // "Change Display Mode" is 0
  NotX11,         // no X display (Wayland, offscreen, no DISPLAY)
  NoXRandR,       // the X server has no RandR 1.2
  NoOutput,       // no connected output with a CRTC
  NoSuchMode,     // the output has no mode of the asked size
  Failed,         // the server refused the change; nothing is left changed
};
const char* DisplayModeResultName(DisplayModeResult result);

// False only when "Change Display Mode" holds the DWORD 0.
bool DisplayModeChangeAllowed();

// Whether SwitchTo (width, height) without a window would find its mode: an X display
// with RandR 1.2 whose primary output (else the first connected one with a CRTC) shows
// or offers exactly width x height. Changes nothing.
bool DisplayOffersMode(int width, int height);

class CDisplayMode {
 public:
  CDisplayMode();
  ~CDisplayMode();  // restores
  CDisplayMode(const CDisplayMode&) = delete;
  CDisplayMode& operator=(const CDisplayMode&) = delete;

  // Switches the output the window is on (its QScreen; without a window, or when that
  // output is not found: the primary output, else the first connected one) to a mode of
  // exactly width x height, preferring the current refresh rate, else the highest one.
  // A second call while switched only reports Switched.
  DisplayModeResult SwitchTo(int width, int height, const QWidget* window = nullptr);
  // Puts the saved mode and screen size back, unless someone else has changed the
  // output's mode since. Does nothing when not switched.
  void Restore();
  bool IsChanged() const { return m_saved != nullptr; }
  // The watchdog child while switched, -1 otherwise.
  pid_t WatchdogPid() const { return m_watchdog; }

  struct Saved;

 private:
  void EndWatchdog();

  std::unique_ptr<Saved> m_saved;
  pid_t m_watchdog = -1;
  int m_watchdogFd = -1;
};

}  // namespace tv
