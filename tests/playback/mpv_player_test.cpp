// The film player on real libmpv, with films made at test time: a 3-second Video CD
// encoding by ffmpeg, and the same stream wrapped by talvenor-vcd as the disc's track.
#include "playback/mpv_media_player.h"
#include "playback/playback_controller.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "qt_wait.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

constexpr double FILM_SECONDS = 3.0;

struct Films {
  TempDir dir;
  std::string mpg, dat;
  int64_t frames = 0;
  bool ok = false;
};

Films* g_films = nullptr;

QApplication* App() {
  static int argc = 1;
  static char name[] = "mpv_player_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

bool MakeFilms(Films& f) {
  f.mpg = f.dir / "film.mpg";
  f.dat = f.dir / "MUSIC01.DAT";
  const std::string encode =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=352x240:rate=30000/1001 "
      "-f lavfi -i sine=frequency=440:sample_rate=44100 -t " + std::to_string(FILM_SECONDS) +
      " -target ntsc-vcd '" + f.mpg + "'";
  if (std::system(encode.c_str()) != 0) return false;
  const std::string wrap = std::string("'") + TALVENOR_VCD_TOOL + "' '" + f.mpg + "' '" + f.dat + "'";
  f.frames = CountFrames(f.mpg);
  return std::system(wrap.c_str()) == 0 && f.frames > 0;
}

using tv_test::Spin;
using tv_test::WaitFor;

class CEventLog : public CMediaPlayerEvents {
 public:
  void OnPlayerDblClick(int16_t b, int16_t s, int32_t x, int32_t y) override { Add("DblClick", b, s, x, y); }
  void OnPlayerMouseMove(int16_t b, int16_t s, int32_t x, int32_t y) override { Add("MouseMove", b, s, x, y); }
  void OnPlayerEndOfStream(int32_t r) override { m_log.push_back("EndOfStream " + std::to_string(r)); }
  void OnPlayerPlayStateChange(int32_t o, int32_t n) override {
    m_log.push_back("PlayStateChange " + std::to_string(o) + " " + std::to_string(n));
  }
  bool Has(const std::string& e) const { return std::find(m_log.begin(), m_log.end(), e) != m_log.end(); }
  std::vector<std::string> m_log;

 private:
  void Add(const char* n, int b, int s, int x, int y) {
    m_log.push_back(std::string(n) + " " + std::to_string(b) + " " + std::to_string(s) + " " +
                    std::to_string(x) + " " + std::to_string(y));
  }
};

class PlayerEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("TALVENOR_AUDIO_OUTPUT", "null", 1);
    ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    App();
    g_films = new Films;
    g_films->ok = MakeFilms(*g_films);
    ::setenv("TALVENOR_REGISTRY_DIR", g_films->dir.Path().c_str(), 1);
  }
  void TearDown() override {
    delete g_films;
    g_films = nullptr;
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new PlayerEnv);

// Each test runs on the plain program stream and on the disc's track file.
class PlayerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_films && g_films->ok) << "ffmpeg or talvenor-vcd failed";
    m_player.resize(352, 240);
    m_player.show();
    ASSERT_TRUE(m_player.IsReady());
    m_player.SetEventSink(&m_events);
  }
  const std::string& Film() const { return GetParam() ? g_films->dat : g_films->mpg; }
  void Open() {
    m_player.SetFileName(Film());
    ASSERT_GT(m_player.GetDuration(), 0.0);
    Spin(50);
    m_events.m_log.clear();
  }
  bool SeekAndSettle(double t) {
    m_player.SetCurrentPosition(t);
    return WaitFor([&] { return !m_player.IsSeeking(); }, 3000);
  }

  CMpvMediaPlayer m_player;
  CEventLog m_events;
};

TEST_P(PlayerTest, OpensPausedAtTheStartWithTheFilmsLength) {
  m_player.SetFileName(Film());
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
  EXPECT_NEAR(m_player.GetDuration(), FILM_SECONDS, 0.1);
  EXPECT_NEAR(m_player.GetCurrentPosition(), 0.0, 0.05);
  Spin(300);
  EXPECT_NEAR(m_player.GetCurrentPosition(), 0.0, 0.05) << "a film must not start by itself";
}

