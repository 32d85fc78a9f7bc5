// The film player's OpenGL path on a real X server: the test starts its own Xvfb (Mesa
// gives OpenGL through GLX in software), shows the player on the xcb platform and reads
// back what the GL view drew. The film's three seconds are solid red, green and blue.
#include "playback/mpv_media_player.h"
#include "platform/registry.h"
#include "qt_wait.h"
#include "test_support.h"
#include "xvfb_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

struct Films {
  TempDir dir;
  std::string sound, silent;  // with an MPEG audio track, and video only
  bool ok = false;
};

CXvfb* g_xvfb = nullptr;
bool g_bHaveX = false;
Films* g_films = nullptr;
QApplication* g_app = nullptr;

bool MakeFilm(const std::string& path, bool withSound) {
  const std::string colours =
      "color=c=red:s=352x240:r=30000/1001:d=1[a];color=c=lime:s=352x240:r=30000/1001:d=1[b];"
      "color=c=blue:s=352x240:r=30000/1001:d=1[c];[a][b][c]concat=n=3:v=1:a=0[out0]";
  std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + colours + "'";
  cmd += withSound ? " -f lavfi -i sine=frequency=440:sample_rate=44100" : " -an";
  cmd += " -t 3 -target ntsc-vcd '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

class GlEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("TALVENOR_AUDIO_OUTPUT", "null", 1);
    ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    // Xvfb's GL is Mesa's rasteriser on the processor, which "auto" passes over.
    ::setenv("TALVENOR_RENDERER", "opengl", 1);
    g_xvfb = new CXvfb;
    g_bHaveX = g_xvfb->Start();
    if (g_bHaveX) {
      ::setenv("DISPLAY", g_xvfb->Display().c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    static int argc = 1;
    static char name[] = "playback_gl_tests";
    static char* argv[] = {name, nullptr};
    g_app = new QApplication(argc, argv);
    g_films = new Films;
    g_films->sound = g_films->dir / "sound.mpg";
    g_films->silent = g_films->dir / "silent.mpg";
    g_films->ok = MakeFilm(g_films->sound, true) && MakeFilm(g_films->silent, false);
    ::setenv("TALVENOR_REGISTRY_DIR", g_films->dir.Path().c_str(), 1);
  }
  void TearDown() override {
    delete g_films;
    delete g_app;
    delete g_xvfb;
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GlEnv);

#define REQUIRE_X()                                                 \
  do {                                                              \
    if (!g_bHaveX) GTEST_SKIP() << g_xvfb->Error();                 \
    ASSERT_TRUE(g_films && g_films->ok) << "ffmpeg could not make the films"; \
  } while (0)

using tv_test::Spin;
using tv_test::WaitFor;

// The colour of a pixel of the film: 'R', 'G', 'B', 'K' (black) or '?'.
char ColourAt(const QImage& image, int x, int y) {
  if (image.isNull() || x >= image.width() || y >= image.height()) return '?';
  const QRgb p = image.pixel(x, y);
  const int r = qRed(p), g = qGreen(p), b = qBlue(p);
  auto strong = [](int v) { return v > 180; };
  auto weak = [](int v) { return v < 70; };
  if (strong(r) && weak(g) && weak(b)) return 'R';
  if (weak(r) && strong(g) && weak(b)) return 'G';
  if (weak(r) && weak(g) && strong(b)) return 'B';
  if (weak(r) && weak(g) && weak(b)) return 'K';
  return '?';
}

// The colour the whole picture shows: the centre and four points near the corners agree.
char FrameColour(const QImage& image) {
  const int w = image.width(), h = image.height();
  const char c = ColourAt(image, w / 2, h / 2);
  for (QPoint p : {QPoint(w / 8, h / 8), QPoint(w * 7 / 8, h / 8), QPoint(w / 8, h * 7 / 8), QPoint(w * 7 / 8, h * 7 / 8)})
    if (ColourAt(image, p.x(), p.y()) != c) return '?';
  return c;
}

class CEventLog : public CMediaPlayerEvents {
 public:
  void OnPlayerDblClick(int16_t, int16_t, int32_t, int32_t) override { m_log.push_back("DblClick"); }
  void OnPlayerMouseMove(int16_t, int16_t, int32_t, int32_t) override {}
  void OnPlayerEndOfStream(int32_t r) override { m_log.push_back("EndOfStream " + std::to_string(r)); }
  void OnPlayerPlayStateChange(int32_t o, int32_t n) override {
    m_log.push_back("PlayStateChange " + std::to_string(o) + " " + std::to_string(n));
  }
  std::vector<std::string> m_log;
};

bool ShowAndWaitForGl(CMpvMediaPlayer& player) {
  player.show();
  return QTest::qWaitForWindowExposed(&player) && WaitFor([&] { return player.UsesOpenGL(); }, 5000);
}

// Seeks, waits for the frame there, and gives the colour the film area shows.
char ColourAfterSeek(CMpvMediaPlayer& player, double t) {
  player.SetCurrentPosition(t);
  if (!WaitFor([&] { return !player.IsSeeking(); }, 3000)) return 'T';
  Spin(100);
  return FrameColour(player.GrabFrame());
}

struct SeekCase {
  const char* name;
  bool sound;
  bool openBeforeShown;  // the film opens while the view has no GL context yet
};

class GlSeekTest : public ::testing::TestWithParam<SeekCase> {};

// Scaled from 352 x 240 to 640 x 480 by mpv on the GPU; each seek shows its second's
// colour over the whole area.
TEST_P(GlSeekTest, DrawsTheFrameAtEachSeek) {
  REQUIRE_X();
  const SeekCase& c = GetParam();
  ASSERT_TRUE(CMpvMediaPlayer::OpenGlAvailable());
  CMpvMediaPlayer player;
  player.resize(640, 480);
  const std::string& film = c.sound ? g_films->sound : g_films->silent;
  if (c.openBeforeShown) {
    player.SetFileName(film);
    EXPECT_FALSE(player.UsesOpenGL()) << "no GL context before the view is shown";
    ASSERT_NEAR(player.GetDuration(), 3.0, 0.1);
    ASSERT_TRUE(ShowAndWaitForGl(player));
    // The film came through the change of renderer where it was.
    EXPECT_NEAR(player.GetDuration(), 3.0, 0.1);
    EXPECT_EQ(player.GetPlayState(), PLAYSTATE_STOPPED);
    EXPECT_NEAR(player.GetCurrentPosition(), 0.0, 0.05);
  } else {
    ASSERT_TRUE(ShowAndWaitForGl(player));
    player.SetFileName(film);
    ASSERT_NEAR(player.GetDuration(), 3.0, 0.1);
  }
  ASSERT_TRUE(WaitFor([&] { return player.FramesRendered() > 0; }, 3000)) << "no frame drawn through GL";
  const QImage first = player.GrabFrame();
  EXPECT_EQ(first.size(), QSize(640, 480));
  EXPECT_EQ(FrameColour(first), 'R');
  for (const auto& [t, colour] : {std::pair{1.5, 'G'}, {0.4, 'R'}, {2.5, 'B'}, {1.03, 'G'}}) {
    EXPECT_EQ(ColourAfterSeek(player, t), colour) << "at " << t << " s";
    EXPECT_NEAR(player.GetCurrentPosition(), t, 0.1);
  }
  EXPECT_TRUE(player.UsesOpenGL());
}

INSTANTIATE_TEST_SUITE_P(Films, GlSeekTest,
                         ::testing::Values(SeekCase{"WithSound", true, false}, SeekCase{"VideoOnly", false, false},
                                           SeekCase{"WithSoundOpenedBeforeShown", true, true},
                                           SeekCase{"VideoOnlyOpenedBeforeShown", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Playing through GL keeps the events and their order, and the frames keep coming.
TEST(GlPlayer, PlaysToTheEndWithTheSameEvents) {
  REQUIRE_X();
  CMpvMediaPlayer player;
  CEventLog events;
  player.SetEventSink(&events);
  player.resize(352, 240);
  ASSERT_TRUE(ShowAndWaitForGl(player));
  player.SetFileName(g_films->sound);
  ASSERT_EQ(ColourAfterSeek(player, 1.8), 'G');
  const int64_t before = player.FramesRendered();
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return player.GetPlayState() == PLAYSTATE_STOPPED; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return events.m_log.size() >= 3; }, 1000));
  const std::vector<std::string> expected = {"PlayStateChange 0 2", "PlayStateChange 2 0", "EndOfStream 0"};
  EXPECT_EQ(events.m_log, expected);
  EXPECT_GT(player.FramesRendered() - before, 20) << "about 36 frames in 1.2 s";
  EXPECT_EQ(FrameColour(player.GrabFrame()), 'B');
}

// Every frame of the film played through GL reaches the screen (the view's swap), at its
// display time; frames drawn while the film area is hidden are counted as dropped.
TEST(GlPlayer, PresentsEveryFrameAndCountsHiddenOnesAsDropped) {
  REQUIRE_X();
  const int64_t frames = CountFrames(g_films->sound);
  ASSERT_GT(frames, 0);
  CMpvMediaPlayer player;
  CEventLog events;
  player.SetEventSink(&events);
  player.resize(352, 240);
  ASSERT_TRUE(ShowAndWaitForGl(player));
  auto* view = player.findChild<QOpenGLWidget*>();
  ASSERT_NE(view, nullptr);
  int64_t swaps = 0;
  QObject::connect(view, &QOpenGLWidget::frameSwapped, [&] { ++swaps; });
  player.SetFileName(g_films->sound);
  player.Play();
  ASSERT_TRUE(WaitFor([&] { return std::find(events.m_log.begin(), events.m_log.end(), "EndOfStream 0") != events.m_log.end(); }, 6000));
  Spin(300);  // the last frame is shown on time after the end is reported
  // mpv drops frames that come too late on a loaded machine; coalesced paints would
  // show about two in three.
  EXPECT_GE(player.FramesPresented(), frames * 85 / 100) << "of " << frames << ", dropped " << player.FramesDropped();
  EXPECT_NEAR(player.FramesPresented() + player.FramesDropped(), frames, 1) << "every frame counted once";
  EXPECT_GE(swaps, player.FramesPresented()) << "counted as presented without a swap";
  EXPECT_LT(player.MeanPresentErrorMs(), 12.0) << "worst " << player.MaxPresentErrorMs() << " ms";

  const int64_t presented = player.FramesPresented(), dropped = player.FramesDropped();
  player.hide();
  player.Play();  // from the beginning again
  Spin(1000);
  EXPECT_EQ(player.FramesPresented(), presented);
  EXPECT_GE(player.FramesDropped(), dropped + 20);
  EXPECT_GT(player.GetCurrentPosition(), 0.6) << "the film keeps its pace unseen";
}

// Moving the film area into another window gives the view a new GL context: the player
// goes through the software renderer and back, and the film stays where it was.
TEST(GlPlayer, KeepsTheFilmWhenMovedToAnotherWindow) {
  REQUIRE_X();
  QWidget first, second;
  first.resize(400, 300);
  second.resize(400, 300);
  auto* player = new CMpvMediaPlayer(&first);
  player->resize(400, 300);
  first.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
  ASSERT_TRUE(WaitFor([&] { return player->UsesOpenGL(); }, 5000));
  player->SetFileName(g_films->silent);
  ASSERT_EQ(ColourAfterSeek(*player, 1.5), 'G');
  player->setParent(&second);
  player->show();
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  ASSERT_TRUE(WaitFor([&] { return player->UsesOpenGL() && !player->IsSeeking(); }, 5000));
  Spin(100);
  EXPECT_NEAR(player->GetDuration(), 3.0, 0.1);
  EXPECT_NEAR(player->GetCurrentPosition(), 1.5, 0.1);
  EXPECT_EQ(FrameColour(player->GrabFrame()), 'G') << "the frame where the film was";
  EXPECT_EQ(ColourAfterSeek(*player, 2.5), 'B');
  delete player;
}

// The GL view covers the film area but the player still gets its mouse events, sent
// through the window as the window system would.
TEST(GlPlayer, MouseEventsPassThroughTheView) {
  REQUIRE_X();
  CMpvMediaPlayer player;
  CEventLog events;
  player.SetEventSink(&events);
  player.resize(320, 240);
  ASSERT_TRUE(ShowAndWaitForGl(player));
  QTest::mouseDClick(player.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 120));
  EXPECT_TRUE(WaitFor([&] { return std::find(events.m_log.begin(), events.m_log.end(), "DblClick") != events.m_log.end(); }, 1000));
}

// Plays the film with the given renderer setting and checks it draws software frames.
void ExpectSoftwareFrames(RendererChoice choice) {
  PlaybackSettings settings;
  settings.audio = AudioOutput::Null;
  settings.renderer = choice;
  CMpvMediaPlayer player(settings);
  player.resize(640, 480);
  player.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
  player.SetFileName(g_films->sound);
  EXPECT_EQ(ColourAfterSeek(player, 2.4), 'B');
  EXPECT_FALSE(player.UsesOpenGL());
  EXPECT_EQ(player.CurrentFrame().size(), QSize(352, 240)) << "software frames keep the film's size";
}

// The "Renderer" setting keeps the software path even where GL works.
TEST(GlPlayer, SoftwareWhenTheSettingSaysSo) {
  REQUIRE_X();
  ExpectSoftwareFrames(RendererChoice::Software);
}

// "auto" keeps software frames where the only GL runs on the processor.
TEST(GlPlayer, AutoPassesOverAProcessorRasteriser) {
  REQUIRE_X();
  ASSERT_TRUE(CMpvMediaPlayer::OpenGlAvailable());
  EXPECT_FALSE(CMpvMediaPlayer::HardwareOpenGl()) << "Xvfb draws GL with Mesa on the processor";
  ExpectSoftwareFrames(RendererChoice::Auto);
}

// Where the setting comes from: the environment over the registry; unknown texts are auto.
TEST(PlaybackSettingsTest, RendererFromEnvironmentAndRegistry) {
  struct Case {
    const char* env;       // nullptr: not set
    const char* registry;  // nullptr: no value
    RendererChoice expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, RendererChoice::Auto},        {nullptr, "software", RendererChoice::Software},
      {nullptr, "SOFTWARE", RendererChoice::Software}, {nullptr, "auto", RendererChoice::Auto},
      {nullptr, "opengl", RendererChoice::OpenGl},     {"software", "auto", RendererChoice::Software},
      {nullptr, "frob", RendererChoice::Auto},         {"OpenGL", "software", RendererChoice::OpenGl},
      {"auto", "software", RendererChoice::Auto},      {"", "software", RendererChoice::Software},
  };
  TempDir dir;
  ::setenv("TALVENOR_REGISTRY_DIR", dir.Path().c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.env ? c.env : "(no env)") + " / " + (c.registry ? c.registry : "(no value)"));
    tv::RegKey key;
    ASSERT_EQ(key.Create(tv::RegHive::CurrentUser, PLAYBACK_KEY), tv::REG_ERROR_SUCCESS);
    if (c.registry)
      key.SetString(PLAYBACK_RENDERER_VALUE, c.registry);
    else
      key.DeleteValue(PLAYBACK_RENDERER_VALUE);
    if (c.env)
      ::setenv(PLAYBACK_RENDERER_ENV, c.env, 1);
    else
      ::unsetenv(PLAYBACK_RENDERER_ENV);
    EXPECT_EQ(PlaybackSettings::Load().renderer, c.expected);
  }
  ::setenv(PLAYBACK_RENDERER_ENV, "opengl", 1);  // as the other tests of this program run
  if (g_films) ::setenv("TALVENOR_REGISTRY_DIR", g_films->dir.Path().c_str(), 1);
}

}  // namespace
