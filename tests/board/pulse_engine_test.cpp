// The engine on a real sound server: a private PulseAudio with null devices, started by
// the test (skipped when pulseaudio is not installed).

#include "board/board_engine.h"
#include "board/grammar.h"
#include "platform/winmsg.h"
#include "pulse_server.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tv::board {
namespace {

constexpr const char* PULSEAUDIO = tv_test::PULSEAUDIO_PROGRAM;

// The private server, with its null source as the recording default.
class CPulseServer : public tv_test::CPulseServer {
 public:
  bool Start() {
    if (!tv_test::CPulseServer::Start()) return false;
    tv_test::RunShell("pactl set-default-source source.null");
    return true;
  }
};

class CWindow : public QObject {
 public:
  std::vector<std::pair<unsigned, intptr_t>> m_got;
  int Count(unsigned msg) const {
    int n = 0;
    for (const auto& m : m_got) n += m.first == msg;
    return n;
  }

 protected:
  void customEvent(QEvent* e) override {
    if (const auto* m = tv::AsWinMessage(e)) m_got.push_back({m->Message(), intptr_t(m->WParam())});
  }
};

class PulseEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(PULSEAUDIO, X_OK) != 0) GTEST_SKIP() << "pulseaudio is not installed";
    static int argc = 1;
    static char name[] = "board_pulse_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    m_server = std::make_unique<CPulseServer>();
    ASSERT_TRUE(m_server->Start());
    m_grammar = "/tmp/board-pulse-" + std::to_string(getpid()) + ".grm";
    ASSERT_TRUE(SaveGrammarFile(m_grammar, {"play with me"}, nullptr));
  }
  void TearDown() override { std::remove(m_grammar.c_str()); }

  std::unique_ptr<CBoardEngine> Engine(const char* input = "pulse", const char* output = "auto") {
    SpeechSettings s;
    s.audio.input = input;
    s.audio.output = output;  // "auto": a server answers, so PulseAudio
    s.listenTimeoutMs = 0;
    auto engine = std::make_unique<CBoardEngine>(s);
    std::string base = "/tmp/board-pulse-" + std::to_string(getpid());
    EXPECT_EQ(engine->Initialize(&m_window, m_grammar.c_str(), (base + "-asr.pcm").c_str(),
                                 (base + "-tts.pcm").c_str()), 1);
    return engine;
  }
  bool WaitFor(const std::function<bool()>& done, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::unique_ptr<CPulseServer> m_server;
  std::string m_grammar;
  CWindow m_window;
};

TEST_F(PulseEngineTest, SpeaksThroughTheServer) {
  auto engine = Engine();
  EXPECT_EQ(engine->TtsIsEnable(), 1);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(engine->TtsPlay("Hello", 1), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_TTS_DONE) == 1; }, 10));
  // The sound is heard before the message: at least the length of the word.
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_LT(engine->LastTtsFirstSampleMs(), 1000.0);
}

TEST_F(PulseEngineTest, ListensToTheServersSource) {
  auto engine = Engine();
  ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
  // About one level every 30 ms, silence on the null source.
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_SPEECH_LEVEL) >= 10; }, 5));
  EXPECT_EQ(m_window.m_got.front().first, WM_SPEECH_LEVEL);
  EXPECT_EQ(m_window.m_got.front().second, -7200);
  engine->AllStop(0);
  QCoreApplication::processEvents();
  size_t seen = m_window.m_got.size();
  WaitFor([] { return false; }, 0.5);
  EXPECT_EQ(m_window.m_got.size(), seen);
}

// ALSA's default device goes to the server through the pulse plugin (libasound2-plugins),
// as on a desktop; so the ALSA backend is tried for real here too.
TEST_F(PulseEngineTest, AlsaDefaultDeviceSpeaksAndListens) {
  auto engine = Engine("alsa", "alsa");
  ASSERT_EQ(engine->TtsPlay("Hi", 1), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_TTS_DONE) == 1; }, 10));
  ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_SPEECH_LEVEL) >= 10; }, 5));
  engine->AllStop(0);
}

