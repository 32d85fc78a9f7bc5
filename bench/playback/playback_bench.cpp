// playback_bench [SECONDS]: plays one generated 352 x 240 Video CD film (a track file
// made by talvenor-vcd) for its whole length twice: through CMpvMediaPlayer with the
// software renderer into a shown widget, and with the mpv program alone (no config,
// null video and audio output). Prints the CPU seconds of each and their ratio, then the
// cost of one controller Sync inside a caption and after a jump across 10,000 captions.
// Then the same film in a 1024 x 768 film area, once with the software renderer (Qt
// scales) and once through OpenGL (mpv scales; only where the platform gives GL: run it
// under X, e.g. `xvfb-run -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb ...`).
#include "captions/caption_data.h"
#include "captions/caption_file.h"
#include "playback/mpv_media_player.h"
#include "playback/playback_controller.h"

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QThread>

#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }
double CpuOf(const rusage& r) { return Seconds(r.ru_utime) + Seconds(r.ru_stime); }

double SelfCpu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return CpuOf(r);
}

class CEndWatch : public CMediaPlayerEvents {
 public:
  void OnPlayerDblClick(int16_t, int16_t, int32_t, int32_t) override {}
  void OnPlayerMouseMove(int16_t, int16_t, int32_t, int32_t) override {}
  void OnPlayerEndOfStream(int32_t) override { m_bEnded = true; }
  void OnPlayerPlayStateChange(int32_t, int32_t) override {}
  bool m_bEnded = false;
};

// CPU seconds of playing the film through the player in a shown widget of w x h;
// *usedGl tells which renderer drew.
double OursCpu(const std::string& film, double seconds, RendererChoice renderer, int w, int h, int64_t* frames,
               bool* usedGl) {
  PlaybackSettings settings;
  settings.audio = AudioOutput::Null;
  settings.renderer = renderer;
  CMpvMediaPlayer player(settings);
  CEndWatch watch;
  player.SetEventSink(&watch);
  player.resize(w, h);
  player.show();
  QElapsedTimer clock;
  clock.start();
  // The GL view gets its context once it is on the screen.
  while (renderer == RendererChoice::Auto && CMpvMediaPlayer::OpenGlAvailable() && !player.UsesOpenGL() &&
         clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  player.SetFileName(film);
  const double before = SelfCpu();
  player.Play();
  clock.restart();
  while (!watch.m_bEnded && clock.elapsed() < (seconds + 10) * 1000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double cpu = SelfCpu() - before;
  *frames = player.FramesRendered();
  *usedGl = player.UsesOpenGL();
  return cpu;
}

double MpvCpu(const std::string& film) {
  const char* argv[] = {"mpv", "--no-config", "--really-quiet", "--vo=null", "--ao=null", film.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "mpv", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  rusage r{};
  if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return CpuOf(r);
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
  std::printf("Sync inside one caption: %.1f ns\n", inside);
  std::printf("Sync after a jump across %d captions: %.1f us\n", COUNT - 1, jump / 1000.0);
  if (sink == 42) std::printf(" ");
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  char tmpl[] = "/tmp/tv-playback-bench-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) return 1;
  const std::string dir = made;
  const std::string mpg = dir + "/film.mpg", dat = dir + "/MUSIC01.DAT";
  const std::string encode =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=352x240:rate=30000/1001 "
      "-f lavfi -i sine=frequency=440:sample_rate=44100 -t " + std::to_string(seconds) +
      " -target ntsc-vcd '" + mpg + "' && '" TALVENOR_VCD_TOOL "' '" + mpg + "' '" + dat + "'";
  if (std::system(encode.c_str()) != 0) {
    std::fprintf(stderr, "could not make the film\n");
    return 1;
  }
  std::printf("film: %.0f s of 352 x 240 MPEG-1 with MPEG audio, Video CD track file\n", seconds);
  int64_t frames = 0;
  bool gl = false;
  const double ours = OursCpu(dat, seconds, RendererChoice::Software, 352, 240, &frames, &gl);
  std::printf("CMpvMediaPlayer, software renderer, %lld frames: %.2f s CPU\n", static_cast<long long>(frames), ours);
  const double mpv = MpvCpu(dat);
  if (mpv <= 0) {
    std::fprintf(stderr, "the mpv program failed\n");
  } else {
    std::printf("mpv --no-config --vo=null --ao=null: %.2f s CPU\n", mpv);
    std::printf("ratio: %.2f (target at most 1.30)\n", ours / mpv);
  }
  // Full-screen sized: mpv scaling on the GPU against the software frame scaled by Qt.
  std::printf("scaled to 1024 x 768 on the %s platform:\n", qPrintable(QGuiApplication::platformName()));
  const double swScaled = OursCpu(dat, seconds, RendererChoice::Software, 1024, 768, &frames, &gl);
  std::printf("  software renderer, Qt scales, %lld frames: %.2f s CPU\n", static_cast<long long>(frames), swScaled);
  if (!CMpvMediaPlayer::OpenGlAvailable()) {
    std::printf("  OpenGL: no usable context on this platform (run under X, e.g. xvfb-run with QT_QPA_PLATFORM=xcb)\n");
  } else {
    const double glScaled = OursCpu(dat, seconds, RendererChoice::Auto, 1024, 768, &frames, &gl);
    std::printf("  OpenGL renderer%s, %lld frames: %.2f s CPU (%.2f x software)\n", gl ? "" : " (fell back to software!)",
                static_cast<long long>(frames), glScaled, glScaled / swScaled);
  }
  SyncCost(dir);
  std::filesystem::remove_all(dir);
  return 0;
}
