// The display mode on a private Xvfb. Xvfb offers only its screen size as a mode, so
// each test adds the modes it needs to the output "screen" through its own X connection
// (user modes live as long as the connection that made them) and reads the outcome
// back through that connection. The player's side runs in this process, or, where the
// process has to die, in a copy of this program started with --switch.
#include "platform/display_mode.h"
#include "platform/registry.h"
#include "qt_wait.h"
#include "temp_dir.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

// Runs the display mode switch against a private X server and reads the result back from the
// server, so the player's own view of the display is not relied on. CModes adds the modes a test
// needs and puts the display at a start mode; the test then lets tv::CDisplayMode switch to 1024 x
// 768 and compares State snapshots taken before, during and after. Cases where the player is
// killed run in a child process, whose printed line carries the result and the watchdog's pid.
// main sets up the registry folder, the server and the QApplication in that order, and both
// processes find the first two through the environment.
extern char** environ;

namespace {

std::string g_self;
std::string g_error;  // why there is no X server
// Stays above zero when Xvfb started but reported no display, so main still ends it.
pid_t g_xvfb = -1;
bool g_haveX = false;
TempDir* g_registry = nullptr;

// Xvfb picks a free display number itself and writes it, with a newline, to the inherited pipe
// end. With "99\n" the loop collects "99" and DISPLAY becomes ":99". On failure g_error holds the
// reason, which the fixture shows when it skips a test.
bool StartXvfb() {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp", "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child needs only the write end. This process closes its own copy of that end after the
  // spawn, so an Xvfb that dies early gives end of file at once instead of a full wait.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const bool spawned =
      posix_spawnp(&g_xvfb, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The ten seconds apply to each byte, not to the whole number. A timeout, end of file or newline
  // ends the loop; with no digits read the start counts as failed.
  while (spawned && ::poll(&p, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  // After a failed spawn the pid is unspecified, so it is set back to the value that main takes as
  // "nothing to stop".
  if (!spawned) g_xvfb = -1;
  if (number.empty()) {
    g_error = spawned ? "Xvfb did not report a display" : "Xvfb could not be started (package xvfb)";
    return false;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

struct ModeSpec {
  int width, height, refresh;  // refresh 0: Xvfb's own screen-size mode
};

// One snapshot of the display. Root window and output are kept apart so that a switch which
// resized only one of them is not taken for a complete one.
struct State {
  int screenW = 0, screenH = 0;  // the root window
  int crtcW = 0, crtcH = 0;      // what the output shows
  int refresh = 0;
  bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s) {
  return os << "screen " << s.screenW << "x" << s.screenH << ", output " << s.crtcW << "x"
            << s.crtcH << "@" << s.refresh;
}

// The test's own X connection: adds modes to the output, sets the start mode, reads the
// state, and puts Xvfb back to its 1280 x 1024 at the end.
class CModes {
 public:
  // Leaves m_d null when the display cannot be opened, so a test has to check Ok() before it uses
  // the other methods.
  explicit CModes(const std::vector<ModeSpec>& modes) {
    m_d = XOpenDisplay(nullptr);
    if (!m_d) return;
    m_root = DefaultRootWindow(m_d);
    XRRScreenResources* res = XRRGetScreenResources(m_d, m_root);
    m_output = res->outputs[0];
    m_crtc = res->crtcs[0];
    // Read before the loop below adds modes, so the first entry is taken as the server's own
    // screen-size mode, which Start and the destructor go back to.
    m_builtin = res->modes[0].id;
    XRRFreeScreenResources(res);
    for (const auto& m : modes) {
      if (m.refresh == 0) continue;
      XRRModeInfo info{};
      info.width = unsigned(m.width);
      info.height = unsigned(m.height);
      info.hSyncStart = info.width + 24;
      info.hSyncEnd = info.width + 160;
      info.hTotal = info.width + 320;
      info.vSyncStart = info.height + 3;
      info.vSyncEnd = info.height + 9;
      info.vTotal = info.height + 38;
      // The rate is not stored in a mode; it follows from the dot clock and the totals. For 1024 x
      // 768 at 60 the totals are 1344 and 806, so the clock is 1344 * 806 * 60 = 64995840, and
      // Now() divides it back to 60.
      info.dotClock = (unsigned long)info.hTotal * info.vTotal * unsigned(m.refresh);
      std::string name = std::to_string(m.width) + "x" + std::to_string(m.height) + "_" +
                         std::to_string(m.refresh);
      info.name = name.data();
      info.nameLength = unsigned(name.size());
      RRMode id = XRRCreateMode(m_d, m_root, &info);
      XRRAddOutputMode(m_d, m_output, id);
      m_made.push_back({m, id});
    }
    // XRRAddOutputMode has no reply, so without this wait the player's separate connection could
    // ask for the modes before the server has added them.
    XSync(m_d, False);
  }
  ~CModes() {
    if (!m_d) return;
    // The output has to leave an added mode before that mode can be removed, and each mode has to
    // be detached from the output before it can be destroyed.
    Set(m_builtin, 1280, 1024);
    for (const auto& m : m_made) {
      XRRDeleteOutputMode(m_d, m_output, m.second);
      XRRDestroyMode(m_d, m.second);
    }
    XCloseDisplay(m_d);
  }
  bool Ok() const { return m_d != nullptr; }

  // Starts the output at one of the modes (refresh 0: Xvfb's own).
  void Start(const ModeSpec& m) {
    // A refresh of 0 matches nothing in m_made, because the constructor skips such entries, so the
    // server's own mode stays chosen.
    RRMode id = m_builtin;
    for (const auto& made : m_made)
      if (made.first.width == m.width && made.first.height == m.height && made.first.refresh == m.refresh)
        id = made.second;
    Set(id, m.width, m.height);
  }

  // Asks the server afresh on each call and keeps nothing, so it also sees changes made by the
  // player's connection or by a watchdog.
  State Now() {
    State s;
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    XGetGeometry(m_d, m_root, &root, &x, &y, &w, &h, &border, &depth);
    s.screenW = int(w);
    s.screenH = int(h);
    XRRScreenResources* res = XRRGetScreenResources(m_d, m_root);
    XRRCrtcInfo* c = XRRGetCrtcInfo(m_d, res, m_crtc);
    s.crtcW = int(c->width);
    s.crtcH = int(c->height);
    for (int i = 0; i < res->nmode; ++i) {
      const XRRModeInfo& m = res->modes[i];
      // A mode without timings, such as Xvfb's own, leaves refresh at 0, and the check also avoids
      // a division by zero. Adding 0.5 rounds to the nearest whole rate.
      if (m.id == c->mode && m.hTotal && m.vTotal)
        s.refresh = int(double(m.dotClock) / (double(m.hTotal) * m.vTotal) + 0.5);
    }
    XRRFreeCrtcInfo(c);
    XRRFreeScreenResources(res);
    return s;
  }

 private:
  // The output is switched off first, since the screen cannot be made smaller than an active
  // CRTC's area, and switched on again only once the new size is in place.
  void Set(RRMode id, int w, int h) {
    XRRScreenResources* res = XRRGetScreenResources(m_d, m_root);
    // The grab keeps other clients' requests from being handled between the three steps, while the
    // output is off.
    XGrabServer(m_d);
    XRRSetCrtcConfig(m_d, res, m_crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    // The size in millimetres is worked out for 96 dpi, as 25.4 / 96 equals 254 / 960: a width of
    // 1024 gives 270 and a height of 768 gives 203, both rounded down.
    XRRSetScreenSize(m_d, m_root, w, h, w * 254 / 960, h * 254 / 960);
    XRRSetCrtcConfig(m_d, res, m_crtc, CurrentTime, 0, 0, id, RR_Rotate_0, &m_output, 1);
    XUngrabServer(m_d);
    XSync(m_d, False);
    XRRFreeScreenResources(res);
  }

  Display* m_d = nullptr;
  Window m_root = 0;
  RROutput m_output = 0;
  RRCrtc m_crtc = 0;
  RRMode m_builtin = 0;
  std::vector<std::pair<ModeSpec, RRMode>> m_made;
};

const State kXvfb{1280, 1024, 1280, 1024, 0};
const State k1024{1024, 768, 1024, 768, 60};

// A negative value removes the entry, which is the "missing" case. The ASSERT macros here return
// only from this function; the calling test goes on, though it is marked as failed.
void SetChangeValue(int v) {
  tv::RegKey key;
  ASSERT_EQ(key.Create(tv::RegHive::CurrentUser, tv::DISPLAY_MODE_KEY), tv::REG_ERROR_SUCCESS);
  if (v < 0)
    key.DeleteValue(tv::DISPLAY_MODE_VALUE);
  else
    ASSERT_EQ(key.SetDword(tv::DISPLAY_MODE_VALUE, uint32_t(v)), tv::REG_ERROR_SUCCESS);
}

// A process that has ended but has not been waited for still accepts signal 0, so true means that
// it was reaped too.
bool Exited(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Polls every 10 ms and checks once more at the end, so 3000 ms means up to 300 sleeps and 301
// checks. Time spent inside done() comes on top of that.
template <typename F>
bool WaitUntil(F done, int ms) {
  for (int i = 0; i < ms / 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

QSize ScreenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

// Without an X server each test is skipped with the reason from g_error. The registry folder is
// shared by the whole run, so the value an earlier test may have set is removed first.
class DisplayMode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_haveX) GTEST_SKIP() << g_error;
    SetChangeValue(-1);
  }
};

// ---- the switch and its restore, in this process

struct SwitchCase {
  const char* name;
  std::vector<ModeSpec> modes;
  ModeSpec start;
  bool withWindow;
  int expectedRefresh;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class DisplayModeSwitch : public DisplayMode, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(DisplayModeSwitch, ShowsTheSizeUntilRestoreBringsTheStartBack) {
  const SwitchCase& c = GetParam();
  // Declared before the CDisplayMode, so destroyed after it: when an assertion leaves the test
  // early, the player's side restores while the added modes still exist.
  CModes modes(c.modes);
  ASSERT_TRUE(modes.Ok());
  modes.Start(c.start);
  const State before = modes.Now();
  // Makes sure the start mode really took effect; otherwise the comparison with the state after
  // Restore would prove little.
  ASSERT_EQ(before.crtcW, c.start.width);
  QWidget window;
  tv::CDisplayMode mode;
  ASSERT_EQ(mode.SwitchTo(1024, 768, c.withWindow ? &window : nullptr), tv::DisplayModeResult::Switched);
  EXPECT_TRUE(mode.IsChanged());
  EXPECT_EQ(modes.Now(), (State{1024, 768, 1024, 768, c.expectedRefresh}));
  // The window's side sees it too, once Qt has had RandR's notification.
  EXPECT_TRUE(tv_test::WaitFor([] { return ScreenSize() == QSize(1024, 768); }, 2000)) << ScreenSize().width();
  // Kept in a variable because the test still needs the pid after Restore, to check that the
  // process is gone.
  const pid_t watchdog = mode.WatchdogPid();
  ASSERT_GT(watchdog, 0);
  EXPECT_FALSE(Exited(watchdog));
  // Asked again while switched: nothing more happens.
  EXPECT_EQ(mode.SwitchTo(1024, 768), tv::DisplayModeResult::Switched);
  EXPECT_EQ(mode.WatchdogPid(), watchdog);

  mode.Restore();
  EXPECT_FALSE(mode.IsChanged());
  EXPECT_EQ(modes.Now(), before);
  EXPECT_TRUE(tv_test::WaitFor([&] { return ScreenSize() == QSize(before.screenW, before.screenH); }, 2000));
  EXPECT_TRUE(Exited(watchdog));  // told and reaped, not left behind
  mode.Restore();                 // a second restore changes nothing
  EXPECT_EQ(modes.Now(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayModeSwitch,
    ::testing::Values(
        // Shrinking the screen from Xvfb's own 1280 x 1024 (which has no refresh rate).
        SwitchCase{"FromLarger", {{1024, 768, 60}}, {1280, 1024, 0}, false, 60},
        SwitchCase{"WindowsOutput", {{1024, 768, 60}}, {1280, 1024, 0}, true, 60},
        // Growing it; the current rate wins among several of the size.
        SwitchCase{"FromSmallerAtItsRate",
                   {{800, 600, 75}, {1024, 768, 60}, {1024, 768, 75}, {1024, 768, 85}},
                   {800, 600, 75}, false, 75},
        // No mode of the current rate: the highest.
        SwitchCase{"HighestRate", {{1024, 768, 60}, {1024, 768, 70}, {1024, 768, 43}}, {1280, 1024, 0},
                   false, 70}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayMode, TheDestructorRestores) {
  CModes modes({{1024, 768, 60}});
  ASSERT_TRUE(modes.Ok());
  {
    tv::CDisplayMode mode;
    ASSERT_EQ(mode.SwitchTo(1024, 768), tv::DisplayModeResult::Switched);
    EXPECT_EQ(modes.Now(), k1024);
  }
  // No Restore was called, so only the end of the inner scope can have brought the start mode
  // back.
  EXPECT_EQ(modes.Now(), kXvfb);
}

// Nothing changes, and no watchdog is left, when the switch does not happen.
struct NoChangeCase {
  const char* name;
  std::vector<ModeSpec> modes;
  ModeSpec start;
  int changeValue;  // "Change Display Mode": -1 missing
  tv::DisplayModeResult expected;
};

void PrintTo(const NoChangeCase& c, std::ostream* os) { *os << c.name; }

class DisplayModeNoChange : public DisplayMode, public ::testing::WithParamInterface<NoChangeCase> {};

TEST_P(DisplayModeNoChange, LeavesTheDisplayAsItWas) {
  const NoChangeCase& c = GetParam();
  CModes modes(c.modes);
  ASSERT_TRUE(modes.Ok());
  modes.Start(c.start);
  SetChangeValue(c.changeValue);
  const State before = modes.Now();
  tv::CDisplayMode mode;
  EXPECT_EQ(mode.SwitchTo(1024, 768), c.expected);
  EXPECT_FALSE(mode.IsChanged());
  EXPECT_EQ(mode.WatchdogPid(), -1);
  // The whole state is compared, so an attempt that touched the display and then gave up would be
  // noticed if it left a different size or rate.
  EXPECT_EQ(modes.Now(), before);
  mode.Restore();
  EXPECT_EQ(modes.Now(), before);
}

// The modes of NoSuchMode match in one dimension at most: 1024 x 600 has the right width and 800 x
// 768 the right height, so a search that compared only one of them would fail here.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayModeNoChange,
    ::testing::Values(
        NoChangeCase{"NoSuchMode", {{800, 600, 60}, {1024, 600, 60}, {800, 768, 60}}, {1280, 1024, 0}, -1,
                     tv::DisplayModeResult::NoSuchMode},
        NoChangeCase{"TurnedOff", {{1024, 768, 60}}, {1280, 1024, 0}, 0, tv::DisplayModeResult::Disabled},
        NoChangeCase{"AlreadyThere", {{1024, 768, 60}}, {1024, 768, 60}, -1,
                     tv::DisplayModeResult::AlreadyThere}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayMode, OnlyTheDwordZeroTurnsTheChangeOff) {
  CModes modes({{1024, 768, 60}});
  ASSERT_TRUE(modes.Ok());
  for (int v : {1, 2}) {
    SetChangeValue(v);
    // Destroyed at the end of each round, which restores the larger mode. Otherwise the second
    // round would find the size already there and not answer Switched.
    tv::CDisplayMode mode;
    EXPECT_EQ(mode.SwitchTo(1024, 768), tv::DisplayModeResult::Switched) << v;
  }
  tv::RegKey key;
  ASSERT_EQ(key.Create(tv::RegHive::CurrentUser, tv::DISPLAY_MODE_KEY), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(tv::DISPLAY_MODE_VALUE, "0"), tv::REG_ERROR_SUCCESS);  // not a DWORD
  EXPECT_TRUE(tv::DisplayModeChangeAllowed());
  SetChangeValue(0);
  EXPECT_FALSE(tv::DisplayModeChangeAllowed());
}

// ---- a player process that ends without restoring

struct Child {
  pid_t pid = -1;
  std::string line;  // what it printed after its switch
};

// Starts this program with --switch in a process group of its own (as a shell job is).
Child StartSwitcher(const std::vector<std::string>& env, bool hold) {
  // Returns once the child has printed its line, so its switch is over by then. A pid of -1 means
  // that it could not be started.
  Child child;
  int fds[2];
  if (::pipe(fds) != 0) return child;
  // env: "NAME=value" sets NAME, "NAME=" removes it.
  auto nameOf = [](const std::string& v) { return v.substr(0, v.find('=')); };
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    bool overridden = false;
    // With {"QT_QPA_PLATFORM=offscreen", "DISPLAY="} both inherited entries are dropped here; the
    // loop after this one adds only the first back, so DISPLAY is missing in the child rather than
    // empty.
    for (const auto& o : env) overridden = overridden || nameOf(o) == nameOf(*e);
    if (!overridden) vars.push_back(*e);
  }
  for (const auto& o : env)
    if (o.back() != '=') vars.push_back(o);
  // Filled only after vars is complete, because a growing vector moves its strings and would leave
  // these pointers dangling.
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  const char* argv[] = {g_self.c_str(), "--switch", hold ? "hold" : "end", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child the leader of a new group whose id is its own pid. A test can then
  // signal -pid without hitting the test program itself.
  posix_spawnattr_setpgroup(&attr, 0);
  if (posix_spawn(&child.pid, g_self.c_str(), &actions, &attr, const_cast<char**>(argv), envp.data()) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  // Reading stops at the newline, since a child told to hold keeps its end of the pipe open and
  // end of file would not come.
  while (child.pid > 0 && ::poll(&p, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    child.line += c;
  }
  ::close(fds[0]);
  return child;
}

// The watchdog is reparented to this process (a subreaper), so its end can be awaited.
bool ReapWithin(pid_t pid, int ms, int* status) {
  // With WNOHANG waitpid returns 0 while the process still runs. status is written only when the
  // process is reaped, and a pid can be reaped only once.
  return WaitUntil([&] { return ::waitpid(pid, status, WNOHANG) == pid; }, ms);
}

struct EndCase {
  const char* name;
  int signal;       // 0: the player returns normally
  bool wholeGroup;  // as the terminal sends ^C and hang-up
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class DisplayModeEnd : public DisplayMode, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DisplayModeEnd, TheModeComesBackWhenThePlayerEnds) {
  const EndCase& c = GetParam();
  CModes modes({{1024, 768, 60}});
  ASSERT_TRUE(modes.Ok());
  Child child = StartSwitcher({"QT_QPA_PLATFORM=xcb"}, c.signal != 0);
  ASSERT_GT(child.pid, 0);
  int status = 0;
  if (c.signal == 0) {
    ASSERT_TRUE(child.line.starts_with("Switched ")) << child.line;
    ASSERT_TRUE(ReapWithin(child.pid, 5000, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Checked without waiting: the child's CDisplayMode was destroyed before the process ended, so
    // the mode must already be back when the child is reaped.
    EXPECT_EQ(modes.Now(), kXvfb);
    return;
  }
  ASSERT_TRUE(child.line.starts_with("Switched ")) << child.line;
  // "Switched " is nine characters long, so from "Switched 4711" this takes 4711.
  const pid_t watchdog = std::stoi(child.line.substr(9));
  ASSERT_GT(watchdog, 0);
  EXPECT_EQ(modes.Now(), k1024);
  ASSERT_EQ(::kill(c.wholeGroup ? -child.pid : child.pid, c.signal), 0);
  ASSERT_TRUE(ReapWithin(child.pid, 5000, &status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
  // Here the mode comes back only after the player's death, at a moment the test cannot know, so
  // the state is polled.
  EXPECT_TRUE(WaitUntil([&] { return modes.Now() == kXvfb; }, 3000)) << modes.Now();
  ASSERT_TRUE(ReapWithin(watchdog, 3000, &status));
  // The watchdog has to end by itself with status 0. Had a signal sent to the whole group killed
  // it, WIFEXITED would be false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayModeEnd,
                         ::testing::Values(EndCase{"NormalEnd", 0, false},
                                           EndCase{"Killed", SIGKILL, false},
                                           EndCase{"Crashed", SIGSEGV, false},
                                           EndCase{"InterruptOfTheJob", SIGINT, true},
                                           EndCase{"TerminateOfTheJob", SIGTERM, true},
                                           EndCase{"HangUpOfTheJob", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an X display the player goes on with the display as it is.
TEST_F(DisplayMode, OtherPlatformsChangeNothing) {
  // The wanted mode is on offer, so a missing mode cannot be the reason that nothing changes.
  CModes modes({{1024, 768, 60}});
  ASSERT_TRUE(modes.Ok());
  for (const auto& env : std::vector<std::vector<std::string>>{
           {"QT_QPA_PLATFORM=offscreen"}, {"QT_QPA_PLATFORM=offscreen", "DISPLAY="}}) {
    Child child = StartSwitcher(env, false);
    ASSERT_GT(child.pid, 0);
    int status = 0;
    ASSERT_TRUE(ReapWithin(child.pid, 5000, &status));
    // The -1 is the watchdog's pid, so none was started. The number of variables in the message
    // tells which of the two environments failed.
    EXPECT_EQ(child.line, "NotX11 -1") << env.size();
    EXPECT_EQ(modes.Now(), kXvfb);
  }
}

// The player's side of the tests above: switch, report, then end or wait to be ended.
int RunSwitcher(bool hold) {
  // The crash case ends this process with SIGSEGV, which should not leave a core file behind.
  rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  int argc = 1;
  char name[] = "display_mode_switcher";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // Declared after the QApplication, so on a normal return its destructor restores the mode while
  // the application object still exists.
  tv::CDisplayMode mode;
  const tv::DisplayModeResult r = mode.SwitchTo(1024, 768);
  std::printf("%s %d\n", tv::DisplayModeResultName(r), int(mode.WatchdogPid()));
  // Standard output is a pipe here and so fully buffered. Without the flush a held process would
  // pause with the line unsent, and the test would time out waiting for it.
  std::fflush(stdout);
  while (hold) ::pause();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_self = "/proc/self/exe";
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminating zero, so the length it returns is used. If it fails, the /proc
  // path set above stays in place.
  if (n > 0) g_self.assign(path, size_t(n));
  // Branches off before any setup: the child uses the display and registry folder passed on in its
  // environment and must not start a server of its own.
  if (argc >= 3 && std::strcmp(argv[1], "--switch") == 0) return RunSwitcher(std::strcmp(argv[2], "hold") == 0);

  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  g_registry = new TempDir;
  ::setenv("TALVENOR_REGISTRY_DIR", g_registry->Path().c_str(), 1);
  g_haveX = StartXvfb();
  if (g_haveX) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int appArgc = 1;
  char appName[] = "platform_display_tests";
  char* appArgv[] = {appName, nullptr};
  auto* app = new QApplication(appArgc, appArgv);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  // Deleted before Xvfb is stopped, so that Qt closes its connection while the server is still
  // running.
  delete app;
  // The check matters beyond tidiness: kill with a pid of -1 would signal every process this user
  // may signal.
  if (g_xvfb > 0) {
    ::kill(g_xvfb, SIGTERM);
    ::waitpid(g_xvfb, nullptr, 0);
  }
  delete g_registry;
  return rc;
}
