#pragma once
// One listening: audio from the input cut into utterances by the voice-activity detector,
// each recognised by the scorer while it is spoken. An utterance ends after the caller's
// trailing silence, or after a shorter one once the forced search has said the whole
// expected sentence (or a command phrase): the verdict then follows the last word
// closely, while a learner who pauses inside a sentence still has the full wait.
// The engine's worker runs one per listening; the benchmarks run it directly.

#include "board/scorer.h"
#include "board/vad.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tv::board {

struct ListeningConfig {
  std::vector<std::string> alternatives;  // the sentence, or the command phrases
  int trailingMs = 500;
  int earlyTrailingMs = 200;  // quiet that ends a complete utterance (0: never early)
  int maxUtteranceMs = 15000;
  int listenTimeoutMs = 0;    // no utterance for this long gives a timeout (0: never)
};

struct ListeningEvent {
  enum Kind { Utterance, Timeout } kind = Utterance;
  UtteranceScore score;
  std::vector<int16_t> samples;  // the utterance as recorded
  InputLevels levels;
  bool early = false;            // ended by the complete sentence and a short quiet
  bool capped = false;           // ended by the length cap
  double quietMs = 0;            // the quiet after the voice that ended it
  long long endSample = 0;       // samples of the listening fed when it ended
  double cpuMs = 0;              // detection, recognition and scoring of the utterance
};

class CListening {
 public:
  CListening(CScorer& scorer, ListeningConfig config);
  ~CListening();
  CListening(const CListening&) = delete;
  CListening& operator=(const CListening&) = delete;

  // Feeds samples (any count); the utterances that ended in them are appended to events.
  void Feed(const int16_t* samples, long n, std::vector<ListeningEvent>* events);
  // The input has ended: an utterance in progress is closed with silence.
  void Finish(std::vector<ListeningEvent>* events);
  bool InSpeech() const { return m_vad.InSpeech(); }
  // Whether any utterance has been reported.
  bool Heard() const { return m_heard; }
  // Samples taken so far (whole frames).
  long long FedSamples() const { return m_fed; }

 private:
  void FeedFrame(const int16_t* frame, std::vector<ListeningEvent>* events);
  void Ended(CVoiceActivity::Event ev, bool early, std::vector<ListeningEvent>* events);

  CScorer& m_scorer;
  ListeningConfig m_config;
  CVoiceActivity m_vad;
  std::vector<int16_t> m_pending;  // samples not yet cut into 10 ms frames
  bool m_begun = false;            // the scorer has an utterance in progress
  bool m_heard = false;
  long long m_fed = 0;
  long long m_quietSamples = 0;    // since listening began or the last utterance ended
  double m_cpuMs = 0;
};

}  // namespace tv::board
