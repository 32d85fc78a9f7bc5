#pragma once
// Recognition and pronunciation scoring with PocketSphinx. Two decoders see the same
// audio: a forced search through a grammar that accepts only the expected sentence (or
// one of the command phrases), and a free phone loop. Their acoustic scores per frame
// give a goodness of pronunciation (GOP) for the utterance and for each word; it is
// mapped onto 0..100. Audio is fed while the learner speaks, so that only the end of
// the search is left when the utterance ends.
//
// For a sentence a third search aligns its sounds (board/phone_grammar.h), and a fourth
// hears the sentence with each word also said with one of the changes Korean speakers
// are known to make (a sound said as another, a last consonant left out or followed by a
// vowel): a change is told where the changed word fits the audio better than the word
// itself by a margin, and the phone search's choice of sounds and the free loop's
// phones over the sound's frames back it as each change needs.

#include "board/vad.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef struct ps_decoder_s ps_decoder_t;

namespace tv::board {

struct ScorerConfig {
  std::string modelDir = "/usr/share/pocketsphinx/model/en-us/en-us";
  std::string dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
  std::string phoneLm = "/usr/share/pocketsphinx/model/en-us/en-us-phone.lm.bin";
};

// One sound of a word as the forced search over phones aligned it.
struct PhoneScore {
  std::string phone;  // expected, CMU phone set ("L")
  std::string said;   // what was said: the phone, a sound often said for it ("R"), or ""
                      // when it was left out
  std::string added;  // a vowel said after a word's last consonant, or ""
  int firstFrame = 0;
  int lastFrame = -1;  // before firstFrame when the phone search found it left out
  int addedFirst = 0, addedLast = -1;
  // The other evidence on the sound, whether a change is told or not: what the phone
  // search took for it ("" left out, with any vowel after it), and the frames of the
  // free phone loop over the sound's frames that heard the sound itself and that heard
  // the sound Korean speakers say for it.
  std::string searched, searchedAdded;
  int loopOwn = 0, loopOther = 0;
};

// The word search's best change of a word, told or not: the sound's place (-1: the word
// as the dictionary says it), what was said, the margin (how much better the word said
// with the change fits the audio than the word as the dictionary says it, over the word
// and the silence beside it, per frame of the word) and the frames of an added vowel.
struct HeardChange {
  int pos = -1;
  std::string said, added;
  double margin = 0.0;
  int addedFrames = 0;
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
  HeardChange change;
};

// One segment of a search's best path: a word, filler or phone with its frames and
// acoustic score.
struct PathSegment {
  std::string name;
  int firstFrame = 0, lastFrame = 0;
  int ascr = 0;
};

struct UtteranceScore {
  bool matched = false;  // the forced search reached the end of the grammar
  std::string text;      // the words recognised (the sentence or the phrase)
  double gop = 0.0;      // over the frames of the words
  int measure = 0;       // 0..100: how well the utterance matches the expected words
  int pron = 0;          // 0..100: pronunciation, stricter than the match
  std::vector<WordScore> words;
  int frames = 0;
  InputLevels levels;    // the room and the voice, as the scores took them
  // The forced search's and the loop's paths the scores were made of (for the benchmarks).
  std::vector<PathSegment> forcedPath, loopPath;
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
  std::string PhoneJsgf(const std::string& sentence, std::vector<std::vector<std::vector<std::string>>>* words);

  std::string m_dictionary;
  ps_decoder_t* m_forced = nullptr;
  ps_decoder_t* m_loop = nullptr;
  // The forced search over the sentence's phones, each phone a word of its own (the
  // library of this age gives no phone segments of a word search).
  ps_decoder_t* m_phones = nullptr;
  // The sentence with each word also said with one of the known changes, whole words in
  // their context: which of them the learner said.
  ps_decoder_t* m_variants = nullptr;
  std::vector<float> m_variantsMean;
  bool m_variantUtterance = false;
  std::map<std::string, std::string> m_variantNames;  // phones -> its entry's name
  int m_variantSerial = 0;
  // Per word of the utterance: each alternative's name -> the change it stands for (pos
  // -1: the word as the dictionary says it), with the pronunciation it changes.
  struct Variant {
    std::vector<std::string> pron;
    int pos = -1;
    std::string said, added;
  };
  std::vector<std::map<std::string, Variant>> m_wordVariants;
  std::string VariantJsgf();
  void ReadVariants(const std::vector<double>& forcedPerFrame, UtteranceScore* result);
  std::vector<float> m_forcedMean, m_loopMean, m_phonesMean;  // the model's cepstral means
  // The level of each 10 ms frame fed (and the samples short of a frame): the room and
  // the voice of the utterance, which say how far its scores can be trusted.
  CFrameLevel m_frameLevel;
  std::vector<double> m_frameDb;
  std::vector<int16_t> m_partFrame;
  bool m_inUtterance = false;
  bool m_phoneUtterance = false;
  std::vector<std::vector<std::vector<std::string>>> m_phoneWords;  // per word, its pronunciations
  int m_grammarSerial = 0;
  std::vector<std::string> m_alternatives;  // of the utterance in progress
};

}  // namespace tv::board
