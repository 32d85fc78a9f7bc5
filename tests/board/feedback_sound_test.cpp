// The feedback sounds are heard to their end before the call returns, and the window's
// thread keeps handling its events meanwhile.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "board/audio_device.h"
#include "board/feedback_sound.h"
#include "temp_dir.h"

namespace {

TEST(FeedbackSoundTest, PlaysToTheEndWhileTheWindowKeepsWorking) {
  int argc = 1;
  char name[] = "feedback_sound_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  TempDir dir;
  ::setenv("TALVENOR_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  const std::string wav = dir / "ready.wav";
  const std::string heard = dir / "heard.wav";
  std::vector<int16_t> samples(tv::board::SAMPLE_RATE * 6 / 10, 1000);  // 0.6 s
  ASSERT_TRUE(tv::board::WriteWavFile(wav, samples, nullptr));
  ::setenv("TALVENOR_SPEECH_OUTPUT", ("file:" + heard).c_str(), 1);
  ::setenv("TALVENOR_SPEECH_REALTIME", "1", 1);

  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(tv::PlaySoundToEnd(wav));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 0.55);
  EXPECT_GE(ticks, 5);  // timers (and paints) ran while it played
  std::vector<int16_t> out;
  ASSERT_TRUE(tv::board::ReadAudioFile(heard, &out, nullptr));
  EXPECT_EQ(out.size(), samples.size());

  EXPECT_FALSE(tv::PlaySoundToEnd(dir / "missing.wav"));
  ::unsetenv("TALVENOR_SPEECH_OUTPUT");
  ::unsetenv("TALVENOR_REGISTRY_DIR");
}

}  // namespace
