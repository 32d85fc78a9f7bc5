#include "platform/display_mode.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <errno.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry.h"

// Xlib's macros (None, Status, Bool, ...) come last so that they cannot meet Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tv {

// Everything the restore needs, in plain memory: the watchdog gets a copy at fork and
// must not allocate through anything but Xlib.
struct CDisplayMode::Saved {
  char display[256] = {};
  RRCrtc crtc = 0;
  RRMode savedMode = 0;
  RRMode switchedMode = 0;
  int x = 0, y = 0;
  Rotation rotation = RR_Rotate_0;
  int nOutputs = 0;
  RROutput outputs[16] = {};
  int screenWidth = 0, screenHeight = 0, screenMmWidth = 0, screenMmHeight = 0;
};

namespace {

// The terminal sends ^C and hang-up to the whole process group; a supervisor may send
// SIGTERM to it too.
constexpr int kIgnoredByWatchdog[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

int g_xErrors = 0;

int CountXError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

// Xlib's default error handler ends the process; ours only counts, for one operation.
class CXErrorTrap {
 public:
  CXErrorTrap() : m_previous(XSetErrorHandler(CountXError)) { g_xErrors = 0; }
  ~CXErrorTrap() { XSetErrorHandler(m_previous); }
  bool Failed() const { return g_xErrors != 0; }

 private:
  XErrorHandler m_previous;
};

double RefreshOf(const XRRModeInfo& m) {
  double lines = m.vTotal;
  if (m.modeFlags & RR_DoubleScan) lines *= 2;
  if (m.modeFlags & RR_Interlace) lines /= 2;
  if (m.hTotal == 0 || lines == 0) return 0;
  return double(m.dotClock) / (double(m.hTotal) * lines);
}

const XRRModeInfo* FindModeInfo(const XRRScreenResources* res, RRMode id) {
  for (int i = 0; i < res->nmode; ++i)
    if (res->modes[i].id == id) return &res->modes[i];
  return nullptr;
}

// A CRTC's extent on the screen for a mode, a quarter turn swapping the sides.
void ExtentOf(const XRRModeInfo& m, Rotation rotation, int* w, int* h) {
  const bool turned = rotation & (RR_Rotate_90 | RR_Rotate_270);
  *w = int(turned ? m.height : m.width);
  *h = int(turned ? m.width : m.height);
}

int MmFor(int pixels, int savedPixels, int savedMm) {
  if (savedPixels > 0 && savedMm > 0) return std::max(1, int(std::lround(double(savedMm) * pixels / savedPixels)));
  return std::max(1, int(std::lround(pixels * 25.4 / 96.0)));
}

void RootSize(Display* d, int* w, int* h) {
  Window root;
  int x, y;
  unsigned width = 0, height = 0, border, depth;
  XGetGeometry(d, DefaultRootWindow(d), &root, &x, &y, &width, &height, &border, &depth);
  *w = int(width);
  *h = int(height);
}

// The screen size that holds every active CRTC, the given one showing a mode of
// extent w x h at (x, y).
void BoundingSize(Display* d, XRRScreenResources* res, RRCrtc crtc, int x, int y, int w, int h,
                  int* outW, int* outH) {
  *outW = x + w;
  *outH = y + h;
  for (int i = 0; i < res->ncrtc; ++i) {
    if (res->crtcs[i] == crtc) continue;
    XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, res->crtcs[i]);
    if (!c) continue;
    if (c->mode != None) {
      *outW = std::max(*outW, c->x + int(c->width));
      *outH = std::max(*outH, c->y + int(c->height));
    }
    XRRFreeCrtcInfo(c);
  }
}

// Sets one CRTC and the screen size under a server grab, as xrandr does: when the size
// changes the CRTC is turned off first, so that the server never sees it outside the
// screen. On a refusal the old CRTC setting and size are put back.
bool ApplyCrtc(Display* d, RRCrtc crtc, RRMode mode, int x, int y, Rotation rotation,
               RROutput* outputs, int nOutputs, int screenW, int screenH, int mmW, int mmH) {
  CXErrorTrap trap;
  XGrabServer(d);
  bool ok = false;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  XRRCrtcInfo* old = res ? XRRGetCrtcInfo(d, res, crtc) : nullptr;
  if (old) {
    int curW, curH;
    RootSize(d, &curW, &curH);
    const int curMmW = DisplayWidthMM(d, DefaultScreen(d)), curMmH = DisplayHeightMM(d, DefaultScreen(d));
    const bool resize = curW != screenW || curH != screenH;
    if (resize) {
      XRRSetCrtcConfig(d, res, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
      XRRSetScreenSize(d, DefaultRootWindow(d), screenW, screenH, mmW, mmH);
      XSync(d, False);
    }
    ok = !trap.Failed() &&
         XRRSetCrtcConfig(d, res, crtc, CurrentTime, x, y, mode, rotation, outputs, nOutputs) ==
             RRSetConfigSuccess;
    XSync(d, False);
    ok = ok && !trap.Failed();
    if (!ok) {
      if (resize) XRRSetScreenSize(d, DefaultRootWindow(d), curW, curH, curMmW, curMmH);
      XRRSetCrtcConfig(d, res, crtc, CurrentTime, old->x, old->y, old->mode, old->rotation,
                       old->outputs, old->noutput);
      XSync(d, False);
    }
    XRRFreeCrtcInfo(old);
  }
  if (res) XRRFreeScreenResources(res);
  XUngrabServer(d);
  XSync(d, False);
  return ok;
}

// Puts the saved mode back when the CRTC still shows the one we set.
void RestoreSaved(Display* d, const CDisplayMode::Saved& s) {
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (!res) return;
  XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, s.crtc);
  const XRRModeInfo* saved = FindModeInfo(res, s.savedMode);
  if (c && saved && c->mode == s.switchedMode) {
    int w, h;
    ExtentOf(*saved, s.rotation, &w, &h);
    int needW, needH;
    BoundingSize(d, res, s.crtc, s.x, s.y, w, h, &needW, &needH);
    int screenW = std::max(needW, s.screenWidth), screenH = std::max(needH, s.screenHeight);
    int mmW = s.screenMmWidth, mmH = s.screenMmHeight;
    if (screenW != s.screenWidth || screenH != s.screenHeight) {
      mmW = MmFor(screenW, s.screenWidth, s.screenMmWidth);
      mmH = MmFor(screenH, s.screenHeight, s.screenMmHeight);
    }
    RROutput outputs[16];
    std::memcpy(outputs, s.outputs, sizeof outputs);
    ApplyCrtc(d, s.crtc, s.savedMode, s.x, s.y, s.rotation, outputs, s.nOutputs, screenW, screenH,
              mmW, mmH);
  }
  if (c) XRRFreeCrtcInfo(c);
  XRRFreeScreenResources(res);
}

// The watchdog: waits on its end of the socket. A byte means the parent restored (or
// never switched); end of file means the parent is gone, and the mode comes back here.
// It ignores the terminal's signals, which reach the whole process group on ^C or
// hang-up, so that it outlives the parent it guards.
[[noreturn]] void RunWatchdog(int fd, const CDisplayMode::Saved& s) {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  for (int sig : kIgnoredByWatchdog) ::sigaction(sig, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::prctl(PR_SET_NAME, "tv-display-wd", 0, 0, 0);
  // Only the socket is kept: a copy of the parent's descriptors (its X connection,
  // locks, pipes) would outlive the parent and keep them open.
  if (fd != 3) {
    ::dup2(fd, 3);
    fd = 3;
  }
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int i = 0; i < 3; ++i) ::dup2(null, i);
  }
  ::close_range(4, ~0u, 0);
  char c;
  ssize_t n;
  do {
    n = ::read(fd, &c, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) ::_exit(0);
  // The parent thread that forked is the only one that uses Xlib, so no Xlib lock was
  // held at the fork; glibc's malloc is safe after fork.
  Display* d = XOpenDisplay(s.display);
  if (!d) ::_exit(1);
  XSetErrorHandler(CountXError);
  RestoreSaved(d, s);
  XCloseDisplay(d);
  ::_exit(0);
}

std::string DisplayName() {
  const char* env = std::getenv("DISPLAY");
  return env ? env : "";
}

}  // namespace