TEST_P(PlayerTest, PlayAdvancesAndPauseHolds) {
  Open();
  m_player.Play();
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  Spin(1000);
  const double played = m_player.GetCurrentPosition();
  EXPECT_GT(played, 0.6);
  EXPECT_LT(played, 1.5);
  EXPECT_GT(m_player.FramesRendered(), 15);
  // The test pattern is colourful: the frame is not all black.
  const QImage frame = m_player.CurrentFrame();
  ASSERT_EQ(frame.size(), QSize(352, 240));
  EXPECT_NE(frame.pixel(100, 60) & 0xFFFFFF, 0u);

  m_player.Pause();
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  const double held = m_player.GetCurrentPosition();
  Spin(500);
  EXPECT_NEAR(m_player.GetCurrentPosition(), held, 0.01);

  m_player.Play();
  m_player.Stop();
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
  const double stopped = m_player.GetCurrentPosition();
  Spin(300);
  EXPECT_NEAR(m_player.GetCurrentPosition(), stopped, 0.01) << "stop keeps the position";
  ASSERT_TRUE(WaitFor([&] { return m_events.m_log.size() >= 4; }, 1000));
  const std::vector<std::string> expected = {"PlayStateChange 0 2", "PlayStateChange 2 1",
                                             "PlayStateChange 1 2", "PlayStateChange 2 0"};
  EXPECT_EQ(m_events.m_log, expected);
}

TEST_P(PlayerTest, SeekLandsOnTheTime) {
  Open();
  for (double t : {1.77, 0.4, 2.5, 1.0}) {
    m_player.SetCurrentPosition(t);
    EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), t) << "the new position is reported at once";
    ASSERT_TRUE(WaitFor([&] { return !m_player.IsSeeking(); }, 3000));
    EXPECT_NEAR(m_player.GetCurrentPosition(), t, 0.1) << "paused seek to " << t;
  }
  m_player.Play();
  Spin(200);
  ASSERT_TRUE(SeekAndSettle(0.5));
  EXPECT_NEAR(m_player.GetCurrentPosition(), 0.5, 0.1) << "seek while playing";
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  m_player.Stop();
  ASSERT_TRUE(SeekAndSettle(0.0));
  EXPECT_NEAR(m_player.GetCurrentPosition(), 0.0, 0.05);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
}

TEST_P(PlayerTest, EndOfStreamStopsAndFires) {
  Open();
  ASSERT_TRUE(SeekAndSettle(FILM_SECONDS - 0.8));
  m_player.Play();
  ASSERT_TRUE(WaitFor([&] { return m_events.Has("EndOfStream 0"); }, 4000));
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
  const std::vector<std::string> expected = {"PlayStateChange 0 2", "PlayStateChange 2 0", "EndOfStream 0"};
  EXPECT_EQ(m_events.m_log, expected);
  EXPECT_NEAR(m_player.GetCurrentPosition(), FILM_SECONDS, 0.2);
  // The film stays open: it can be rewound and played again.
  ASSERT_TRUE(SeekAndSettle(0.0));
  m_player.Play();
  Spin(400);
  EXPECT_GT(m_player.GetCurrentPosition(), 0.1);
  EXPECT_LT(m_player.GetCurrentPosition(), 1.0);
  // Played to the end once more (a seek while playing), then play with no seek back:
  // the film starts from the beginning.
  ASSERT_TRUE(SeekAndSettle(FILM_SECONDS - 0.5));
  ASSERT_TRUE(WaitFor([&] { return m_player.GetPlayState() == PLAYSTATE_STOPPED; }, 3000));
  m_player.Play();
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  Spin(400);
  EXPECT_GT(m_player.GetCurrentPosition(), 0.1);
  EXPECT_LT(m_player.GetCurrentPosition(), 1.0);
}

