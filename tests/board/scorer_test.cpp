#include "board/phone_grammar.h"
#include "board/pron_dictionary.h"
#include "board/weak_sounds.h"
#include "board/scorer.h"
#include "test_audio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <cctype>
#include <algorithm>
#include <cstdlib>
#include "board/audio_device.h"

namespace {

using namespace tv::board;
using tv::board::test::Spoken;
using tv::board::test::TempDir;

TEST(PronDictionary, TakesOnlyTheWordsAskedForWithTheirAlternatives) {
  const std::string path = TempDir() + "/small.dict";
  std::ofstream(path) << "read R EH D\n"
                         "read(2) R IY D\n"
                         "reader R IY D ER\n"
                         "captain's K AE P T AH N Z\n"
                         "\n"
                         "tab\tT AE B  \n"
                         "(paren) P ER EH N\n"
                         "lonely\n"
                         "book(2) B UH K\n";
  struct Case {
    std::set<std::string> words;
    std::vector<std::string> names;  // entries found, in the file's order
  } cases[] = {
      {{"read"}, {"read", "read(2)"}},  // a word's alternatives, not a longer word sharing its start
      {{"reader", "captain's"}, {"reader", "captain's"}},
      {{"tab"}, {"tab"}},
      {{"book"}, {"book(2)"}},  // an alternative without its first entry still counts
      {{"lonely", "nothing", "(paren"}, {}},  // no phones; not there; a name is not split inside
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<PronEntry> entries;
    ASSERT_TRUE(ReadPronEntries(path, c.words, &entries, nullptr));
    std::vector<std::string> names;
    for (const PronEntry& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << (c.words.empty() ? "" : *c.words.begin());
  }
  std::vector<PronEntry> tab;
  ASSERT_TRUE(ReadPronEntries(path, {"tab"}, &tab, nullptr));
  ASSERT_EQ(tab.size(), 1u);
  EXPECT_EQ(tab[0].phones, "T AE B");
  EXPECT_EQ(FormatPronEntries(tab), "tab T AE B\n");

  EXPECT_EQ(WordsOf({"i read it", "read the book", ""}), (std::set<std::string>{"i", "read", "it", "the", "book"}));

  std::string error;
  std::vector<PronEntry> none;
  EXPECT_FALSE(ReadPronEntries(TempDir() + "/missing.dict", {"read"}, &none, &error));
  EXPECT_NE(error.find("missing.dict"), std::string::npos) << error;
}

// The decoders start with only the disc's words; a word learnt later (another disc,
// a sentence of a test) must come from the same dictionary and score exactly as if it
// had been there from the start, alternatives included ("read" has two).
TEST(Scorer, WordsLearntLaterScoreAsWordsGivenAtTheStart) {
  const std::vector<std::string> sentences = {"i read the captain's book yesterday", "play movie"};
  CScorer early, late;
  std::string error;
  ASSERT_TRUE(early.Init(ScorerConfig(), sentences, &error)) << error;
  ASSERT_TRUE(late.Init(ScorerConfig(), {}, &error)) << error;
  const std::vector<int16_t> said = Spoken("I read the captain's book yesterday.");
  for (const std::string& expected : sentences) {
    const UtteranceScore a = early.ScoreRecording({expected}, said);
    const UtteranceScore b = late.ScoreRecording({expected}, said);
    EXPECT_EQ(a.matched, b.matched) << expected;
    EXPECT_EQ(a.text, b.text) << expected;
    EXPECT_DOUBLE_EQ(a.gop, b.gop) << expected;
    ASSERT_EQ(a.words.size(), b.words.size()) << expected;
    for (size_t i = 0; i < a.words.size(); ++i) EXPECT_EQ(a.words[i].score, b.words[i].score) << a.words[i].word;
  }
  EXPECT_TRUE(early.ScoreRecording({sentences[0]}, said).matched);
  EXPECT_GT(early.ScoreRecording({sentences[0]}, said).measure, 40);

  // A word the dictionary lacks still gets a pronunciation (espeak-ng's).
  EXPECT_TRUE(late.PrepareWords({"the zorblaxian book"}));
  // A dictionary that cannot be read is an error at the start, not a silent engine.
  ScorerConfig broken;
  broken.dictionary = TempDir() + "/no-such.dict";
  CScorer none;
  EXPECT_FALSE(none.Init(broken, sentences, &error));
  EXPECT_NE(error.find("no-such.dict"), std::string::npos) << error;
}

// A learner saying espeak-ng phonemes ("[[...]]" input), in the same quiet room as Spoken.
std::vector<int16_t> SaidAsPhonemes(const std::string& phonemes) {
  const std::string wav = TempDir() + "/phonemes.wav";
  const std::string cmd = "espeak-ng -v en-us -w " + wav + " \"[[" + phonemes + "]]\"";
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<int16_t> speech;
  ReadAudioFile(wav, &speech, nullptr);
  std::vector<int16_t> out(size_t(0.4 * SAMPLE_RATE), 0);
  out.insert(out.end(), speech.begin(), speech.end());
  out.resize(out.size() + size_t(0.9 * SAMPLE_RATE), 0);
  const std::vector<int16_t> noise = tv::board::test::Noise(double(out.size()) / SAMPLE_RATE + 0.1, 30.0);
  for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(std::clamp(int(out[i]) + noise[i], -32768, 32767));
  return out;
}

// The phone search places every sound of the sentence, in the dictionary's order, each
// after the one before and inside its own word's stretch of the recording.
TEST(Scorer, AlignsTheSentencesSoundsInOrderOverTheWords) {
  CScorer scorer;
  std::string error;
  ASSERT_TRUE(scorer.Init(ScorerConfig(), {}, &error)) << error;
  const UtteranceScore r = scorer.ScoreRecording({"we found a map inside the bottle"},
                                                 Spoken("We found a map inside the bottle."));
  ASSERT_TRUE(r.matched);
  const std::vector<std::vector<std::string>> expected = {
      {"W", "IY"}, {"F", "AW", "N", "D"}, {"AH"}, {"M", "AE", "P"},
      {"IH", "N", "S", "AY", "D"}, {"DH", "AH"}, {"B", "AA", "T", "AH", "L"}};
  ASSERT_EQ(r.words.size(), expected.size());
  int previousEnd = -1;
  for (size_t w = 0; w < r.words.size(); ++w) {
    const WordScore& word = r.words[w];
    std::vector<std::string> phones;
    for (const PhoneScore& p : word.phones) phones.push_back(p.phone);
    EXPECT_EQ(phones, expected[w]) << word.word;
    for (const PhoneScore& p : word.phones) {
      EXPECT_EQ(p.said, p.phone) << word.word;
      EXPECT_LE(p.firstFrame, p.lastFrame) << word.word << " " << p.phone;
      EXPECT_GT(p.firstFrame, previousEnd) << word.word << " " << p.phone;
      previousEnd = std::max(previousEnd, p.lastFrame);
    }
    ASSERT_FALSE(word.phones.empty());
    // The two searches place a word's edges apart by a silence at most: most of the
    // word's frames are its sounds'.
    const int overlap = std::min(word.lastFrame, word.phones.back().lastFrame) -
                        std::max(word.firstFrame, word.phones.front().firstFrame) + 1;
    EXPECT_GE(overlap * 10, (word.lastFrame - word.firstFrame + 1) * 6) << word.word;
  }
}

// "right" said for "light": the sound told is the l, heard as an r; said right, the
// word has no sound to tell. Voice commands get no sounds.
TEST(Scorer, TellsTheSoundSaidAsAnother) {
  CScorer scorer;
  std::string error;
  ASSERT_TRUE(scorer.Init(ScorerConfig(), {}, &error)) << error;
  const UtteranceScore wrong = scorer.ScoreRecording({"the light is on"}, SaidAsPhonemes("D@ r'aIt Iz 0n"));
  ASSERT_TRUE(wrong.matched);
  ASSERT_EQ(wrong.words.size(), 4u);
  const WordScore& light = wrong.words[1];
  ASSERT_EQ(light.weakPhone, 0);
  EXPECT_EQ(light.phones[0].phone, "L");
  EXPECT_EQ(light.phones[0].said, "R");
  const std::vector<tv::WeakSound> told = WeakSoundsOf(wrong, 2);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0].word, "light");
  EXPECT_EQ(told[0].letters, "l");
  EXPECT_EQ(told[0].said, "R");
  EXPECT_EQ(told[0].wordIndex, 1);