TEST_F(PulseEngineTest, ServerThatDisappearsWhileListeningSaysTheDeviceFailed) {
  auto engine = Engine();
  ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_SPEECH_LEVEL) >= 3; }, 5));
  m_server->Kill();
  // One no-match that names the device, not a learner who said nothing recognisable.
  EXPECT_TRUE(WaitFor([&] { return m_window.Count(WM_SPEECH_NOMATCH) == 1; }, 10));
  WaitFor([] { return false; }, 0.5);
  EXPECT_EQ(m_window.Count(WM_SPEECH_NOMATCH), 1);
  for (const auto& m : m_window.m_got) {
    if (m.first == WM_SPEECH_NOMATCH) {
      EXPECT_EQ(uintptr_t(m.second), SPEECH_NOMATCH_DEVICE_FAILED);
    }
  }
  EXPECT_EQ(engine->AllStop(0), 1);  // returns: nothing hangs on the dead connection
  // Without a server, PulseAudio output cannot be had.
  SpeechSettings s;
  s.audio.input = "null";
  s.audio.output = "pulse";
  CBoardEngine offline(s);
  EXPECT_EQ(offline.Initialize(&m_window, m_grammar.c_str(), "/tmp/a.pcm", "/tmp/t.pcm"), 0);
}

// A stopped server (SIGSTOP) accepts connections and answers nothing: no call of the
// window's thread may wait for it.
class StalledServerTest : public PulseEngineTest {
 protected:
  void Stall() { ASSERT_EQ(::kill(m_server->Pid(), SIGSTOP), 0); }
  void Resume() { ::kill(m_server->Pid(), SIGCONT); }
  void TearDown() override {
    if (m_server) Resume();
    PulseEngineTest::TearDown();
  }
  // Runs call on another thread and gives its time in ms; one that hangs is let go by
  // resuming the server, and counts as taking for ever.
  double Timed(const std::function<void()>& call) {
    auto start = std::chrono::steady_clock::now();
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      Resume();
      done.wait();
      return 1e9;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
};

TEST_F(StalledServerTest, StopReturnsWithinASecondWhateverTheServerDoes) {
  auto engine = Engine();
  ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_SPEECH_LEVEL) >= 3; }, 5));
  Stall();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the capture now waits
  EXPECT_LT(Timed([&] { engine->AllStop(0); }), 1000.0) << "stop while listening";

  Resume();
  ASSERT_EQ(engine->TtsPlay("This sentence is long enough to be stopped while it plays.", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Stall();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(Timed([&] { engine->AllStop(0); }), 1000.0) << "stop while speaking";
  // Starting again while the server hangs fails in time instead of waiting for it.
  int listening = -1;
  EXPECT_LT(Timed([&] { listening = engine->ActivateStartSentence(0, 500, 0); }), 1500.0);
  EXPECT_EQ(listening, 0);
  EXPECT_LT(Timed([&] { engine.reset(); }), 1500.0) << "the engine's end";
}

TEST_F(StalledServerTest, StartWithAStalledServerGoesOnAndTellsItIsNotAnswering) {
  Stall();
  SpeechSettings s;
  s.audio.input = "auto";
  s.audio.output = "auto";
  CBoardEngine engine(s);
  int ok = -1, enabled = -1;
  EXPECT_LT(Timed([&] { ok = engine.Initialize(&m_window, m_grammar.c_str(), "/tmp/a.pcm", "/tmp/t.pcm"); }),
            2500.0);
  EXPECT_EQ(ok, 1) << "the start reaches the main menu";
  EXPECT_LT(Timed([&] { enabled = engine.TtsIsEnable(); }), 1500.0);
  EXPECT_EQ(enabled, 0) << "which then says the sound does not answer";
  // Once the server answers again, so does the engine.
  Resume();
  EXPECT_TRUE(WaitFor([&] { return engine.TtsIsEnable() == 1; }, 10));
  engine.AllStop(0);
}

}  // namespace
}  // namespace tv::board
