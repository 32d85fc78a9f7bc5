#pragma once
// Voice-activity detection on 10 ms frames of 16 kHz audio: an energy detector over a
// noise floor that is the quietest frame of the last 1.5 s, followed before and during
// an utterance, so that a steady noise (a fan, a humming laptop) is the room and not a
// voice. It tells when an utterance starts (with a short lead-in kept), when it ends
// (after the trailing silence, or at the length cap), and when what it took for a start
// turned out to be the room's noise (the utterance is cancelled).

#include <cstdint>
#include <deque>
#include <vector>

namespace tv::board {

constexpr int FRAME_SAMPLES = 160;  // 10 ms

// RMS level of samples in dB full scale (-96 for digital silence).
double LevelDb(const int16_t* samples, long n);
// The meter's scale: about -7200 for silence, 1800 at full scale.
int MeterLevel(double db);

// How the input of one utterance sounded: the room, the voice over it, clipping.
struct InputLevels {
  double noiseDb = -96;      // the room (power of the frames near the floor)
  double speechDb = -96;     // the voice (power of the frames well above it, room removed)
  double snrDb = 0;          // speechDb - noiseDb
  double clippedShare = 0;   // share of the voice's samples stuck at full scale
  bool valid = false;
};

// What an utterance's levels mean for its score: a tv::INPUT_QUALITY_* value.
int JudgeInput(const InputLevels& levels);

// The level of each 10 ms frame above about 100 Hz, as the detector hears it: rumble
// below wanders by many dB and carries nothing of a voice.
class CFrameLevel {
 public:
  double Feed(const int16_t* frame);  // dBFS

 private:
  double m_in = 0, m_out = 0;  // state of the high-pass filter
};

// The room and the voice of an utterance from its frames' levels (CFrameLevel) and its
// samples, FRAME_SAMPLES to a level (null: clipping is not counted).
InputLevels MeasureLevels(const std::vector<double>& frameDb, const int16_t* samples);

class CVoiceActivity {
 public:
  // Cancel: the utterance reported at Start was the room's noise; nothing to score.
  enum class Event { None, Start, End, Cancel };

  CVoiceActivity(int trailingSilenceMs, int maxUtteranceMs);
  // Feeds one frame; at Start the lead-in frames are already part of Utterance().
  Event Feed(const int16_t* frame);
  bool InSpeech() const { return m_inSpeech; }
  // The samples of the current (or just ended) utterance.
  const std::vector<int16_t>& Utterance() const { return m_utterance; }
  std::vector<int16_t> TakeUtterance();
  bool EndedByCap() const { return m_endedByCap; }
  // Frames of quiet at the end of the utterance so far (0 outside an utterance).
  int QuietFrames() const { return m_inSpeech ? m_quiet : 0; }
  // The quiet frames that ended the last utterance.
  int EndingQuietFrames() const { return m_quiet; }
  // Ends the utterance in progress now, when the caller knows it is complete: End, or
  // Cancel when it was the room's noise (None outside an utterance).
  Event EndNow();
  // The floor in use now (dBFS).
  double FloorDb() const { return m_floor; }
  // Levels of the current (or just ended) utterance.
  InputLevels Levels() const;

 private:
  double RawFloor() const { return m_window.empty() ? -96.0 : m_window.front().second; }
  bool Confirmed() const;
  Event Close(bool capped);

  int m_trailingFrames;
  int m_maxFrames;
  long long m_frameNo = 0;  // frames since listening began
  CFrameLevel m_level;
  // Sliding minimum of the frame levels: (frame number, level), levels increasing.
  std::deque<std::pair<long long, double>> m_window;
  double m_floor = 0.0;
  bool m_inSpeech = false;
  bool m_endedByCap = false;
  int m_loudRun = 0;
  int m_quiet = 0;
  std::vector<int16_t> m_leadIn;  // ring of recent frames before speech
  std::vector<double> m_leadInDb;
  std::vector<int16_t> m_utterance;
  std::vector<double> m_utteranceDb;  // one level per frame of m_utterance
};

}  // namespace tv::board