const char* DisplayModeResultName(DisplayModeResult result) {
  switch (result) {
    case DisplayModeResult::Switched: return "Switched";
    case DisplayModeResult::AlreadyThere: return "AlreadyThere";
    case DisplayModeResult::Disabled: return "Disabled";
    case DisplayModeResult::NotX11: return "NotX11";
    case DisplayModeResult::NoXRandR: return "NoXRandR";
    case DisplayModeResult::NoOutput: return "NoOutput";
    case DisplayModeResult::NoSuchMode: return "NoSuchMode";
    case DisplayModeResult::Failed: return "Failed";
  }
  return "?";
}

bool DisplayModeChangeAllowed() {
  RegKey key;
  uint32_t v = 1;
  if (key.Open(RegHive::CurrentUser, DISPLAY_MODE_KEY) != REG_ERROR_SUCCESS) return true;
  if (key.QueryDword(DISPLAY_MODE_VALUE, &v) != REG_ERROR_SUCCESS) return true;
  return v != 0;
}

bool DisplayOffersMode(int width, int height) {
  const std::string name = DisplayName();
  if (name.empty()) return false;
  Display* d = XOpenDisplay(name.c_str());
  if (!d) return false;
  bool offered = false;
  int event, error, major = 0, minor = 0;
  if (XRRQueryExtension(d, &event, &error) && XRRQueryVersion(d, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 2))) {
    CXErrorTrap trap;
    const Window root = DefaultRootWindow(d);
    if (XRRScreenResources* res = XRRGetScreenResources(d, root)) {
      auto usable = [&](RROutput id) -> XRROutputInfo* {
        XRROutputInfo* o = XRRGetOutputInfo(d, res, id);
        if (o && o->connection == RR_Connected && o->crtc != None) return o;
        if (o) XRRFreeOutputInfo(o);
        return nullptr;
      };
      XRROutputInfo* out = nullptr;
      if (RROutput primary = XRRGetOutputPrimary(d, root)) out = usable(primary);
      for (int i = 0; !out && i < res->noutput; ++i) out = usable(res->outputs[i]);
      for (int i = 0; out && !offered && i < out->nmode; ++i) {
        const XRRModeInfo* m = FindModeInfo(res, out->modes[i]);
        offered = m && m->width == unsigned(width) && m->height == unsigned(height);
      }
      if (out) XRRFreeOutputInfo(out);
      XRRFreeScreenResources(res);
    }
  }
  XCloseDisplay(d);
  return offered;
}