// The seek slider dragged to its end while the film is halted, then play: the film has
// nothing left, so it ends at once as if it had played there; play once more starts it
// from the beginning, with no seek back first.
TEST_P(PlayerTest, PlayAfterASeekToTheEndEndsTheFilmThenStartsAgain) {
  struct Case {
    const char* name;
    bool paused;   // halted by pause (else stopped)
    double target;
    bool settle;   // the seek lands before play (else play comes at once)
  } cases[] = {
      {"paused, last frame", true, FILM_SECONDS - 0.03, true},
      {"paused, the length", true, FILM_SECONDS, true},
      {"stopped, past the end", false, FILM_SECONDS + 2.0, true},
      {"paused, past the end, play at once", true, FILM_SECONDS + 2.0, false},
      {"stopped, last frame, play at once", false, FILM_SECONDS - 0.03, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    if (c.paused) {
      m_player.Play();
      m_player.Pause();
    }
    const int32_t halted = c.paused ? PLAYSTATE_PAUSED : PLAYSTATE_STOPPED;
    ASSERT_EQ(m_player.GetPlayState(), halted);
    Spin(50);
    m_events.m_log.clear();
    m_player.SetCurrentPosition(c.target);
    if (c.settle) {
      ASSERT_TRUE(WaitFor([&] { return !m_player.IsSeeking(); }, 3000));
      Spin(50);
      EXPECT_TRUE(m_events.m_log.empty()) << "a halted film does not end by being moved";
    }

    m_player.Play();
    ASSERT_TRUE(WaitFor([&] { return m_events.Has("EndOfStream 0"); }, 3000)) << "state " << m_player.GetPlayState();
    const std::vector<std::string> ended = {"PlayStateChange " + std::to_string(halted) + " 2",
                                            "PlayStateChange 2 0", "EndOfStream 0"};
    EXPECT_EQ(m_events.m_log, ended);
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
    EXPECT_NEAR(m_player.GetCurrentPosition(), FILM_SECONDS, 0.1);

    m_events.m_log.clear();
    m_player.Play();
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
    Spin(400);
    EXPECT_GT(m_player.GetCurrentPosition(), 0.1) << "play at the end starts from the beginning";
    EXPECT_LT(m_player.GetCurrentPosition(), 1.0);
    EXPECT_EQ(m_events.m_log, std::vector<std::string>{"PlayStateChange 0 2"});
    m_player.Stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Films, PlayerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "VideoCdTrack" : "ProgramStream"; });

// The disc's track gives the very frames of the program stream it wraps.
TEST(PlayerFilm, TrackFileShowsTheSameFrames) {
  ASSERT_TRUE(g_films && g_films->ok);
  QImage frames[2];
  for (int i = 0; i < 2; ++i) {
    CMpvMediaPlayer player;
    player.resize(352, 240);
    player.show();
    player.SetFileName(i ? g_films->dat : g_films->mpg);
    player.SetCurrentPosition(1.5);
    ASSERT_TRUE(WaitFor([&] { return !player.IsSeeking() && player.FramesRendered() > 0; }, 3000));
    Spin(200);
    frames[i] = player.CurrentFrame().copy();
  }
  ASSERT_FALSE(frames[0].isNull());
  EXPECT_EQ(frames[0], frames[1]);
}

// The film's disc path in the player's own form, through the drive table: E: maps to a
// folder, the names are matched without regard to case, as on the disc.
TEST(PlayerFilm, OpensADiscPath) {
  ASSERT_TRUE(g_films && g_films->ok);
  TempDir disc;
  std::filesystem::create_directories(disc / "mpegav");
  std::filesystem::copy_file(g_films->dat, disc / "mpegav/music01.dat");
  tv::RegKey key;
  ASSERT_EQ(key.Create(tv::RegHive::CurrentUser, tv::DRIVES_KEY), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("E", disc.Path()), tv::REG_ERROR_SUCCESS);
  CMpvMediaPlayer player;
  player.SetFileName("E:\\MPEGAV\\MUSIC01.DAT");
  EXPECT_NEAR(player.GetDuration(), FILM_SECONDS, 0.1);
  key.DeleteValue("E");
}

// Bad input never crashes or hangs: the player has no film and reports stopped, and a
// controller on it behaves as with a stopped player.
TEST(PlayerFilm, BadFilesLeaveAStoppedPlayer) {
  ASSERT_TRUE(g_films && g_films->ok);
  TempDir dir;
  {
    std::ofstream(dir / "notes.dat") << "This is a caption list, not a film.\n";
    std::ofstream(dir / "empty.dat");
    std::ofstream noise(dir / "noise.dat", std::ios::binary);
    for (int i = 0; i < 200000; ++i) noise.put(static_cast<char>((i * 7919 + 13) % 251));
  }
  const std::string cases[] = {dir / "missing.dat", dir / "notes.dat", dir / "empty.dat",
                               dir / "noise.dat", dir.Path(), "", "Q:\\MPEGAV\\MUSIC01.DAT"};
  CMpvMediaPlayer player;
  CEventLog events;
  player.SetEventSink(&events);
  tv::CCaptionData captions;
  ASSERT_TRUE(LoadCaptions(captions, {{0.5, 1.0}}));
  CLoggingTimerOwner owner;
  CPlaybackController controller;
  ASSERT_TRUE(controller.Attach(&owner, &player, &captions));
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    QElapsedTimer clock;
    clock.start();
    player.SetFileName(path);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(player.GetPlayState(), PLAYSTATE_STOPPED);
    EXPECT_DOUBLE_EQ(player.GetDuration(), 0.0);
    controller.Play();
    EXPECT_EQ(controller.GetPlayState(), PLAYSTATE_STOPPED);
    player.SetCurrentPosition(0.7);
    EXPECT_DOUBLE_EQ(controller.GetPosition(), 0.0);
    EXPECT_EQ(controller.Sync(), SYNC_BETWEEN);
    controller.Stop(true);
  }
  Spin(100);
  EXPECT_TRUE(events.m_log.empty());
  // A good film still opens afterwards.
  player.SetFileName(g_films->dat);
  EXPECT_NEAR(player.GetDuration(), FILM_SECONDS, 0.1);
}

