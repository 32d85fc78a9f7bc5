// One dictation sentence without a screen: splitting into words, choosing blanks from
// the program's random sequence, answers in word order, marking and the percentage.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "learning/dictation_sentence.h"
#include "learning/study_list.h"

namespace tv {
namespace {

std::vector<std::string> WordsOf(const CDictationSentence& s) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < s.WordCount; ++i) out.push_back(s.Words[size_t(i)].Word);
  return out;
}

std::vector<int> BlanksOf(const CDictationSentence& s) {
  std::vector<int> out;
  for (int32_t i = 0; i < s.WordCount; ++i) out.push_back(s.Words[size_t(i)].IsBlank ? 1 : 0);
  return out;
}

std::string Words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "w" + std::to_string(i) + " ";
  return out;
}

TEST(DictationSentenceTest, Splitting) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"I don't know, really.", {"I", "don't", "know", "really"}},
      {"  \t Hello   world \r\n", {"Hello", "world"}},
      // Only spaces and the listed characters end words; a tab inside stays.
      {"50% ^up^ &co a\tb", {"50%", "^up^", "&co", "a\tb"}},
      {"a`b~c!d@e#f$g*h(i)j-k_l+m=n|o\\p[q]r{s}t;u:v\"w,x.y/z<A>B?C",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
        "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "A", "B", "C"}},
      {"\xC7\xD1\xB1\xDB, ok", {"\xC7\xD1\xB1\xDB", "ok"}},
      {"--- ... !!! ?", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    CDictationSentence s;
    s.Cursor = 7;
    s.SetSentence(c.text);
    EXPECT_EQ(WordsOf(s), c.words) << c.text;
    EXPECT_EQ(s.Cursor, 0);
  }
  CDictationSentence s;
  s.SetSentence("  keep me trimmed. ");
  EXPECT_EQ(s.Sentence, "keep me trimmed.");
}

TEST(DictationSentenceTest, FiftyWordsAtMost) {
  for (int n : {49, 50, 51, 60}) {
    CDictationSentence s;
    s.SetSentence(Words(n) + "last");
    const int kept = std::min(n + 1, 50);
    ASSERT_EQ(s.WordCount, kept) << n;
    EXPECT_EQ(s.Words[size_t(kept - 1)].Word, kept == n + 1 ? "last" : "w49") << n;
  }
  // A new sentence forgets the words, blanks and answers of the one before.
  CDictationSentence s;
  s.SetBlankMode(3);
  s.SetSentence(Words(10));
  s.ChooseBlanks();
  s.SubmitAnswer("x");
  s.SetSentence("one two");
  EXPECT_EQ(s.WordCount, 2);
  EXPECT_EQ(s.Words[2].Word, "");
  EXPECT_EQ(BlanksOf(s), (std::vector<int>{0, 0}));
  EXPECT_EQ(s.Words[0].Answer, "");
}

TEST(DictationSentenceTest, BlankMode) {
  const std::vector<std::pair<int, int>> cases = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 50}, {51, 50}};
  for (auto [n, mode] : cases) {
    CDictationSentence s;
    s.SetBlankMode(n);
    EXPECT_EQ(s.BlankMode, mode) << n;
  }
}

TEST(DictationSentenceTest, BlanksBySwapping) {
  // The flags of the first n words swapped with those at the drawn positions, the
  // upper halves of the sequence's values modulo the word count: from state 12345 the
  // draws are 2 3 0 0 for four words and 0 3 1 1 0 for five.
  CDictationSentence s;
  s.SetSentence("I don't know, really.");
  SeedRandom(12345);
  s.ChooseBlanks();
  EXPECT_EQ(BlanksOf(s), (std::vector<int>{0, 0, 0, 1}));
  s.SetSentence("a b c d e");
  SeedRandom(12345);
  s.ChooseBlanks(2);
  EXPECT_EQ(BlanksOf(s), (std::vector<int>{0, 1, 0, 0, 1}));

  // Level 0 blanks one word of four, each of them for some seed.
  std::set<int> chosen;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    CDictationSentence t;
    t.SetBlankMode(0 + 1);
    t.SetSentence("I don't know, really.");
    SeedRandom(seed * 2654435761u);
    t.ChooseBlanks(-1);
    const std::vector<int> b = BlanksOf(t);
    ASSERT_EQ(std::count(b.begin(), b.end(), 1), 1);
    chosen.insert(int(std::find(b.begin(), b.end(), 1) - b.begin()));
  }
  EXPECT_EQ(chosen.size(), 4u);

  struct Case {
    int level, words, blanks;
  };
  for (Case c : {Case{1, 5, 2}, Case{1, 1, 1}, Case{2, 3, 3}, Case{2, 50, 50}}) {
    CDictationSentence t;
    t.SetBlankMode(c.level + 1);
    t.SetSentence(Words(c.words));
    t.ChooseBlanks();
    const std::vector<int> b = BlanksOf(t);
    EXPECT_EQ(std::count(b.begin(), b.end(), 1), c.blanks) << c.level << " " << c.words;
  }
  // No words: nothing to choose (and nothing divided by zero).
  CDictationSentence t;
  t.SetSentence("?!");
  t.ChooseBlanks(2);
  EXPECT_EQ(t.WordCount, 0);
}

