// playback_bench [SECONDS] [--rounds N] [--disc DISC] [--gl]: what the film player costs
// and shows.
//
// It makes a SECONDS-long (default 60) 352 x 240 Video CD film with a caption every few
// seconds, and plays it whole in a window, each case in a child process of its own: the
// film screen's film area (640 x 480) with the caption line under it, and the film alone
// at full-screen sizes, 1024 x 768 and 1280 x 1024, with the software renderer. Each case
// is paired with the mpv program alone (no config, null video and audio output) on the
// same film, and both are timed the same way: the CPU of the whole process, from wait4;
// with --rounds N each case runs N times and the ratio is the median (a busy machine
// moves mpv's own figure by a tenth from run to run).
// It reports frames presented (painted into the window and flushed) against the frames
// of the film, how far from their display times they came, and the CPU against mpv's,
// each with its target.
//
// The caption line follows the film as the film screen does: the playback controller on
// the main window's timer table (TIMER_PLAYBACK, 300 ms), and on each Sync that reports
// a caption the lag is the film's position less the caption's start. With --disc DISC (a
// disc made by tools/demo/make-demo-disc.sh) the demo film is played once more, whole,
// with its own caption file, in the film screen's area. --gl adds the 1024 x 768 case
// through OpenGL (only worth it with graphics hardware: Mesa on the processor is slow).
//
// A window needs an X server: without DISPLAY the benchmark starts its own Xvfb
// (1280 x 1024 x 24) and the children run on the xcb platform.
#include "base/encoding.h"
#include "captions/caption_data.h"
#include "captions/caption_file.h"
#include "platform/timers.h"
#include "playback/mpv_media_player.h"
#include "playback/playback_controller.h"
#include "playback/timer_owner.h"
#include "test_support.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }
double CpuOf(const rusage& r) { return Seconds(r.ru_utime) + Seconds(r.ru_stime); }

// Runs argv to its end; the CPU of the whole process, or -1 when it failed.
double RunTimed(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage r{};
  if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return CpuOf(r);
}

double MpvCpu(const std::string& film) {
  return RunTimed({"mpv", "--no-config", "--really-quiet", "--vo=null", "--ao=null", film});
}

// --- the child: one film played whole in a window --------------------------------------

// The film screen in small: the film area, the caption line under it, and the tick.
class CFilmWindow : public QWidget, public CMediaPlayerEvents {
 public:
  CFilmWindow(const PlaybackSettings& settings, int w, int h, bool captionLine)
      : m_timers(this), m_owner(m_timers) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_player = new CMpvMediaPlayer(settings, this);
    m_player->setFixedSize(w, h);
    layout->addWidget(m_player);
    if (captionLine) {
      m_caption = new QLabel(this);
      m_caption->setFixedSize(w, 64);
      m_caption->setAlignment(Qt::AlignCenter);
      layout->addWidget(m_caption);
    }
    m_player->SetEventSink(this);
  }

  bool Play(const std::string& film, const std::string& captionFile) {
    if (!captionFile.empty()) {
      m_captions.Load(captionFile);
      if (m_captions.GetCaptionCount() == 0) return false;
    }
    m_controller.Attach(&m_owner, m_player, &m_captions);
    m_player->SetFileName(film);
    if (m_player->GetDuration() <= 0) return false;
    m_controller.Play();
    return true;
  }

  CMpvMediaPlayer* m_player = nullptr;
  QLabel* m_caption = nullptr;
  bool m_bEnded = false;
  std::vector<double> m_lagsMs;  // per caption shown while playing

 protected:
  void timerEvent(QTimerEvent* event) override {
    if (m_timers.IdOf(event) != TIMER_PLAYBACK) return;
    if (m_controller.Sync() != SYNC_ENTERED) return;
    const int32_t i = m_controller.GetCurrent();
    m_lagsMs.push_back((m_controller.GetPosition() - m_captions.GetCaption(i).Start) * 1000.0);
    if (m_caption)
      m_caption->setText(QString::fromStdString(tv::Cp949ToUtf8(m_captions.GetCaptionText(i, 0) + "\r\n" +
                                                                 m_captions.GetCaptionText(i, 1))));
  }

 private:
  void OnPlayerDblClick(int16_t, int16_t, int32_t, int32_t) override {}
  void OnPlayerMouseMove(int16_t, int16_t, int32_t, int32_t) override {}
  void OnPlayerEndOfStream(int32_t) override {
    m_controller.Reset();
    m_bEnded = true;
    // mpv says the film ended as it hands over the last frame, which is shown on time
    // after that.
    QTimer::singleShot(300, qApp, &QCoreApplication::quit);
  }
  void OnPlayerPlayStateChange(int32_t, int32_t) override {}

  tv::CTimerTable m_timers;
  CTimerTableOwner m_owner;
  tv::CCaptionData m_captions;
  CPlaybackController m_controller;
};

