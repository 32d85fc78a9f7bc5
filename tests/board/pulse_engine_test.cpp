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

TEST_F(PulseEngineTest, ServerThatDisappearsWhileListeningGivesNoMatch) {
  auto engine = Engine();
  ASSERT_EQ(engine->ActivateStartSentence(0, 500, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return m_window.Count(WM_SPEECH_LEVEL) >= 3; }, 5));
  m_server->Kill();
  EXPECT_TRUE(WaitFor([&] { return m_window.Count(WM_SPEECH_NOMATCH) == 1; }, 10));
  EXPECT_EQ(engine->AllStop(0), 1);  // returns: nothing hangs on the dead connection
  // Without a server, PulseAudio output cannot be had.
  SpeechSettings s;
  s.audio.input = "null";
  s.audio.output = "pulse";
  CBoardEngine offline(s);
  EXPECT_EQ(offline.Initialize(&m_window, m_grammar.c_str(), "/tmp/a.pcm", "/tmp/t.pcm"), 0);
}

}  // namespace
}  // namespace tv::board
