// The file input reads what libsndfile reads, as 16 kHz mono: copies of one recording in
// other sample formats, rates and channel counts (made by sox) come back as the original.

#include "board/audio_device.h"
#include "test_audio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tv::board {
namespace {

TEST(AudioFile, EveryFormatReadsAsTheRecording) {
  ASSERT_TRUE(test::Sox("--version >/dev/null")) << "sox is needed (scripts/deps/speech-bench.txt)";
  // A 300 Hz tone under full scale with some noise: every format below can carry it.
  std::vector<int16_t> original = test::Noise(1.0, 300.0, 11);
  for (size_t i = 0; i < original.size(); ++i)
    original[i] = int16_t(original[i] + 12000.0 * std::sin(2 * M_PI * 300.0 * double(i) / SAMPLE_RATE));
  std::string source = test::WriteWav("original.wav", original);
  struct Case {
    const char* name;
    const char* soxOptions;  // of the copy
    double tolerance;        // largest difference per sample
    bool sameLength;
  } cases[] = {
      {"32-bit float", "-e floating-point -b 32", 0, true},
      {"64-bit float", "-e floating-point -b 64", 0, true},
      {"24-bit PCM", "-e signed-integer -b 24", 0, true},
      {"32-bit PCM", "-e signed-integer -b 32", 0, true},
      {"8-bit unsigned PCM", "-e unsigned-integer -b 8", 400, true},  // sox dithers to 8 bits
      {"FLAC", "-t flac", 0, true},
      {"stereo float", "-e floating-point -b 32 -c 2", 1, true},
      {"44.1 kHz", "-r 44100", 2500, false},  // resampled twice: the length and shape hold
  };
  for (const auto& c : cases) {
    std::string copy = test::TempDir() + "/copy." + (std::string(c.soxOptions).find("flac") != std::string::npos ? "flac" : "wav");
    ASSERT_TRUE(test::Sox(source + " " + c.soxOptions + " " + copy)) << c.name;
    std::vector<int16_t> read;
    std::string error;
    ASSERT_TRUE(ReadAudioFile(copy, &read, &error)) << c.name << ": " << error;
    if (c.sameLength) ASSERT_EQ(read.size(), original.size()) << c.name;
    else ASSERT_NEAR(double(read.size()), double(original.size()), 40.0) << c.name;
    double worst = 0, energy = 0;
    for (size_t i = 200; i + 200 < std::min(read.size(), original.size()); ++i) {
      worst = std::max(worst, std::abs(double(read[i]) - original[i]));
      energy += double(read[i]) * read[i];
    }
    EXPECT_LE(worst, c.tolerance) << c.name;
    EXPECT_GT(energy, 1e6 * double(read.size())) << c.name << " reads as near silence";
  }
}

}  // namespace
}  // namespace tv::board
