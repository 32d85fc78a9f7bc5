#include "board/listening.h"

#include "speech/vantrel_board.h"

#include <ctime>

namespace tv::board {
namespace {

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

constexpr int SAMPLES_PER_MS = 16;

}  // namespace

CListening::CListening(CScorer& scorer, ListeningConfig config)
    : m_scorer(scorer), m_config(std::move(config)),
      m_vad(m_config.trailingMs, m_config.maxUtteranceMs) {}

CListening::~CListening() {
  if (m_begun) m_scorer.End();
}

void CListening::Feed(const int16_t* samples, long n, std::vector<ListeningEvent>* events) {
  double cpu0 = ThreadCpuMs();
  m_pending.insert(m_pending.end(), samples, samples + n);
  size_t used = 0;
  while (m_pending.size() - used >= size_t(FRAME_SAMPLES)) {
    FeedFrame(m_pending.data() + used, events);
    used += FRAME_SAMPLES;
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + long(used));
  // Time spent between utterances is no utterance's.
  if (m_vad.InSpeech()) m_cpuMs += ThreadCpuMs() - cpu0;
}

void CListening::Finish(std::vector<ListeningEvent>* events) {
  std::vector<int16_t> silence(FRAME_SAMPLES, 0);
  while (m_vad.InSpeech()) FeedFrame(silence.data(), events);
}

void CListening::FeedFrame(const int16_t* frame, std::vector<ListeningEvent>* events) {
  m_fed += FRAME_SAMPLES;
  CVoiceActivity::Event ev = m_vad.Feed(frame);
  if (ev == CVoiceActivity::Event::Start) {
    if (m_begun) m_scorer.End();
    const std::vector<int16_t>& leadIn = m_vad.Utterance();
    m_begun = m_scorer.Begin(m_config.alternatives, nullptr);
    if (m_begun) m_scorer.Feed(leadIn.data(), long(leadIn.size()));
    return;
  }
  if (m_vad.InSpeech() || ev == CVoiceActivity::Event::End) {
    if (m_begun) m_scorer.Feed(frame, FRAME_SAMPLES);
  }
  // In a room the detector calls good, the end of the last word is clear: once the
  // search has said the whole sentence, a short quiet ends it. In a noisy room a fading
  // last word sinks below the detector's threshold before it is over, so there the
  // whole trailing silence is waited for, as for speech that is not complete.
  if (ev == CVoiceActivity::Event::None && m_vad.InSpeech() && m_begun &&
      m_config.earlyTrailingMs > 0 && m_vad.QuietFrames() * 10 >= m_config.earlyTrailingMs &&
      m_scorer.FramesAfterEnd() >= 0 && JudgeInput(m_vad.Levels()) == INPUT_QUALITY_GOOD) {
    Ended(m_vad.EndNow(), true, events);
    return;
  }
  if (ev == CVoiceActivity::Event::End || ev == CVoiceActivity::Event::Cancel) {
    Ended(ev, false, events);
    return;
  }
  if (!m_vad.InSpeech()) {
    m_quietSamples += FRAME_SAMPLES;
    if (m_config.listenTimeoutMs > 0 &&
        m_quietSamples >= (long long)m_config.listenTimeoutMs * SAMPLES_PER_MS) {
      ListeningEvent timeout;
      timeout.kind = ListeningEvent::Timeout;
      timeout.endSample = m_fed;
      events->push_back(std::move(timeout));
      m_quietSamples = 0;
    }
  }
}

void CListening::Ended(CVoiceActivity::Event ev, bool early, std::vector<ListeningEvent>* events) {
  if (ev == CVoiceActivity::Event::Cancel) {
    // The room's noise: the recogniser's work on it is dropped and listening goes on.
    if (m_begun) m_scorer.End();
    m_begun = false;
    m_vad.TakeUtterance();
    return;
  }
  if (ev != CVoiceActivity::Event::End) return;
  double cpu0 = ThreadCpuMs();
  ListeningEvent e;
  e.early = early;
  e.capped = m_vad.EndedByCap();
  e.endSample = m_fed;
  e.levels = m_vad.Levels();
  e.quietMs = m_vad.EndingQuietFrames() * 10.0;
  if (m_begun) e.score = m_scorer.End();
  m_begun = false;
  e.samples = m_vad.TakeUtterance();
  e.cpuMs = m_cpuMs + (ThreadCpuMs() - cpu0);
  m_cpuMs = 0;
  m_heard = true;
  m_quietSamples = 0;
  events->push_back(std::move(e));
}

}  // namespace tv::board