  const UtteranceScore right = scorer.ScoreRecording({"the light is on"}, SaidAsPhonemes("D@ l'aIt Iz 0n"));
  ASSERT_TRUE(right.matched);
  ASSERT_EQ(right.words.size(), 4u);
  EXPECT_EQ(right.words[1].weakPhone, -1);
  EXPECT_EQ(right.words[1].phones[0].said, "L");

  const UtteranceScore command = scorer.ScoreRecording({"play movie", "stop movie"}, Spoken("play movie"));
  ASSERT_TRUE(command.matched);
  for (const WordScore& w : command.words) EXPECT_TRUE(w.phones.empty()) << w.word;
}

// A voice's v sounds much like a b to the model even said right, and its s like a th:
// the word search's margin alone tells too many or too few; with what the phone search
// took and the free loop heard, a b or an s is told where it was said, and a v said
// right keeps its word clear.
TEST(Scorer, TellsASoundSaidAsAnotherWhereTheSearchesAndTheLoopAgree) {
  CScorer scorer;
  std::string error;
  ASSERT_TRUE(scorer.Init(ScorerConfig(), {}, &error)) << error;
  struct Case {
    std::string sentence, phonemes;
    int phone;  // the sound told in the sentence's third word, -1: none
    std::string said;
  };
  const Case cases[] = {
      {"i said vine slowly", "aI s'Ed b'aIn sl'oUli", 0, "B"},
      {"i said seven slowly", "aI s'Ed s'Eb@n sl'oUli", 2, "B"},
      {"i said both slowly", "aI s'Ed b'oUs sl'oUli", 2, "S"},
      {"i said north slowly", "aI s'Ed n'o@s sl'oUli", 3, "S"},
      {"i said vote slowly", "aI s'Ed v'oUt sl'oUli", -1, ""},
      {"i said very slowly", "aI s'Ed v'Eri sl'oUli", -1, ""},
  };
  for (const Case& c : cases) {
    const UtteranceScore r = scorer.ScoreRecording({c.sentence}, SaidAsPhonemes(c.phonemes));
    ASSERT_TRUE(r.matched) << c.phonemes;
    ASSERT_EQ(r.words.size(), 4u) << c.phonemes;
    const WordScore& w = r.words[2];
    EXPECT_EQ(w.weakPhone, c.phone) << c.phonemes;
    if (w.weakPhone != c.phone || c.phone < 0) continue;
    EXPECT_EQ(w.phones[size_t(c.phone)].said, c.said) << c.phonemes;
    EXPECT_TRUE(w.phones[size_t(c.phone)].added.empty()) << c.phonemes;
  }
}