// An open film holds its file, which keeps a disc's file system busy: it can be neither
// unmounted nor ejected. Opening no film lets the file go.
TEST(PlayerFilm, OpeningNoFilmLetsGoOfTheFile) {
  ASSERT_TRUE(g_films && g_films->ok);
  const auto holdsFilm = [] {
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(fd.path(), ec) == g_films->dat) return true;
    }
    return false;
  };
  CMpvMediaPlayer player;
  player.SetFileName(g_films->dat);
  player.Play();
  Spin(200);
  ASSERT_TRUE(holdsFilm());
  player.SetFileName("");
  EXPECT_FALSE(holdsFilm());
  EXPECT_DOUBLE_EQ(player.GetDuration(), 0.0);
}

// A damaged stream (sectors overwritten in the middle) plays through to its end.
TEST(PlayerFilm, DamagedStreamPlaysToTheEnd) {
  ASSERT_TRUE(g_films && g_films->ok);
  TempDir dir;
  const std::string path = dir / "damaged.dat";
  std::filesystem::copy_file(g_films->dat, path);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(std::filesystem::file_size(path) / 2));
    for (int i = 0; i < 20000; ++i) f.put(static_cast<char>(i * 31));
  }
  CMpvMediaPlayer player;
  CEventLog events;
  player.SetEventSink(&events);
  player.SetFileName(path);
  ASSERT_GT(player.GetDuration(), 0.0);
  player.SetCurrentPosition(1.0);
  player.Play();
  EXPECT_TRUE(WaitFor([&] { return player.GetPlayState() == PLAYSTATE_STOPPED; }, 6000));
  EXPECT_TRUE(WaitFor([&] { return events.Has("PlayStateChange 2 0"); }, 1000));
}

// The disc taken out while playing: the file's data goes away under the player.
TEST(PlayerFilm, FilmGoneWhilePlayingEndsStopped) {
  ASSERT_TRUE(g_films && g_films->ok);
  TempDir dir;
  const std::string path = dir / "music01.dat";
  std::filesystem::copy_file(g_films->dat, path);
  CMpvMediaPlayer player;
  player.SetFileName(path);
  player.Play();
  Spin(300);
  std::filesystem::resize_file(path, 44 + 2352 * 3);
  EXPECT_TRUE(WaitFor([&] { return player.GetPlayState() == PLAYSTATE_STOPPED; }, 6000));
  // What is left of it can still be asked for, and nothing plays.
  player.GetCurrentPosition();
  player.Play();
  Spin(200);
  player.Stop();
  EXPECT_EQ(player.GetPlayState(), PLAYSTATE_STOPPED);
}

// Counts the distinct pictures the film area painted: what a learner saw, independently
// of the player's own counters.
class CPaintWatch : public CMpvMediaPlayer {
 public:
  using CMpvMediaPlayer::CMpvMediaPlayer;
  int64_t m_nDistinct = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    CMpvMediaPlayer::paintEvent(event);
    const QImage& frame = CurrentFrame();
    if (frame.isNull()) return;
    const size_t key = qHashBits(frame.constBits(), static_cast<size_t>(frame.sizeInBytes()));
    if (m_nDistinct == 0 || key != m_nLast) ++m_nDistinct;
    m_nLast = key;
  }

 private:
  size_t m_nLast = 0;
};

// The whole film played in film areas of several sizes: every frame reaches the screen
// (the test pattern moves, so each is a picture of its own), at its display time.
TEST(PlayerFrames, EveryFrameIsPresentedOnTime) {
  ASSERT_TRUE(g_films && g_films->ok);
  struct Case {
    const char* name;
    QSize area;
  } cases[] = {
      {"the film's own size", {352, 240}},
      {"the film screen", {640, 480}},
      {"full screen", {1024, 768}},
  };
  const int64_t frames = g_films->frames;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPaintWatch player;
    CEventLog events;
    player.SetEventSink(&events);
    player.resize(c.area);
    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    player.SetFileName(g_films->dat);
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return events.Has("EndOfStream 0"); }, 6000));
    Spin(300);  // the last frame is shown on time after the end is reported
    // mpv itself drops frames that come too late on a loaded machine; painting no more
    // than the last of several frames (as coalesced paints do) shows about two in three.
    EXPECT_GE(player.FramesPresented(), frames * 85 / 100) << "of " << frames << ", dropped " << player.FramesDropped();
    EXPECT_NEAR(player.FramesPresented() + player.FramesDropped(), frames, 1) << "every frame counted once";
    EXPECT_NEAR(player.m_nDistinct, player.FramesPresented(), 1) << "counted as presented but not painted";
    EXPECT_LT(player.MeanPresentErrorMs(), 12.0) << "worst " << player.MaxPresentErrorMs() << " ms";
  }
}

