#include "board/vad.h"

#include "speech/vantrel_board.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tv::board {
namespace {
constexpr int LEAD_IN_FRAMES = 25;      // 250 ms kept before the detected start
constexpr int START_FRAMES = 5;         // 50 ms above the threshold starts speech
constexpr double START_MARGIN_DB = 14.0;
constexpr double STAY_MARGIN_DB = 9.0;  // hysteresis: speech goes on above this
constexpr double ABSOLUTE_MIN_DB = -60.0;
// The floor is the quietest frame of this window. A steady noise is learnt within it,
// also while someone talks; speech has pauses shorter than it, so a voice never is.
constexpr int FLOOR_WINDOW_FRAMES = 150;
// A learner who talks from the first frame must not teach the floor their voice: for the
// first second the floor is no higher than an ordinary room. A steady noise louder than
// that is taken for a start at first; once the floor has learnt it, the "utterance" is
// found to have nothing above the room and is cancelled.
constexpr int INITIAL_FRAMES = 100;
constexpr double INITIAL_FLOOR_MAX_DB = -45.0;
// What the floor learnt must be passed by a voice, for as long as a start, to confirm an
// utterance that began before; a steady noise stays within a few dB of its quietest frame.
constexpr double CONFIRM_MARGIN_DB = STAY_MARGIN_DB;
// Levels are taken above about 100 Hz: rumble below (fans, traffic, a knocked table)
// wanders by many dB and carries nothing of a voice.
constexpr double HIGH_PASS_POLE = 0.9615;  // exp(-2 pi 100 / 16000)
// Frames within this of the floor are the room when the input is judged.
constexpr double ROOM_MARGIN_DB = 6.0;
// Judging the input: below this the room is too loud for a fair score...
constexpr double NOISY_SNR_DB = 15.0;
// ...and above this share of samples at full scale the voice was clipped.
constexpr double CLIPPED_SHARE = 0.002;
// ...and below this level the voice is too quiet (ordinary speech is around -18 dBFS).
constexpr double QUIET_SPEECH_DB = -40.0;
constexpr int CLIP_LEVEL = 32700;

double Power(double db) { return std::pow(10.0, db / 10.0); }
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

int JudgeInput(const InputLevels& l) {
  if (!l.valid) return tv::INPUT_QUALITY_UNKNOWN;
  if (l.clippedShare > CLIPPED_SHARE) return tv::INPUT_QUALITY_CLIPPED;
  // A quiet voice is the first thing to mend, also in a noisy room.
  if (l.speechDb < QUIET_SPEECH_DB) return tv::INPUT_QUALITY_QUIET;
  if (l.snrDb < NOISY_SNR_DB) return tv::INPUT_QUALITY_NOISY;
  return tv::INPUT_QUALITY_GOOD;
}

CVoiceActivity::CVoiceActivity(int trailingSilenceMs, int maxUtteranceMs)
    : m_trailingFrames(std::max(1, trailingSilenceMs / 10)),
      m_maxFrames(std::max(10, maxUtteranceMs / 10)) {}

std::vector<int16_t> CVoiceActivity::TakeUtterance() {
  std::vector<int16_t> out;
  out.swap(m_utterance);
  m_utteranceDb.clear();
  return out;
}

// Whether the utterance rises above the floor as it is now known: a voice does, the
// room's own noise taken for a start before the floor had learnt it does not.
bool CVoiceActivity::Confirmed() const {
  double threshold = std::max(m_floor + CONFIRM_MARGIN_DB, ABSOLUTE_MIN_DB);
  int run = 0;
  for (double db : m_utteranceDb) {
    run = db > threshold ? run + 1 : 0;
    if (run >= START_FRAMES) return true;
  }
  return false;
}

InputLevels CVoiceActivity::Levels() const {
  return MeasureLevels(m_utteranceDb, m_utterance.data());
}

InputLevels MeasureLevels(const std::vector<double>& frameDb, const int16_t* samples) {
  InputLevels l;
  if (frameDb.empty()) return l;
  // The room is judged by the utterance's own quietest frame: the floor may since have
  // dropped to the digital silence that closes a file input.
  double floor = 0;
  for (double db : frameDb)
    if (db > -95.0) floor = std::min(floor, db);
  double roomSum = 0, voiceSum = 0;
  int room = 0, voice = 0;
  for (double db : frameDb) {
    if (db <= -95.0) continue;
    if (db <= floor + ROOM_MARGIN_DB) {
      roomSum += Power(db);
      ++room;
    } else if (db > floor + STAY_MARGIN_DB) {
      voiceSum += Power(db);
      ++voice;
    }
  }
  if (voice == 0) return l;
  double roomPower = room ? roomSum / room : Power(floor + 2.0);
  double voicePower = std::max(voiceSum / voice - roomPower, roomPower * 1e-3);
  l.noiseDb = 10.0 * std::log10(std::max(roomPower, 1e-10));
  l.speechDb = 10.0 * std::log10(std::max(voicePower, 1e-10));
  l.snrDb = l.speechDb - l.noiseDb;
  // Samples at full scale, counted in the frames of the voice.
  long clipped = 0;
  for (size_t f = 0; samples && f < frameDb.size(); ++f) {
    if (frameDb[f] <= floor + STAY_MARGIN_DB) continue;
    const int16_t* s = samples + f * FRAME_SAMPLES;
    for (int k = 0; k < FRAME_SAMPLES; ++k) clipped += std::abs(int(s[k])) >= CLIP_LEVEL;
  }
  l.clippedShare = double(clipped) / (double(voice) * FRAME_SAMPLES);
  l.valid = true;
  return l;
}

double CFrameLevel::Feed(const int16_t* frame) {
  double sum = 0;
  for (int k = 0; k < FRAME_SAMPLES; ++k) {
    double x = frame[k];
    m_out = x - m_in + HIGH_PASS_POLE * m_out;
    m_in = x;
    sum += m_out * m_out;
  }
  double rms = std::sqrt(sum / FRAME_SAMPLES) / 32768.0;
  double db = rms <= 1.6e-5 ? -96.0 : std::max(-96.0, 20.0 * std::log10(rms));
  // The filter rings on after a sound that stops at once; a frame is never louder than
  // it is.
  return std::min(db, LevelDb(frame, FRAME_SAMPLES));
}

CVoiceActivity::Event CVoiceActivity::Feed(const int16_t* frame) {
  double db = m_level.Feed(frame);
  long long now = m_frameNo++;
  while (!m_window.empty() && m_window.back().second >= db) m_window.pop_back();
  m_window.emplace_back(now, db);
  while (m_window.front().first <= now - FLOOR_WINDOW_FRAMES) m_window.pop_front();
  m_floor = RawFloor();
  if (now < INITIAL_FRAMES) m_floor = std::min(m_floor, INITIAL_FLOOR_MAX_DB);
  double startThreshold = std::max(m_floor + START_MARGIN_DB, ABSOLUTE_MIN_DB);
  double stayThreshold = std::max(m_floor + STAY_MARGIN_DB, ABSOLUTE_MIN_DB - 5.0);

  if (!m_inSpeech) {
    m_leadIn.insert(m_leadIn.end(), frame, frame + FRAME_SAMPLES);
    m_leadInDb.push_back(db);
    if (m_leadInDb.size() > size_t(LEAD_IN_FRAMES)) {
      m_leadIn.erase(m_leadIn.begin(), m_leadIn.begin() + FRAME_SAMPLES);
      m_leadInDb.erase(m_leadInDb.begin());
    }
    m_loudRun = db > startThreshold ? m_loudRun + 1 : 0;
    if (m_loudRun >= START_FRAMES) {
      m_inSpeech = true;
      m_endedByCap = false;
      m_utterance = std::move(m_leadIn);
      m_utteranceDb = std::move(m_leadInDb);
      m_leadIn.clear();
      m_leadInDb.clear();
      m_loudRun = 0;
      m_quiet = 0;
      return Event::Start;
    }
    return Event::None;
  }

  m_utterance.insert(m_utterance.end(), frame, frame + FRAME_SAMPLES);
  m_utteranceDb.push_back(db);
  // The trailing quiet is counted against the floor as it is now, so that frames heard
  // before the floor had learnt a steady noise count once it has.
  int quiet = 0;
  for (auto it = m_utteranceDb.rbegin(); it != m_utteranceDb.rend() && quiet < m_trailingFrames;
       ++it, ++quiet)
    if (*it > stayThreshold) break;
  m_quiet = quiet;
  bool capped = int(m_utteranceDb.size()) >= m_maxFrames;
  if (quiet < m_trailingFrames && !capped) return Event::None;
  return Close(quiet < m_trailingFrames);
}

CVoiceActivity::Event CVoiceActivity::EndNow() {
  if (!m_inSpeech) return Event::None;
  return Close(false);
}

CVoiceActivity::Event CVoiceActivity::Close(bool capped) {
  m_inSpeech = false;
  m_endedByCap = capped;
  if (Confirmed()) return Event::End;
  // The room's noise: its last frames become the lead-in of whatever follows.
  size_t keep = std::min(m_utteranceDb.size(), size_t(LEAD_IN_FRAMES));
  m_leadInDb.assign(m_utteranceDb.end() - long(keep), m_utteranceDb.end());
  m_leadIn.assign(m_utterance.end() - long(keep * FRAME_SAMPLES), m_utterance.end());
  m_utterance.clear();
  m_utteranceDb.clear();
  return Event::Cancel;
}

}  // namespace tv::board