// Sentences said right in a voice's connected speech: "the" and "for" come in their
// weak forms, which the model hears nearly as "duh" and "puh"; no sound is told there.
TEST(Scorer, TellsNoSoundInAWordSaidInItsWeakForm) {
  CScorer scorer;
  std::string error;
  ASSERT_TRUE(scorer.Init(ScorerConfig(), {}, &error)) << error;
  for (const std::string sentence : {"the boy sat on the chair", "that is the way to the river",
                                     "thank you for the fish"}) {
    const UtteranceScore r = scorer.ScoreRecording({sentence}, Spoken(sentence));
    ASSERT_TRUE(r.matched) << sentence;
    for (const WordScore& w : r.words) {
      if (w.word != "the" && w.word != "for") continue;
      EXPECT_EQ(w.weakPhone, -1) << sentence << ": " << w.word;
    }
  }
}

// The changes of a word's end: a last consonant left out, a vowel said after it. Said
// right, the same sentence has nothing to tell.
TEST(Scorer, TellsALastConsonantLeftOutOrFollowedByAVowel) {
  CScorer scorer;
  std::string error;
  ASSERT_TRUE(scorer.Init(ScorerConfig(), {}, &error)) << error;
  struct Case {
    std::string sentence, phonemes;
    size_t word;
    int phone;  // -1: nothing told
    std::string said, added;  // added: "+" for any vowel
  };
  const Case cases[] = {
      {"i said hand slowly", "aI s'Ed h'and@ sl'oUli", 2, 3, "D", "+"},
      {"i said book slowly", "aI s'Ed b'Uk@ sl'oUli", 2, 2, "K", "+"},
      {"i said milk slowly", "aI s'Ed m'Il sl'oUli", 2, 3, "", ""},
      {"i said desk slowly", "aI s'Ed d'Es sl'oUli", 2, 3, "", ""},
      {"i said kid slowly", "aI s'Ed k'Id@ sl'oUli", 2, 2, "D", "+"},
      {"i said hand slowly", "aI s'Ed h'and sl'oUli", 2, -1, "", ""},
      {"i said book slowly", "aI s'Ed b'Uk sl'oUli", 2, -1, "", ""},
      {"i said milk slowly", "aI s'Ed m'Ilk sl'oUli", 2, -1, "", ""},
  };
  for (const Case& c : cases) {
    const UtteranceScore r = scorer.ScoreRecording({c.sentence}, SaidAsPhonemes(c.phonemes));
    ASSERT_TRUE(r.matched) << c.phonemes;
    ASSERT_GT(r.words.size(), c.word) << c.phonemes;
    const WordScore& w = r.words[c.word];
    ASSERT_EQ(w.weakPhone, c.phone) << c.phonemes;
    if (c.phone < 0) continue;
    EXPECT_EQ(w.phones[size_t(c.phone)].said, c.said) << c.phonemes;
    // Which vowel it was matters not to the learner.
    EXPECT_EQ(w.phones[size_t(c.phone)].added.empty(), c.added.empty()) << c.phonemes;
  }
}

