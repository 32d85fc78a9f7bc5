// On an X server without graphics hardware (Xvfb here) the film plays through the
// software renderer without the process ever loading a GL driver: Mesa's rasteriser
// and LLVM cost tens of megabytes and a good part of the start-up. Checked in the
// process's own memory map, after the film area was shown and the film played.
#include "playback/mpv_library.h"
#include "playback/mpv_media_player.h"
#include "qt_wait.h"
#include "test_support.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Mesa's GLX and EGL drivers, its rasterisers and the LLVM they compile with.
std::string GlDriverMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  for (const char* driver : {"libGLX_mesa", "libEGL_mesa", "_dri.so", "libgallium", "libLLVM", "libglapi"}) {
    maps.clear();
    maps.seekg(0);
    while (std::getline(maps, line))
      if (line.find(driver) != std::string::npos) return line;
  }
  return {};
}

// libmpv and the FFmpeg libraries it brings.
std::string FilmLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libmpv") != std::string::npos || line.find("libavcodec") != std::string::npos) return line;
  return {};
}

bool HardwareDevice() {
  std::error_code ec;
  return std::filesystem::exists("/dev/dri", ec) || std::filesystem::exists("/dev/nvidia0", ec);
}

// One process for both renderers: the map only grows, so a driver loaded by either
// shows at the end.
TEST(NoGl, SoftwareAndAutoWithoutHardwareNeverLoadAGlDriver) {
  CXvfb xvfb;
  if (!xvfb.Start()) GTEST_SKIP() << xvfb.Error();
  ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  TempDir dir;
  const std::string film = dir / "film.mpg";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=352x240:r=25:d=2 -an "
                         "-target ntsc-vcd '" + film + "'").c_str()),
            0);
  int argc = 1;
  char name[] = "playback_no_gl_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");

  // A player made, even shown, opens no film library until it is given a film.
  {
    PlaybackSettings settings;
    settings.audio = AudioOutput::Null;
    settings.renderer = RendererChoice::Software;
    CMpvMediaPlayer idle(settings);
    idle.resize(64, 48);
    idle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&idle));
    idle.SetFileName("");
    EXPECT_EQ(FilmLibraryMapped(), "");
    EXPECT_FALSE(tv::MpvLibraryLoaded());
  }

  struct Case {
    const char* name;
    RendererChoice renderer;
  } cases[] = {{"software", RendererChoice::Software}, {"auto", RendererChoice::Auto}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a graphics device "auto" rightly loads its driver; only software is checked.
    if (c.renderer == RendererChoice::Auto && HardwareDevice()) continue;
    PlaybackSettings settings;
    settings.audio = AudioOutput::Null;
    settings.renderer = c.renderer;
    CMpvMediaPlayer player(settings);
    player.resize(640, 480);
    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    player.SetFileName(film);
    EXPECT_TRUE(tv::MpvLibraryLoaded());
    EXPECT_NE(FilmLibraryMapped(), "");
    player.Play();
    ASSERT_TRUE(tv_test::WaitFor([&] { return player.FramesPresented() >= 5; }, 5000));
    EXPECT_FALSE(player.UsesOpenGL());
    player.Stop();
    EXPECT_EQ(GlDriverMapped(), "");
  }
}

}  // namespace