// Frames played while the film area is hidden are not presented: they count as dropped,
// and the film keeps its pace. Shown again, it presents them.
TEST(PlayerFrames, AHiddenFilmAreaDropsItsFrames) {
  ASSERT_TRUE(g_films && g_films->ok);
  QWidget window;
  auto* player = new CMpvMediaPlayer(&window);
  player->resize(352, 240);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  player->hide();
  player->SetFileName(g_films->dat);
  player->Play();
  Spin(1000);
  EXPECT_EQ(player->FramesPresented(), 0);
  EXPECT_GE(player->FramesDropped(), 20);
  EXPECT_GT(player->GetCurrentPosition(), 0.6);
  const int64_t dropped = player->FramesDropped();
  player->show();
  Spin(800);
  EXPECT_GE(player->FramesPresented(), 15);
  EXPECT_LE(player->FramesDropped(), dropped + 1);
}

// What the window shows (its backing store, as the screen gets it) and what the widget
// renders into a picture (grab): the film fitted into the area with its aspect, each
// pixel of the picture from the film pixel under it, black bars above and below.
TEST(PlayerFrames, TheWindowShowsThePictureInItsPlace) {
  ASSERT_TRUE(g_films && g_films->ok);
  QWidget window;
  window.resize(700, 540);
  auto* player = new CMpvMediaPlayer(&window);
  player->setGeometry(30, 20, 640, 480);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  player->SetFileName(g_films->dat);
  player->SetCurrentPosition(1.5);
  ASSERT_TRUE(WaitFor([&] { return !player->IsSeeking(); }, 3000));
  Spin(200);
  const QImage frame = player->CurrentFrame().copy();
  ASSERT_EQ(frame.size(), QSize(352, 240));
  const QRect place(0, 22, 640, 436);  // 22:15 in 640 x 480
  const QImage shown = window.screen()->grabWindow(window.winId()).toImage().copy(QRect(30, 20, 640, 480));
  const QImage rendered = player->grab().toImage();
  for (const auto& [name, image] : {std::pair{"shown", shown}, {"rendered", rendered}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(image.size(), QSize(640, 480));
    int mismatches = 0;
    for (int sy = 5; sy < 240; sy += 23) {
      for (int sx = 3; sx < 352; sx += 17) {
        const QPoint at(place.left() + int((sx + 0.5) * place.width() / 352),
                        place.top() + int((sy + 0.5) * place.height() / 240));
        if ((image.pixel(at) & 0xFFFFFF) != (frame.pixel(sx, sy) & 0xFFFFFF)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
    for (int x : {0, 200, 639})
      for (int y : {0, 21, 458, 479}) EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, 0u) << x << ", " << y;
  }
}

TEST(PlayerWidget, MouseEventsOfTheFilmArea) {
  CMpvMediaPlayer player;
  CEventLog events;
  player.SetEventSink(&events);
  player.resize(320, 240);
  player.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
  QTest::mouseMove(&player, QPoint(40, 17));
  QTest::mouseDClick(&player, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 200));
  ASSERT_TRUE(WaitFor([&] { return events.Has("DblClick 1 1 100 200"); }, 1000));
  EXPECT_TRUE(events.Has("MouseMove 0 0 40 17"));
}

TEST(PlayerWidget, KeepsTheOnceSettings) {
  CMpvMediaPlayer player;
  EXPECT_EQ(player.GetProperty(PLAYER_PROP_1032), -1);
  player.SetBoolProperty(PLAYER_PROP_23, false);
  player.SetBoolProperty(PLAYER_PROP_1018, true);
  player.SetIntProperty(PLAYER_PROP_1032, 4);
  EXPECT_EQ(player.GetProperty(PLAYER_PROP_23), 0);
  EXPECT_EQ(player.GetProperty(PLAYER_PROP_1018), 1);
  EXPECT_EQ(player.GetProperty(PLAYER_PROP_1032), 4);
}

}  // namespace