// The phone search's words read back into the sentence: a sound taken for another, a
// last consonant left out (also when the next word begins with it) or followed by a
// vowel, and a word's second pronunciation.
TEST(PhoneGrammar, ReadsWhatWasSaidForEachSound) {
  const std::vector<std::vector<std::vector<std::string>>> words = {
      {{"B", "UH", "K"}}, {{"K", "IY", "P", "S"}}, {{"R", "EH", "D"}, {"R", "IY", "D"}}};
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> said;  // per sound "said[+added]", "-" left out
  } cases[] = {
      {{"p_b", "p_uh", "p_k", "p_k", "p_iy", "p_p", "p_s", "p_r", "p_eh", "p_d"},
       {"B", "UH", "K", "K", "IY", "P", "S", "R", "EH", "D"}},
      {{"p_b", "p_uh", "p_k", "p_iy", "p_p", "p_s", "s_r_l", "p_iy", "p_d"},
       {"B", "UH", "-", "K", "IY", "P", "S", "L", "IY", "D"}},
      {{"p_b", "p_uh", "p_k", "v_uh", "p_k", "p_iy", "p_p", "p_r", "p_eh", "p_d", "v_ah"},
       {"B", "UH", "K+UH", "K", "IY", "P", "-", "R", "EH", "D+AH"}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<SaidSound>> said;
    ASSERT_TRUE(ReadSaidSounds(c.names, words, &said)) << c.names.size();
    std::vector<std::string> got;
    for (const auto& word : said)
      for (const SaidSound& s : word) got.push_back((s.said.empty() ? "-" : s.said) + (s.added.empty() ? "" : "+" + s.added));
    EXPECT_EQ(got, c.said);
  }
  std::vector<std::vector<SaidSound>> said;
  EXPECT_FALSE(ReadSaidSounds({"p_b", "p_uh"}, words, &said));
  // Only the known confusions are alternatives, and the grammar offers them.
  EXPECT_EQ(ConfusedSounds("L"), std::vector<std::string>{"R"});
  EXPECT_TRUE(ConfusedSounds("K").empty());
  const std::string rule = WordSoundsRule({{"L", "AY", "T"}}, false);
  EXPECT_NE(rule.find("s_l_r"), std::string::npos) << rule;
  EXPECT_NE(rule.find("v_ah"), std::string::npos) << rule;
  EXPECT_EQ(WordSoundsRule({{"L", "AY", "T"}}, true).find("v_ah"), std::string::npos);
}

