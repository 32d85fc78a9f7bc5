#include "board/pron_dictionary.h"
#include "board/scorer.h"
#include "test_audio.h"

#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
