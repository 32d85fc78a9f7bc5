#pragma once
// Voice-activity detection on 10 ms frames of 16 kHz audio: an energy detector over an
// adaptive noise floor. It tells when an utterance starts (with a short lead-in kept)
// and when it ends (after the trailing silence, or at the length cap).

#include <cstdint>
#include <vector>

namespace tv::board {

constexpr int FRAME_SAMPLES = 160;  // 10 ms

// RMS level of samples in dB full scale (-96 for digital silence).
double LevelDb(const int16_t* samples, long n);
// The meter's scale: about -7200 for silence, 1800 at full scale.
int MeterLevel(double db);

class CVoiceActivity {
 public:
  enum class Event { None, Start, End };

  CVoiceActivity(int trailingSilenceMs, int maxUtteranceMs);
  // Feeds one frame; at Start the lead-in frames are already part of Utterance().
  Event Feed(const int16_t* frame);
  bool InSpeech() const { return m_inSpeech; }
  // The samples of the current (or just ended) utterance.
  const std::vector<int16_t>& Utterance() const { return m_utterance; }
  std::vector<int16_t> TakeUtterance();
  // Frames of the utterance that came before Start was reported (the lead-in).
  bool EndedByCap() const { return m_endedByCap; }

 private:
  int m_trailingFrames;
  int m_maxFrames;
  double m_floor = 0.0;
  bool m_haveFloor = false;
  bool m_inSpeech = false;
  bool m_endedByCap = false;
  int m_loudRun = 0;
  int m_quietRun = 0;
  int m_speechFrames = 0;
  std::vector<int16_t> m_leadIn;  // ring of recent frames before speech
  std::vector<int16_t> m_utterance;
};

}  // namespace tv::board