// playback_bench --play FILM W H software|opengl CAPTIONS|- RESULT
int PlayChild(int argc, char** argv) {
  if (argc != 8) return 2;
  const std::string film = argv[2], captions = std::string(argv[6]) == "-" ? "" : argv[6];
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  PlaybackSettings settings;
  settings.audio = AudioOutput::Null;
  settings.renderer = std::string(argv[5]) == "opengl" ? RendererChoice::OpenGl : RendererChoice::Software;
  int qargc = 1;
  QApplication app(qargc, argv);
  CFilmWindow window(settings, w, h, !captions.empty());
  window.show();
  // The player's window is on the screen long before a film plays (and the GL view
  // gets its context only then).
  QElapsedTimer clock;
  clock.start();
  const auto ready = [&] {
    return window.windowHandle() && window.windowHandle()->isExposed() &&
           (settings.renderer != RendererChoice::OpenGl || window.m_player->UsesOpenGL());
  };
  while (!ready() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  clock.restart();
  while (clock.elapsed() < 300) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  if (!window.Play(film, captions)) return 3;
  // The window's own event loop, as the player runs, until the film ends.
  QTimer::singleShot(static_cast<int>((window.m_player->GetDuration() + 30) * 1000), &app, &QCoreApplication::quit);
  app.exec();
  if (!window.m_bEnded) return 4;
  const CMpvMediaPlayer& p = *window.m_player;
  std::ofstream out(argv[7]);
  out << p.FramesPresented() << ' ' << p.FramesDropped() << ' ' << p.MeanPresentErrorMs() << ' ' << p.MaxPresentErrorMs()
      << ' ' << (p.UsesOpenGL() ? 1 : 0) << ' ' << window.m_lagsMs.size();
  for (double lag : window.m_lagsMs) out << ' ' << lag;
  out << '\n';
  return out ? 0 : 5;
}

// --- the parent ----------------------------------------------------------------------------

struct ChildResult {
  double cpu = -1;
  int64_t presented = 0, dropped = 0;
  double errorMean = 0, errorMax = 0;
  bool gl = false;
  std::vector<double> lags;
};

ChildResult RunChild(const std::string& self, const std::string& dir, const std::string& film, int w, int h,
                     const char* renderer, const std::string& captions) {
  ChildResult r;
  const std::string result = dir + "/result.txt";
  std::filesystem::remove(result);
  r.cpu = RunTimed({self, "--play", film, std::to_string(w), std::to_string(h), renderer,
                    captions.empty() ? "-" : captions, result});
  std::ifstream in(result);
  size_t count = 0;
  int gl = 0;
  if (!(in >> r.presented >> r.dropped >> r.errorMean >> r.errorMax >> gl >> count)) r.cpu = -1;
  r.gl = gl != 0;
  for (size_t i = 0; i < count; ++i) {
    double lag = 0;
    if (in >> lag) r.lags.push_back(lag);
  }
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

// One case, played `rounds` times, each round the player and then the mpv program:
// prints the figures against the targets (the CPU ratio as the median of the rounds');
// false when a target is missed or a run failed.
bool Case(const char* name, const std::string& self, const std::string& dir, const std::string& film, int64_t frames,
          int w, int h, const char* renderer, const std::string& captions, double cpuTarget, int rounds) {
  std::printf("\n%s: %d x %d, %s renderer%s\n", name, w, h, renderer, captions.empty() ? "" : ", caption line");
  bool ok = true;
  std::vector<double> ratios, lags;
  for (int round = 1; round <= rounds; ++round) {
    const ChildResult r = RunChild(self, dir, film, w, h, renderer, captions);
    const double mpv = MpvCpu(film);
    if (r.cpu < 0 || mpv <= 0) {
      std::printf("  FAILED: %s\n", r.cpu < 0 ? "the player did not play the film through" : "the mpv program failed");
      return false;
    }
    const double shown = frames > 0 ? 100.0 * r.presented / frames : 0;
    ok = ok && shown >= 99.0;
    ratios.push_back(r.cpu / mpv);
    lags.insert(lags.end(), r.lags.begin(), r.lags.end());
    std::printf("  round %d: frames presented %lld of the film's %lld (%.2f %%; target >= 99 %%: %s), dropped %lld;"
                " off their display times by %.1f ms on average, %.1f ms at worst%s\n",
                round, static_cast<long long>(r.presented), static_cast<long long>(frames), shown,
                Verdict(shown >= 99.0), static_cast<long long>(r.dropped), r.errorMean, r.errorMax,
                r.gl == (std::string(renderer) == "opengl") ? "" : " (NOT the renderer asked for)");
    std::printf("           CPU of the whole process: player %.2f s, mpv --vo=null --ao=null %.2f s, ratio %.2f\n", r.cpu,
                mpv, r.cpu / mpv);
  }
  const double ratio = Median(ratios);
  std::printf("  CPU ratio, median of %d: %.2f", rounds, ratio);
  if (cpuTarget > 0) {
    std::printf(" (target <= %.2f: %s)", cpuTarget, Verdict(ratio <= cpuTarget));
    ok = ok && ratio <= cpuTarget;
  }
  std::printf("\n");
  if (!captions.empty()) {
    const double worst = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
    std::printf("  caption shown after its start by (film time at the tick that showed it), %zu captions: median %.0f ms,"
                " worst %.0f ms (target <= 300 ms: %s)\n",
                lags.size(), Median(lags), worst, Verdict(!lags.empty() && worst <= 300.0));
    ok = ok && !lags.empty() && worst <= 300.0;
  }
  return ok;
}

class CNoTimers : public CTimerOwner {
 public:
  void SetTimer(int, int) override {}
  void KillTimer(int) override {}
};

// A player that is only a position, so that the figures are the controller's own.
class CPositionOnly : public CMediaPlayer {
 public:
  double GetCurrentPosition() const override { return m_dPosition; }
  void SetCurrentPosition(double t) override { m_dPosition = t; }
  double GetDuration() const override { return 1e9; }
  void SetFileName(const std::string&) override {}
  int32_t GetPlayState() const override { return PLAYSTATE_PLAYING; }
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void SetBoolProperty(int, bool) override {}
  void SetIntProperty(int, int32_t) override {}
  void SetEventSink(CMediaPlayerEvents*) override {}
  double m_dPosition = 0.0;
};

template <typename F>
double NanosPerCall(int calls, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f(i);
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / calls;
}

void SyncCost(const std::string& dir) {
  constexpr int COUNT = 10001;
  tv::CaptionFileContent content;
  for (int i = 0; i < COUNT; ++i)
    content.Captions.push_back({-1, i * 2.0 + 1.0, i * 2.0 + 2.5, {"Line", "Line"}});
  const std::string path = dir + "/bench.c42";
  if (!tv::WriteCaptionFile(path, content)) return;
  tv::CCaptionData captions;
  captions.Load(path);
  CPositionOnly player;
  CNoTimers timers;
  CPlaybackController controller;
  controller.Attach(&timers, &player, &captions);

  player.m_dPosition = 101.0;
  controller.Sync();
  int sink = 0;
  const double inside = NanosPerCall(5000000, [&](int i) {
    player.m_dPosition = 101.0 + (i & 1) * 0.3;  // ticks inside caption 50
    sink += controller.Sync();
  });
  const double first = 1.5, last = (COUNT - 1) * 2.0 + 1.5;
  const double jump = NanosPerCall(2000, [&](int i) {
    player.m_dPosition = (i & 1) ? first : last;  // across 10,000 captions each time
    sink += controller.Sync();
  });
  std::printf("\nSync inside one caption: %.1f ns\n", inside);
  std::printf("Sync after a jump across %d captions: %.1f us\n", COUNT - 1, jump / 1000.0);
  if (sink == 42) std::printf(" ");
}

// Captions of the bench film: 1.8 s lines every 2.5 s from 1.0 s, at times that fall
// anywhere between two ticks.
bool WriteBenchCaptions(const std::string& path, double seconds) {
  tv::CaptionFileContent content;
  content.Title = "Bench film";
  for (double t = 1.0; t + 1.8 < seconds; t += 2.5)
    content.Captions.push_back({-1, t, t + 1.8, {"A line of the film, as long as most are.", "\xB4\xEB\xBB\xE7"}});
  return tv::WriteCaptionFile(path, content);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--play") return PlayChild(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
  double seconds = 60.0;
  std::string disc;
  bool gl = false;
  int rounds = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--disc" && i + 1 < argc)
      disc = argv[++i];
    else if (a == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--gl")
      gl = true;
    else
      seconds = std::atof(argv[i]);
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe");

  CXvfb xvfb;
  if (!std::getenv("DISPLAY")) {
    if (!xvfb.Start("1280x1024x24")) {
      std::fprintf(stderr, "%s\n", xvfb.Error().c_str());
      return 1;
    }
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  char tmpl[] = "/tmp/tv-playback-bench-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) return 1;
  const std::string dir = made;
  const std::string mpg = dir + "/film.mpg", dat = dir + "/MUSIC01.DAT", captions = dir + "/capt01.c42";
  const std::string encode =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=352x240:rate=30000/1001 "
      "-f lavfi -i sine=frequency=440:sample_rate=44100 -t " + std::to_string(seconds) +
      " -target ntsc-vcd '" + mpg + "' && '" TALVENOR_VCD_TOOL "' '" + mpg + "' '" + dat + "'";
  if (std::system(encode.c_str()) != 0 || !WriteBenchCaptions(captions, seconds)) {
    std::fprintf(stderr, "could not make the film\n");
    return 1;
  }
  const int64_t frames = CountFrames(mpg);
  std::printf("film: %.0f s of 352 x 240 MPEG-1 with MPEG audio, Video CD track file, %lld frames; X display %s\n",
              seconds, static_cast<long long>(frames), std::getenv("DISPLAY"));
  bool ok = true;
  ok &= Case("film screen", self, dir, dat, frames, 640, 480, "software", captions, 1.3, rounds);
  ok &= Case("full screen", self, dir, dat, frames, 1024, 768, "software", "", 2.0, rounds);
  ok &= Case("full screen", self, dir, dat, frames, 1280, 1024, "software", "", 0, rounds);
  if (gl) ok &= Case("full screen", self, dir, dat, frames, 1024, 768, "opengl", "", 0, 1);
  if (!disc.empty()) {
    const std::string film = disc + "/MPEGAV/MUSIC01.dat", file = disc + "/Ext/capt01.c42";
    ok &= Case("demo film, film screen", self, dir, film, CountFrames(film), 640, 480, "software", file, 0, 1);
  }
  SyncCost(dir);
  std::filesystem::remove_all(dir);
  std::printf("\n%s\n", ok ? "all targets met" : "some target NOT MET (see above)");
  return ok ? 0 : 1;
}
