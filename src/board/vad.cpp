#include "board/vad.h"

#include <algorithm>
#include <cmath>

namespace tv::board {
namespace {
constexpr int LEAD_IN_FRAMES = 25;      // 250 ms kept before the detected start
constexpr int START_FRAMES = 5;         // 50 ms above the threshold starts speech
constexpr double START_MARGIN_DB = 14.0;
constexpr double STAY_MARGIN_DB = 9.0;  // hysteresis: speech goes on above this
constexpr double ABSOLUTE_MIN_DB = -60.0;
constexpr double FLOOR_RISE_DB = 0.02;  // per frame, so a louder room is learnt in seconds
// A learner who talks from the first frame must not teach the floor their voice: the
// floor starts no higher than an ordinary room.
constexpr double INITIAL_FLOOR_MAX_DB = -45.0;
}  // namespace

double LevelDb(const int16_t* samples, long n) {
  if (n <= 0) return -96.0;
  double sum = 0;
  for (long i = 0; i < n; ++i) sum += double(samples[i]) * samples[i];
  double rms = std::sqrt(sum / double(n)) / 32768.0;
  if (rms <= 1.6e-5) return -96.0;
  return std::max(-96.0, 20.0 * std::log10(rms));
}

int MeterLevel(double db) {
  double level = 125.0 * db + 1800.0;
  return int(std::lround(std::clamp(level, -7200.0, 1800.0)));
}

CVoiceActivity::CVoiceActivity(int trailingSilenceMs, int maxUtteranceMs)
    : m_trailingFrames(std::max(1, trailingSilenceMs / 10)),
      m_maxFrames(std::max(10, maxUtteranceMs / 10)) {}

std::vector<int16_t> CVoiceActivity::TakeUtterance() {
  std::vector<int16_t> out;
  out.swap(m_utterance);
  return out;
}

CVoiceActivity::Event CVoiceActivity::Feed(const int16_t* frame) {
  double db = LevelDb(frame, FRAME_SAMPLES);
  if (!m_haveFloor) {
    m_floor = std::min(db, INITIAL_FLOOR_MAX_DB);
    m_haveFloor = true;
  }
  double startThreshold = std::max(m_floor + START_MARGIN_DB, ABSOLUTE_MIN_DB);
  double stayThreshold = std::max(m_floor + STAY_MARGIN_DB, ABSOLUTE_MIN_DB - 5.0);

  if (!m_inSpeech) {
    // The floor follows quiet frames down at once and rises slowly.
    if (db < m_floor) m_floor = db;
    else m_floor = std::min(db, m_floor + FLOOR_RISE_DB);
    m_leadIn.insert(m_leadIn.end(), frame, frame + FRAME_SAMPLES);
    if (m_leadIn.size() > size_t(LEAD_IN_FRAMES * FRAME_SAMPLES))
      m_leadIn.erase(m_leadIn.begin(), m_leadIn.begin() + FRAME_SAMPLES);
    m_loudRun = db > startThreshold ? m_loudRun + 1 : 0;
    if (m_loudRun >= START_FRAMES) {
      m_inSpeech = true;
      m_endedByCap = false;
      m_quietRun = 0;
      m_speechFrames = int(m_leadIn.size() / FRAME_SAMPLES);
      m_utterance = std::move(m_leadIn);
      m_leadIn.clear();
      m_loudRun = 0;
      return Event::Start;
    }
    return Event::None;
  }

  m_utterance.insert(m_utterance.end(), frame, frame + FRAME_SAMPLES);
  ++m_speechFrames;
  m_quietRun = db > stayThreshold ? 0 : m_quietRun + 1;
  if (m_quietRun >= m_trailingFrames || m_speechFrames >= m_maxFrames) {
    m_endedByCap = m_quietRun < m_trailingFrames;
    m_inSpeech = false;
    m_quietRun = 0;
    return Event::End;
  }
  return Event::None;
}

}  // namespace tv::board
