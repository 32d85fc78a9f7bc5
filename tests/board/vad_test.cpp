#include "board/vad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tv::board {
namespace {

// Frames of a 300 Hz tone at the given level (dBFS of its peak), or of silence.
std::vector<int16_t> Tone(int frames, double peakDb) {
  std::vector<int16_t> out(size_t(frames) * FRAME_SAMPLES);
  double amp = peakDb <= -96 ? 0.0 : 32767.0 * std::pow(10.0, peakDb / 20.0);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = int16_t(amp * std::sin(2 * M_PI * 300.0 * double(i) / 16000.0));
  return out;
}

struct Detection {
  int startFrame = -1;
  int endFrame = -1;
  bool cap = false;
};

Detection Feed(CVoiceActivity& vad, const std::vector<int16_t>& samples, int offset = 0) {
  Detection r;
  for (size_t f = 0; f * FRAME_SAMPLES < samples.size(); ++f) {
    auto ev = vad.Feed(samples.data() + f * FRAME_SAMPLES);
    if (ev == CVoiceActivity::Event::Start && r.startFrame < 0) r.startFrame = offset + int(f);
    if (ev == CVoiceActivity::Event::End && r.endFrame < 0) {
      r.endFrame = offset + int(f);
      r.cap = vad.EndedByCap();
    }
  }
  return r;
}

std::vector<int16_t> Concat(std::initializer_list<std::vector<int16_t>> parts) {
  std::vector<int16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(VoiceActivity, FindsUtterancesAndTheirEnds) {
  struct Case {
    const char* name;
    std::vector<int16_t> audio;
    int trailingMs;
    int startFrame;  // -1: none
    int endFrame;    // -1: none
    bool cap;
  } cases[] = {
      {"silence", Tone(300, -96), 500, -1, -1, false},
      {"steady quiet room", Tone(300, -62), 500, -1, -1, false},
      {"speech after silence", Concat({Tone(50, -96), Tone(100, -20), Tone(100, -96)}), 500,
       54, 199, false},
      {"speech from the first frame", Concat({Tone(100, -20), Tone(100, -96)}), 500, 4, 149,
       false},
      {"short trailing silence", Concat({Tone(50, -96), Tone(100, -20), Tone(100, -96)}), 200,
       54, 169, false},
      {"a pause shorter than the trailing silence", 
       Concat({Tone(50, -96), Tone(50, -20), Tone(30, -96), Tone(50, -20), Tone(80, -96)}), 500,
       54, 229, false},
      {"talk that never stops", Tone(1700, -20), 500, 4, 1499, true},  // 15 s with the lead-in
  };
  for (const auto& c : cases) {
    CVoiceActivity vad(c.trailingMs, 15000);
    Detection r = Feed(vad, c.audio);
    EXPECT_EQ(r.startFrame, c.startFrame) << c.name;
    EXPECT_EQ(r.endFrame, c.endFrame) << c.name;
    EXPECT_EQ(r.cap, c.cap) << c.name;
  }
}

TEST(VoiceActivity, UtteranceKeepsTheLeadIn) {
  CVoiceActivity vad(500, 15000);
  auto audio = Concat({Tone(50, -96), Tone(100, -20), Tone(60, -96)});
  Feed(vad, audio);
  // 25 frames up to and with the start frame, then every frame up to the end.
  EXPECT_EQ(vad.Utterance().size(), size_t(25 + (199 - 54)) * FRAME_SAMPLES);
}

TEST(MeterLevel, ScaleOfTheMeter) {
  EXPECT_EQ(MeterLevel(-96), -7200);
  EXPECT_EQ(MeterLevel(-72), -7200);
  EXPECT_EQ(MeterLevel(0), 1800);
  EXPECT_EQ(MeterLevel(-20), -700);
  std::vector<int16_t> silence(480, 0);
  EXPECT_EQ(LevelDb(silence.data(), 480), -96.0);
  std::vector<int16_t> full(480, 32767);
  EXPECT_NEAR(LevelDb(full.data(), 480), 0.0, 0.01);
}

}  // namespace
}  // namespace tv::board
