#pragma once
// Recognition and pronunciation scoring with PocketSphinx. Two decoders see the same
// audio: a forced search through a grammar that accepts only the expected sentence (or
// one of the command phrases), and a free phone loop. Their acoustic scores per frame
// give a goodness of pronunciation (GOP) for the utterance and for each word; it is
// mapped onto 0..100. Audio is fed while the learner speaks, so that only the end of
// the search is left when the utterance ends.
//
// For a sentence a third search aligns its sounds (board/phone_grammar.h), with the
// sounds Korean speakers are known to say for some of them as alternatives; a sound
// taken for another, left out or followed by a vowel is then judged on its own frames
// against the best single phone, and told when that confirms it.

#include <cstdint>
#include <string>
#include <vector>

typedef struct ps_decoder_s ps_decoder_t;

namespace tv::board {

struct ScorerConfig {
  std::string modelDir = "/usr/share/pocketsphinx/model/en-us/en-us";
  std::string dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
  std::string phoneLm = "/usr/share/pocketsphinx/model/en-us/en-us-phone.lm.bin";
  // How many of an utterance's weakest words have their sounds judged (0: every word).
  int judgedWords = 2;
};

// One sound of a word as the forced search over phones aligned it.
struct PhoneScore {
  std::string phone;  // expected, CMU phone set ("L")
  std::string said;   // what the phone search took: the phone, a sound often said for
                      // it ("R"), or "" when it was left out
  std::string added;  // a vowel said after a word's last consonant, or ""
  // Per frame, the expected phone against the best single phone over the same frames
  // (<= 0); judged for the weakest words and for sounds taken for another, 0 for the
  // others.
  double gop = 0.0;
  bool judged = false;
  int firstFrame = 0;
  int lastFrame = -1;  // before firstFrame when left out
  int addedFirst = 0, addedLast = -1;
  double addedGop = 0.0;  // silence against the vowel over the vowel's frames
  std::string heard;  // the best single phone over its frames ("SIL" for silence)
};

struct WordScore {
  std::string word;
  int score = 0;       // 0..100
  double gop = 0.0;    // per frame, <= 0 for a good match
  int firstFrame = 0;
  int lastFrame = 0;
  // The word's sounds in order (empty when the phones could not be aligned), and the
  // weakest of them: -1 when none is weak enough to tell the learner.
  std::vector<PhoneScore> phones;
  int weakPhone = -1;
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
  bool SetGrammar(ps_decoder_t* ps, const std::string& name, const std::string& jsgf);
  // The sentence as a grammar of its sounds, each pronunciation of a word an alternative.
  void JudgeSounds(UtteranceScore* result);
  std::string PhoneJsgf(const std::string& sentence, std::vector<std::vector<std::vector<std::string>>>* words);

  std::string m_dictionary;
  ps_decoder_t* m_forced = nullptr;
  ps_decoder_t* m_loop = nullptr;
  // The forced search over the sentence's phones, each phone a word of its own (the
  // library of this age gives no phone segments of a word search).
  ps_decoder_t* m_phones = nullptr;
  // Judges one sound over its frames: the expected phone against the best of all.
  ps_decoder_t* m_judge = nullptr;
  std::vector<int16_t> m_samples;  // of the utterance, for the judge
  int m_judgedWords = 2;
  std::vector<float> m_forcedMean, m_loopMean, m_phonesMean;  // the model's cepstral means
  bool m_inUtterance = false;
  bool m_phoneUtterance = false;
  std::vector<std::vector<std::vector<std::string>>> m_phoneWords;  // per word, its pronunciations
  int m_grammarSerial = 0;
  std::vector<std::string> m_alternatives;  // of the utterance in progress
};

}  // namespace tv::board