CDisplayMode::CDisplayMode() = default;

CDisplayMode::~CDisplayMode() { Restore(); }

DisplayModeResult CDisplayMode::SwitchTo(int width, int height, const QWidget* window) {
  if (m_saved) return DisplayModeResult::Switched;
  if (!DisplayModeChangeAllowed()) return DisplayModeResult::Disabled;
  if (qGuiApp && QGuiApplication::platformName() != QLatin1String("xcb")) return DisplayModeResult::NotX11;
  const std::string name = DisplayName();
  if (name.empty() || name.size() >= sizeof(Saved::display)) return DisplayModeResult::NotX11;
  // The output Qt puts the window on carries the RandR output's name.
  std::string wanted;
  if (window && window->screen()) wanted = window->screen()->name().toStdString();

  Display* d = XOpenDisplay(name.c_str());
  if (!d) return DisplayModeResult::NotX11;
  int event, error, major = 0, minor = 0;
  if (!XRRQueryExtension(d, &event, &error) || !XRRQueryVersion(d, &major, &minor) ||
      major < 1 || (major == 1 && minor < 2)) {
    XCloseDisplay(d);
    return DisplayModeResult::NoXRandR;
  }
  const Window root = DefaultRootWindow(d);
  DisplayModeResult result = DisplayModeResult::NoOutput;
  auto saved = std::make_unique<Saved>();
  std::strcpy(saved->display, name.c_str());
  RRMode target = None;
  int newW = 0, newH = 0;

  XRRScreenResources* res = XRRGetScreenResources(d, root);
  XRROutputInfo* out = nullptr;
  XRRCrtcInfo* crtc = nullptr;
  if (res) {
    // The window's output, else the primary one, else the first connected with a CRTC.
    auto usable = [&](RROutput id, bool byName) -> XRROutputInfo* {
      XRROutputInfo* o = XRRGetOutputInfo(d, res, id);
      if (o && o->connection == RR_Connected && o->crtc != None &&
          (!byName || wanted == std::string(o->name, size_t(o->nameLen))))
        return o;
      if (o) XRRFreeOutputInfo(o);
      return nullptr;
    };
    for (int i = 0; !out && !wanted.empty() && i < res->noutput; ++i) out = usable(res->outputs[i], true);
    if (!out) {
      if (RROutput primary = XRRGetOutputPrimary(d, root)) out = usable(primary, false);
    }
    for (int i = 0; !out && i < res->noutput; ++i) out = usable(res->outputs[i], false);
    if (out) crtc = XRRGetCrtcInfo(d, res, out->crtc);
  }
  if (crtc && crtc->mode != None) {
    const XRRModeInfo* current = FindModeInfo(res, crtc->mode);
    const double currentRate = current ? RefreshOf(*current) : 0;
    if (current && current->width == unsigned(width) && current->height == unsigned(height)) {
      result = DisplayModeResult::AlreadyThere;
    } else {
      // Exactly the asked size; the current refresh rate when one has it, else the highest.
      const XRRModeInfo* best = nullptr;
      for (int i = 0; i < out->nmode; ++i) {
        const XRRModeInfo* m = FindModeInfo(res, out->modes[i]);
        if (!m || m->width != unsigned(width) || m->height != unsigned(height)) continue;
        auto rank = [&](const XRRModeInfo* x) {
          const bool same = currentRate > 0 && std::fabs(RefreshOf(*x) - currentRate) < 0.5;
          return std::make_pair(same ? 1 : 0, same ? -std::fabs(RefreshOf(*x) - currentRate) : RefreshOf(*x));
        };
        if (!best || rank(m) > rank(best)) best = m;
      }
      result = DisplayModeResult::NoSuchMode;
      if (best) {
        target = best->id;
        saved->crtc = out->crtc;
        saved->savedMode = crtc->mode;
        saved->switchedMode = target;
        saved->x = crtc->x;
        saved->y = crtc->y;
        saved->rotation = crtc->rotation;
        saved->nOutputs = std::min(crtc->noutput, 16);
        std::copy(crtc->outputs, crtc->outputs + saved->nOutputs, saved->outputs);
        RootSize(d, &saved->screenWidth, &saved->screenHeight);
        saved->screenMmWidth = DisplayWidthMM(d, DefaultScreen(d));
        saved->screenMmHeight = DisplayHeightMM(d, DefaultScreen(d));
        int w, h;
        ExtentOf(*best, crtc->rotation, &w, &h);
        BoundingSize(d, res, out->crtc, crtc->x, crtc->y, w, h, &newW, &newH);
        int minW, minH, maxW, maxH;
        if (!XRRGetScreenSizeRange(d, root, &minW, &minH, &maxW, &maxH) || newW > maxW || newH > maxH) {
          result = DisplayModeResult::Failed;
          target = None;
        }
        newW = std::max(newW, minW);
        newH = std::max(newH, minH);
      }
    }
  }
  if (crtc) XRRFreeCrtcInfo(crtc);
  if (out) XRRFreeOutputInfo(out);
  if (res) XRRFreeScreenResources(res);

  if (target != None) {
    // The watchdog comes first, so that no moment passes with the mode changed and
    // nobody left to put it back. Without one the switch still goes ahead: the normal
    // end restores.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      XFlush(d);
      // The terminal's signals stay blocked until the child ignores them, so that a ^C
      // just after the fork cannot end it before it has taken over.
      sigset_t block, old;
      sigemptyset(&block);
      for (int sig : kIgnoredByWatchdog) sigaddset(&block, sig);
      ::pthread_sigmask(SIG_BLOCK, &block, &old);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(fds[0]);
        RunWatchdog(fds[1], *saved);
      }
      ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
      ::close(fds[1]);
      if (pid > 0) {
        m_watchdog = pid;
        m_watchdogFd = fds[0];
      } else {
        ::close(fds[0]);
      }
    }
    const int mmW = MmFor(newW, saved->screenWidth, saved->screenMmWidth);
    const int mmH = MmFor(newH, saved->screenHeight, saved->screenMmHeight);
    if (ApplyCrtc(d, saved->crtc, target, saved->x, saved->y, saved->rotation, saved->outputs,
                  saved->nOutputs, newW, newH, mmW, mmH)) {
      m_saved = std::move(saved);
      result = DisplayModeResult::Switched;
    } else {
      EndWatchdog();
      result = DisplayModeResult::Failed;
    }
  }
  XCloseDisplay(d);
  return result;
}

void CDisplayMode::Restore() {
  if (m_saved) {
    if (Display* d = XOpenDisplay(m_saved->display)) {
      {
        CXErrorTrap trap;
        RestoreSaved(d, *m_saved);
      }
      XCloseDisplay(d);
    }
    m_saved.reset();
  }
  EndWatchdog();
}

void CDisplayMode::EndWatchdog() {
  if (m_watchdogFd >= 0) {
    const char done = 'R';
    ::send(m_watchdogFd, &done, 1, MSG_NOSIGNAL);
    ::close(m_watchdogFd);
    m_watchdogFd = -1;
  }
  if (m_watchdog > 0) {
    while (::waitpid(m_watchdog, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_watchdog = -1;
  }
}

}  // namespace tv
