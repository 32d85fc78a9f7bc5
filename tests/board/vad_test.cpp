#include "board/vad.h"
#include "speech/vantrel_board.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tv::board {
namespace {

// Frames of a 300 Hz tone at the given level (dBFS of its peak), or of silence.
std::vector<int16_t> Tone(int frames, double peakDb) {
  std::vector<int16_t> out(size_t(frames) * FRAME_SAMPLES);
  double amp = peakDb <= -96 ? 0.0 : 32767.0 * std::pow(10.0, peakDb / 20.0);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = int16_t(std::clamp(amp * std::sin(2 * M_PI * 300.0 * double(i) / 16000.0), -32768.0,
                                32767.0));
  return out;
}

// Frames of steady white noise at an RMS level in dBFS.
std::vector<int16_t> Hiss(int frames, double rmsDb, unsigned seed = 3) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> nd(0.0, 32768.0 * std::pow(10.0, rmsDb / 20.0));
  std::vector<int16_t> out(size_t(frames) * FRAME_SAMPLES);
  for (auto& s : out) s = int16_t(std::clamp(nd(rng), -32768.0, 32767.0));
  return out;
}

// Sample-wise sum of equally long parts.
std::vector<int16_t> Mix(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  std::vector<int16_t> out(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    out[i] = int16_t(std::clamp(int(a[i]) + (i < b.size() ? b[i] : 0), -32768, 32767));
  return out;
}

// Talk with the short pauses of speech: 300 ms on, 100 ms off.
std::vector<int16_t> Talk(int frames, double peakDb) {
  std::vector<int16_t> out;
  while (out.size() < size_t(frames) * FRAME_SAMPLES) {
    auto on = Tone(30, peakDb), off = Tone(10, -96);
    out.insert(out.end(), on.begin(), on.end());
    out.insert(out.end(), off.begin(), off.end());
  }
  out.resize(size_t(frames) * FRAME_SAMPLES);
  return out;
}

struct Detection {
  int startFrame = -1;
  int endFrame = -1;
  int cancelFrame = -1;
  bool cap = false;
};

Detection Feed(CVoiceActivity& vad, const std::vector<int16_t>& samples, int offset = 0) {
  Detection r;
  for (size_t f = 0; f * FRAME_SAMPLES < samples.size(); ++f) {
    auto ev = vad.Feed(samples.data() + f * FRAME_SAMPLES);
    if (ev == CVoiceActivity::Event::Start && (r.startFrame < 0 || r.cancelFrame >= r.startFrame))
      r.startFrame = offset + int(f);  // a start after a cancelled one replaces it
    if (ev == CVoiceActivity::Event::Cancel && r.cancelFrame < 0) r.cancelFrame = offset + int(f);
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
    int startFrame;   // -1: none
    int endFrame;     // -1: none
    bool cap;
    int cancelFrame;  // -1: none
  } cases[] = {
      {"silence", Tone(300, -96), 500, -1, -1, false, -1},
      {"steady quiet room", Tone(300, -62), 500, -1, -1, false, -1},
      {"speech after silence", Concat({Tone(50, -96), Tone(100, -20), Tone(100, -96)}), 500,
       54, 199, false, -1},
      {"speech from the first frame", Concat({Tone(100, -20), Tone(100, -96)}), 500, 4, 149,
       false, -1},
      {"short trailing silence", Concat({Tone(50, -96), Tone(100, -20), Tone(100, -96)}), 200,
       54, 169, false, -1},
      {"a pause shorter than the trailing silence", 
       Concat({Tone(50, -96), Tone(50, -20), Tone(30, -96), Tone(50, -20), Tone(80, -96)}), 500,
       54, 229, false, -1},
      // 15 s with the lead-in: the cap is the last resort for talk that goes on.
      {"talk that never stops", Talk(1700, -20), 500, 4, 1499, true, -1},
      // A steady noise louder than an ordinary room from the first frame is taken for a
      // start until the floor has learnt it (after the first second), then cancelled.
      {"steady -28 dBFS noise from the first frame", Hiss(400, -28), 500, 4, -1, false, 100},
      {"a steady tone is the room too", Tone(400, -20), 500, 4, -1, false, 100},
      // The same room with a voice in it: the voice ends 500 ms after its last frame.
      {"speech over a steady -28 dBFS floor",
       Mix(Hiss(500, -28), Concat({Tone(200, -96), Tone(100, -8), Tone(200, -96)})), 500, 204,
       349, false, 100},
      {"talk over a steady -25 dBFS floor",
       Mix(Hiss(600, -25), Concat({Tone(150, -96), Talk(200, -8), Tone(250, -96)})), 500, 154,
       389, false, 100},  // the talk's last 100 ms are a pause
      // A fan switched on while listening: taken for a start, learnt within 1.5 s.
      {"a fan switched on", Concat({Hiss(150, -70), Hiss(350, -30, 5)}), 500, 154, -1, false,
       299},
  };
  for (const auto& c : cases) {
    CVoiceActivity vad(c.trailingMs, 15000);
    Detection r = Feed(vad, c.audio);
    EXPECT_EQ(r.startFrame, c.startFrame) << c.name;
    EXPECT_EQ(r.endFrame, c.endFrame) << c.name;
    EXPECT_EQ(r.cap, c.cap) << c.name;
    EXPECT_EQ(r.cancelFrame, c.cancelFrame) << c.name;
  }
}

TEST(VoiceActivity, UtteranceKeepsTheLeadIn) {
  CVoiceActivity vad(500, 15000);
  auto audio = Concat({Tone(50, -96), Tone(100, -20), Tone(60, -96)});
  Feed(vad, audio);
  // 25 frames up to and with the start frame, then every frame up to the end.
  EXPECT_EQ(vad.Utterance().size(), size_t(25 + (199 - 54)) * FRAME_SAMPLES);
}

TEST(VoiceActivity, JudgesTheInputOfAnUtterance) {
  struct Case {
    const char* name;
    std::vector<int16_t> audio;
    int quality;
  } cases[] = {
      {"a clear voice in a quiet room",
       Mix(Hiss(300, -65), Concat({Tone(50, -96), Tone(100, -12), Tone(150, -96)})),
       INPUT_QUALITY_GOOD},
      // A loud onset starts it; the rest is only about 8 dB over the room.
      {"a voice 8 dB over the room",
       Mix(Hiss(456, -26),
           Concat({Tone(150, -96), Tone(6, -8), Tone(100, -15), Tone(200, -96)})),
       INPUT_QUALITY_NOISY},
      // A file input ends in digital silence, which is no room.
      {"the same voice at the end of a file",
       Concat({Mix(Hiss(306, -26),
                   Concat({Tone(150, -96), Tone(6, -8), Tone(100, -15), Tone(50, -96)})),
               Tone(60, -96)}),
       INPUT_QUALITY_NOISY},
      {"a voice 20 dB over the room",
       Mix(Hiss(400, -40), Concat({Tone(150, -96), Tone(100, -17), Tone(150, -96)})),
       INPUT_QUALITY_GOOD},
      {"a voice too quiet, in a quiet room",
       Mix(Hiss(300, -80), Concat({Tone(50, -96), Tone(100, -50), Tone(150, -96)})),
       INPUT_QUALITY_QUIET},
      {"a quiet voice 17 dB over a quiet room",
       Mix(Hiss(400, -62), Concat({Tone(150, -96), Tone(100, -45), Tone(150, -96)})),
       INPUT_QUALITY_QUIET},
      {"a voice louder than full scale",
       Mix(Hiss(300, -65), Concat({Tone(50, -96), Tone(100, 6), Tone(150, -96)})),
       INPUT_QUALITY_CLIPPED},
  };
  for (const auto& c : cases) {
    CVoiceActivity vad(500, 15000);
    Detection r = Feed(vad, c.audio);
    ASSERT_GE(r.endFrame, 0) << c.name;
    EXPECT_EQ(JudgeInput(vad.Levels()), c.quality)
        << c.name << ": snr " << vad.Levels().snrDb << " clipped " << vad.Levels().clippedShare;
  }
  // Nothing heard yet: nothing to tell.
  CVoiceActivity fresh(500, 15000);
  EXPECT_EQ(JudgeInput(fresh.Levels()), INPUT_QUALITY_UNKNOWN);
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