TEST(DictationSentenceTest, AnswersInWordOrder) {
  CDictationSentence s;
  s.SetBlankMode(2);
  s.SetSentence("one two three four");
  s.ChooseBlanks(0);  // nothing chosen: blanks set by hand
  s.Words[1].IsBlank = s.Words[3].IsBlank = true;
  EXPECT_EQ(s.BlankedText(), "one (     ) three (     ) ");
  EXPECT_EQ(s.SubmitAnswer("TWO "), 1);
  EXPECT_EQ(s.BlankedText(), "one (TWO ) three (     ) ");
  EXPECT_EQ(s.Cursor, 2);
  EXPECT_EQ(s.SubmitAnswer("fore"), -1);
  EXPECT_EQ(s.Answered, 2);
  EXPECT_EQ(s.BlankedText(), "one (TWO ) three (fore) ");
  // Nothing left to fill: nothing stored.
  EXPECT_EQ(s.SubmitAnswer("more"), 0);
  EXPECT_EQ(s.Answered, 2);
  s.MarkWords();
  EXPECT_EQ(s.Correct, 1);
  EXPECT_EQ(s.MarkOf(0), CDictationSentence::Mark::Normal);
  EXPECT_EQ(s.MarkOf(1), CDictationSentence::Mark::Right);
  EXPECT_EQ(s.MarkOf(2), CDictationSentence::Mark::Normal);
  EXPECT_EQ(s.MarkOf(3), CDictationSentence::Mark::Wrong);
  EXPECT_EQ(s.GetPercentage(), 50);
}

TEST(DictationSentenceTest, Matching) {
  struct Case {
    std::string answer, word;
    bool match;
  };
  const std::vector<Case> cases = {
      {"KNOW ", "know", true},   {"know,", "know", false}, {" Don'T\t", "don't", true},
      {"knew", "know", false},   {"kno", "know", false},   {"", "know", false},
      {"\xC7\xD1", "\xC7\xD1", true}, {"\xC7\xD1", "\xC7\xD2", false}, {"50%", "50%", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDictationSentence::AnswerMatches(c.answer, c.word), c.match) << c.answer << "|" << c.word;
}

TEST(DictationSentenceTest, Percentage) {
  struct Case {
    int level;
    std::string text;
    std::vector<std::string> answers;
    int percent;
  };
  // Every word is a blank at level 2; at levels 0 and 1 the answers go to whatever
  // words were chosen, so they are all wrong ("-") or the cases have one word.
  const std::vector<Case> cases = {
      {2, "one two three", {"one", "TWO", "tree"}, 66},
      {2, "one two three", {"one", "two", "three"}, 100},
      {0, "only", {"ONLY"}, 100},
      {0, "I don't know, really.", {"-"}, 0},
      {1, "single", {"single"}, 100},
      {1, "a b c", {"-", "-"}, 0},
      {2, "...", {}, 100},
  };
  for (const Case& c : cases) {
    CDictationSentence s;
    s.SetBlankMode(c.level + 1);
    s.SetSentence(c.text);
    s.ChooseBlanks();
    for (size_t i = 0; i < c.answers.size(); ++i)
      EXPECT_EQ(s.SubmitAnswer(c.answers[i]), i + 1 < c.answers.size() ? 1 : -1) << c.text;
    s.MarkWords();
    EXPECT_EQ(s.GetPercentage(), c.percent) << c.text;
  }
}

}  // namespace
}  // namespace tv
