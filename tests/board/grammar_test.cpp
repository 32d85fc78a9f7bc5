/*
 * Checks grammar text from caption to file: captions are turned into plain lowercase words,
 * numbers into spoken words, and lists of sentences into checksummed text that must read back
 * unchanged. Most tests run a table of cases through one call, with EXPECT so that a failing row
 * doesn't hide the later ones. The file tests write under /tmp with the process id in the name, so
 * test processes running at once don't share a file. The last test turns to pronunciations, from
 * espeak phonemes to the recogniser's phones.
 */
#include "board/grammar.h"
#include "board/synth.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace tv::board {
namespace {

TEST(NormalizeSentence, CaptionTextBecomesWhatTheLearnerSays) {
  // An apostrophe stays inside a word (don't) but goes when it only quotes one. The long run of
  // nines is too big for a 64-bit integer, so it is expected digit by digit rather than as a
  // wrapped value.
  struct Case {
    const char* text;
    const char* sentence;
  } cases[] = {
      {"Hello, World!", "hello world"},
      {"Don't GO -- please.", "don't go please"},
      {"'Quoted' words", "quoted words"},
      {"I have 3 cats and 21 dogs.", "i have three cats and twenty one dogs"},
      {"It's 1,000 miles; 105 km", "it's one thousand miles one hundred five km"},
      {"the 1st, 2nd, 3rd and 12th time", "the first second third and twelfth time"},
      {"the 20th and 40th", "the twentieth and fortieth"},
      {"well-known/old", "well known old"},
      {"\xbe\xc8\xb3\xe7 Hi", "hi"},  // Korean bytes of a mixed caption are dropped
      {"...!?", ""},
      {"0", "zero"},
      {"99999999999999999999999", "nine nine nine nine nine nine nine nine nine nine nine nine "
                                  "nine nine nine nine nine nine nine nine nine nine nine"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeSentence(c.text), c.sentence) << c.text;
}

TEST(SpellNumber, Scales) {
  EXPECT_EQ(SpellNumber(0), "zero");
  EXPECT_EQ(SpellNumber(15), "fifteen");
  EXPECT_EQ(SpellNumber(100), "one hundred");
  EXPECT_EQ(SpellNumber(2024), "two thousand twenty four");
  // The thousands group is zero here and must add no words: 1 million, 0 thousand, 1.
  EXPECT_EQ(SpellNumber(1000001), "one million one");
}

TEST(GrammarFile, RoundTripsAndRejectsDamage) {
  std::vector<std::string> sentences = {"hello world", "", "don't go please"};
  std::string text = FormatGrammar(sentences);
  std::vector<std::string> back;
  std::string error;
  ASSERT_TRUE(ParseGrammar(text, &back, &error)) << error;
  EXPECT_EQ(back, sentences);

  // Each text is damaged in one way. The cut at "checksum" needs that word in the formatted text:
  // were it absent, substr would keep the whole text, which parses.
  struct Bad {
    const char* name;
    std::string text;
  } bad[] = {
      {"foreign", "RIFF....WAVEfmt "},
      {"empty", ""},
      {"flipped byte", [&] { std::string t = text; t[30] ^= 1; return t; }()},
      {"truncated", text.substr(0, text.size() - 3)},
      {"no checksum", text.substr(0, text.find("checksum"))},
      {"count too big", FormatGrammar({"a"}).replace(FormatGrammar({"a"}).find("count 1"), 7,
                                                     "count 9")},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(ParseGrammar(b.text, &back, &error)) << b.name;
    EXPECT_FALSE(error.empty()) << b.name;
  }
}

TEST(GrammarFile, SavedFileLoads) {
  std::string path = "/tmp/grammar-test-" + std::to_string(getpid()) + ".grm";
  std::vector<std::string> sentences = {"one", "two words"};
  std::string error;
  ASSERT_TRUE(SaveGrammarFile(path, sentences, &error)) << error;
  std::vector<std::string> back;
  ASSERT_TRUE(LoadGrammarFile(path, &back, &error)) << error;
  EXPECT_EQ(back, sentences);
  unlink(path.c_str());
  // The path was just unlinked, so this load has to fail.
  EXPECT_FALSE(LoadGrammarFile(path, &back, &error));
}

// The writer takes only what the reader takes back, so the tools never make a grammar
// the player refuses.
TEST(GrammarFile, SaveRefusesWhatLoadRefuses) {
  const std::string path = "/tmp/grammar-limit-" + std::to_string(getpid()) + ".grm";
  struct Case {
    const char* name;
    std::vector<std::string> sentences;
    bool saved;
  } cases[] = {
      {"2,000-byte sentence", {"ok", std::string(2000, 'a')}, true},
      {"2,001-byte sentence", {"ok", std::string(2001, 'a')}, false},
      {"a character outside the grammar", {"new\nline"}, false},
      {"too many sentences", std::vector<std::string>(GRAMMAR_MAX_SENTENCES + 1, "a"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves a file behind; without this, a refused save would still find it, and
    // both the load and the access check would go wrong.
    unlink(path.c_str());
    std::string error;
    EXPECT_EQ(SaveGrammarFile(path, c.sentences, &error), c.saved) << error;
    std::vector<std::string> back;
    EXPECT_EQ(LoadGrammarFile(path, &back, &error), c.saved) << error;
    if (!c.saved) {
      EXPECT_FALSE(error.empty());
      EXPECT_NE(access(path.c_str(), F_OK), 0);  // nothing written
    }
  }
  unlink(path.c_str());
}

TEST(Phonemes, EspeakNamesMapToTheRecognisersPhones) {
  // Stress marks and underscores give no phone, and oU is one sound, not two.
  EXPECT_EQ(MapEspeakPhonemes("h@l'oU"), "HH AH L OW");
  EXPECT_EQ(MapEspeakPhonemes("tS_'I_p"), "CH IH P");
  // A made-up word still gets phones, every one of the CMU set.
  std::string phones = WordPhones("zorblax");
  // With no phones the loop below would check nothing and pass.
  ASSERT_FALSE(phones.empty());
  // The spaces at both ends let each phone be looked up as a whole name, so a stray "A" can't
  // match inside "AA".
  const std::string CMU = " AA AE AH AO AW AY B CH D DH EH ER EY F G HH IH IY JH K L M N NG OW "
                          "OY P R S SH T TH UH UW V W Y Z ZH ";
  std::istringstream in(phones);
  std::string p;
  while (in >> p) EXPECT_NE(CMU.find(" " + p + " "), std::string::npos) << p;
}

}  // namespace
}  // namespace tv::board