TEST(WeakSounds, LettersOfTheSound) {
  struct Case {
    const char* word;
    std::vector<std::string> phones;
    size_t index;
    const char* letters;
  } cases[] = {
      {"light", {"L", "AY", "T"}, 0, "l"},      {"light", {"L", "AY", "T"}, 1, "igh"},
      {"light", {"L", "AY", "T"}, 2, "t"},      {"think", {"TH", "IH", "NG", "K"}, 0, "th"},
      {"phone", {"F", "OW", "N"}, 0, "ph"},     {"coffee", {"K", "AA", "F", "IY"}, 2, "ff"},
      {"very", {"V", "EH", "R", "IY"}, 0, "v"}, {"zoo", {"Z", "UW"}, 0, "z"},
      {"book", {"B", "UH", "K"}, 2, "k"},       {"bread", {"B", "R", "EH", "D"}, 1, "r"},
      {"they", {"DH", "EY"}, 0, "th"},          {"lazy", {"L", "EY", "Z", "IY"}, 2, "z"},
      {"captain's", {"K", "AE", "P", "T", "AH", "N", "Z"}, 6, "s"},
  };
  for (const Case& c : cases) EXPECT_EQ(LettersOfSound(c.word, c.phones, c.index), c.letters) << c.word << " " << c.index;
}

// In a noisy room the frames near the room's level are the room's: a wrong sentence must
// not pass because the noise fits any words alike, while the right one still passes.
TEST(Scorer, RefusesAWrongSentenceInANoisyRoom) {
  CScorer scorer;
  std::string error;
  ASSERT_TRUE(scorer.Init(ScorerConfig(), {}, &error)) << error;
  struct Case {
    const char* said;
    const char* wrong;  // listened for instead
  } cases[] = {
      {"I can't find my grandmother's old key.", "look at that little bird on the fence"},
      {"Don't be afraid of the dark.", "look at that little bird on the fence"},
  };
  for (const Case& c : cases) {
    const std::vector<int16_t> speech = Spoken(c.said);
    const std::vector<int16_t> noisy = tv::board::test::MixAtLevel(
        speech, tv::board::test::SoxNoise(double(speech.size()) / SAMPLE_RATE, "whitenoise"),
        tv::board::test::ActiveLevelDb(speech) - 10.0);
    std::string right;
    for (const char* p = c.said; *p; ++p)
      if (std::isalpha(static_cast<unsigned char>(*p)) || *p == ' ' || *p == '\'')
        right += char(std::tolower(static_cast<unsigned char>(*p)));
    const UtteranceScore heard = scorer.ScoreRecording({right}, noisy);
    ASSERT_TRUE(heard.levels.valid) << c.said;
    EXPECT_NEAR(heard.levels.snrDb, 10.0, 4.0) << c.said;
    EXPECT_GE(heard.measure * 70, 3000) << c.said;
    const UtteranceScore wrong = scorer.ScoreRecording({c.wrong}, noisy);
    EXPECT_LT(wrong.matched ? wrong.measure * 70 : 0, 3000) << c.said << " heard as " << c.wrong;
    // In a quiet room the room plays no part.
    EXPECT_GT(scorer.ScoreRecording({right}, speech).levels.snrDb, 30.0) << c.said;
  }
}

// A word said as another leaves its audio partly to the silence beside it; that silence's
// shortfall must go mostly to the word that fits badly, not to a neighbour that also fits
// a little worse than the rest, so the replaced word gets the lowest bar.
TEST(Scorer, TheReplacedWordGetsTheLowestBar) {
  CScorer scorer;
  std::string error;
  ASSERT_TRUE(scorer.Init(ScorerConfig(), {}, &error)) << error;
  struct Case {
    const char* voice;
    const char* said;
    const char* expected;
    size_t replaced;
  } cases[] = {
      {"en-us+f3", "i can't find my grandmother's pencil key", "i can't find my grandmother's old key", 5},
      {"en-us+f3", "maybe monkey cat took it again", "maybe the cat took it again", 1},
  };
  for (const Case& c : cases) {
    const UtteranceScore s = scorer.ScoreRecording({c.expected}, Spoken(c.said, c.voice));
    ASSERT_TRUE(s.matched) << c.said;
    ASSERT_GT(s.words.size(), c.replaced) << c.said;
    std::string bars;
    for (const WordScore& w : s.words) bars += " " + w.word + "=" + std::to_string(w.score);
    for (size_t w = 0; w < s.words.size(); ++w) {
      if (w == c.replaced) continue;
      EXPECT_LT(s.words[c.replaced].score, s.words[w].score) << c.voice << ":" << bars;
    }
  }
}

}  // namespace
