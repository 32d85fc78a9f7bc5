#pragma once
// Recognition and pronunciation scoring with PocketSphinx. Two decoders see the same
// audio: a forced search through a grammar that accepts only the expected sentence (or
// one of the command phrases), and a free phone loop. Their acoustic scores per frame
// give a goodness of pronunciation (GOP) for the utterance and for each word; it is
// mapped onto 0..100. Audio is fed while the learner speaks, so that only the end of
// the search is left when the utterance ends.

#include <cstdint>
#include <string>
#include <vector>

typedef struct ps_decoder_s ps_decoder_t;

namespace tv::board {

struct ScorerConfig {
  std::string modelDir = "/usr/share/pocketsphinx/model/en-us/en-us";
  std::string dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
  std::string phoneLm = "/usr/share/pocketsphinx/model/en-us/en-us-phone.lm.bin";
};

struct WordScore {
  std::string word;
  int score = 0;       // 0..100
  double gop = 0.0;    // per frame, <= 0 for a good match
  int firstFrame = 0;
  int lastFrame = 0;
};

struct UtteranceScore {
  bool matched = false;  // the forced search reached the end of the grammar
  std::string text;      // the words recognised (the sentence or the phrase)
  double gop = 0.0;      // over the frames of the words
  int measure = 0;       // 0..100: how well the utterance matches the expected words
  int pron = 0;          // 0..100: pronunciation, stricter than the match
  std::vector<WordScore> words;
  int frames = 0;
};

// GOP per frame to 0..100: of an utterance, and of one word.
int GopToMeasure(double gop);
int WordGopToScore(double gop);
int GopToPron(double gop);

class CScorer {
 public:
  CScorer();
  ~CScorer();
  CScorer(const CScorer&) = delete;
  CScorer& operator=(const CScorer&) = delete;

  // Loads the models with the dictionary's entries for the words of `sentences` only
  // (others are looked up when they are first needed).
  bool Init(const ScorerConfig& config, const std::vector<std::string>& sentences, std::string* error);
  // Gives the words of the sentences that the decoder does not know yet their
  // pronunciations: the dictionary's, or espeak-ng's for words it lacks; false when
  // some word has none. Begin does this for its alternatives.
  bool PrepareWords(const std::vector<std::string>& sentences);
  // Starts an utterance against alternatives (one sentence, or the command phrases).
  bool Begin(const std::vector<std::string>& alternatives, std::string* error);
  void Feed(const int16_t* samples, long n);
  // Frames that the forced search's best path through the audio fed so far has spent
  // after the last word of one of the alternatives, all of whose words it has said;
  // -1 while it has not completed one. The utterance may end once this is long enough.
  int FramesAfterEnd();
  UtteranceScore End();
  // Whole recording at once (tools and tests).
  UtteranceScore ScoreRecording(const std::vector<std::string>& alternatives,
                                const std::vector<int16_t>& samples);

 private:
  bool SetGrammar(const std::string& name, const std::string& jsgf);

  std::string m_dictionary;
  ps_decoder_t* m_forced = nullptr;
  ps_decoder_t* m_loop = nullptr;
  std::vector<float> m_forcedMean, m_loopMean;  // the model's cepstral means
  bool m_inUtterance = false;
  int m_grammarSerial = 0;
  std::vector<std::string> m_alternatives;  // of the utterance in progress
};

}  // namespace tv::board
