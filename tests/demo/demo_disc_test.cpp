// The two-part demo disc, made once by tools/demo/make-demo-disc.sh: every file of both
// parts, grammars that match their captions, the second part's captions read back as
// the player reads them (enough practice sentences to fill the sentence boxes, its
// characters), score files of their own, and lines the recogniser's dictionary knows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/encoding.h"
#include "board/grammar.h"
#include "captions/caption_data.h"
#include "temp_dir.h"

namespace {

constexpr const char* DICTIONARY = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

// Unset and empty variables both give an empty string, so one empty() check covers them.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Gives fewer than n bytes when the file is shorter, and none when it cannot be opened, so callers
// check the size or compare the text.
std::string ReadHead(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), std::streamsize(n));
  s.resize(size_t(in.gcount()));
  return s;
}

class DemoDiscTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since all tests only read the same disc. s_made stays false
  // unless the script exits with 0, and SetUp tests it before each test.
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    const std::string build = Env("TALVENOR_BUILD_DIR"), source = Env("TALVENOR_SOURCE_DIR");
    ASSERT_FALSE(build.empty() || source.empty() || s_dir->Path().empty());
    // Both output streams of the script end up in the log, whose first 4096 bytes SetUp shows when
    // the disc was not made.
    const std::string cmd = "bash '" + source + "/tools/demo/make-demo-disc.sh' '" + build + "' '" +
                            Disc() + "' --two-part > '" + (*s_dir / "log") + "' 2>&1";
    s_made = std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_made) << ReadHead(*s_dir / "log", 4096); }

  static std::string Disc() { return *s_dir / "disc"; }
  // The zero before the number is fixed, so these paths suit one-digit parts only: part 2 gives
  // capt02.c42.
  static std::string Caption(int part) { return Disc() + "/Ext/capt0" + std::to_string(part) + ".c42"; }
  static std::string Grammar(int part) { return Disc() + "/Ext/cap0" + std::to_string(part) + ".grm"; }
  static std::string Film(int part) { return Disc() + "/MPEGAV/MUSIC0" + std::to_string(part) + ".dat"; }

  static TempDir* s_dir;
  static bool s_made;
};

TempDir* DemoDiscTest::s_dir = nullptr;
bool DemoDiscTest::s_made = false;

TEST_F(DemoDiscTest, EachPartHasItsFilmCaptionsAndMatchingGrammar) {
  for (int part : {1, 2}) {
    SCOPED_TRACE("part " + std::to_string(part));
    // A Video CD track: RIFF with the CDXA form.
    const std::string head = ReadHead(Film(part), 12);
    ASSERT_EQ(head.size(), 12u);
    EXPECT_EQ(head.substr(0, 4), "RIFF");
    EXPECT_EQ(head.substr(8, 4), "CDXA");

    tv::CCaptionData data;
    data.Load(Caption(part));
    ASSERT_GT(data.GetCaptionCount(), 0);
    std::vector<std::string> sentences;
    std::string error;
    ASSERT_TRUE(tv::board::LoadGrammarFile(Grammar(part), &sentences, &error)) << error;
    // This must be fatal, because the loop below indexes sentences by caption number.
    ASSERT_EQ(sentences.size(), size_t(data.GetCaptionCount()));
    for (int32_t i = 0; i < data.GetCaptionCount(); ++i)
      EXPECT_EQ(sentences[size_t(i)], tv::board::NormalizeSentence(data.GetCaptionText(i, 0)));
  }
  // A third caption file would mean that the disc has more than the two parts asked for.
  std::ifstream none(Disc() + "/Ext/capt03.c42");
  EXPECT_FALSE(none.is_open());
}

TEST_F(DemoDiscTest, PartTwoFillsTheSentenceBoxesAndHasFiveCharacters) {
  tv::CCaptionData data;
  data.Load(Caption(2));
  EXPECT_EQ(data.GetTitle(), "The Lighthouse Keeper - Part 2");
  // More than the 50 entries a sentence box holds.
  ASSERT_GE(data.GetPracticeCount(), 60);
  std::set<int32_t> practice;
  for (int32_t i = 0; i < data.GetPracticeCount(); ++i) {
    const int32_t c = data.GetPracticeCaption(i);
    ASSERT_GE(c, 0);
    ASSERT_LT(c, data.GetCaptionCount());
    // The insertion reports false when the caption is already in the set, which catches a repeated
    // practice sentence.
    EXPECT_TRUE(practice.insert(c).second) << "caption " << c << " offered twice";
  }

  // Role-play units, most lines first; together they name every caption once.
  const std::vector<std::string> names = {"Captain", "Mina", "Rosa", "Leo", "Tom"};
  ASSERT_EQ(data.GetRolePlayCount(), int32_t(names.size()));
  size_t named = 0;
  for (int32_t i = 0; i < data.GetRolePlayCount(); ++i) {
    EXPECT_EQ(data.GetRoleName(data.GetRolePlayRole(i)), names[size_t(i)]);
    if (i > 0) {
      // Equal counts are allowed; only a unit with more captions than the one before it breaks the
      // order.
      EXPECT_LE(data.GetRolePlay(i).Captions.size(), data.GetRolePlay(i - 1).Captions.size());
    }
    named += data.GetRolePlay(i).Captions.size();
  }
  // The total alone would also match if one caption were listed twice and another left out, so the
  // next loop asks for a role on each caption as well.
  EXPECT_EQ(named, size_t(data.GetCaptionCount()));
  for (int32_t i = 0; i < data.GetCaptionCount(); ++i) EXPECT_GE(data.GetCaptionRole(i), 0) << "caption " << i;
}

TEST_F(DemoDiscTest, PartsKeepTheirScoresApart) {
  tv::CCaptionData one, two;
  one.Load(Caption(1));
  two.Load(Caption(2));
  // The score file is named by the key: one key for both parts would let each part's
  // slot count reject the other's file.
  EXPECT_NE(one.GetScoreKey(), two.GetScoreKey());
  // The low sixteen bits of the movie id carry the part number: an id of 0x00420002 would give 2.
  EXPECT_EQ(one.GetMovieId() & 0xFFFF, 1u);
  EXPECT_EQ(two.GetMovieId() & 0xFFFF, 2u);
  for (const tv::CCaptionData* d : {&one, &two}) {
    EXPECT_GE(d->GetScoreSlotBase(), 0);
    // A part uses one slot per caption from its base on, so base 10 with 60 captions needs at
    // least 70 slots.
    EXPECT_LE(d->GetScoreSlotBase() + d->GetCaptionCount(), d->GetScoreSlotCount());
  }
}

TEST_F(DemoDiscTest, CaptionsFollowEachOtherWithBothTextsInDictionaryWords) {
  // The dictionary comes from the installed speech package, so the test fails at once on a machine
  // without it.
  std::ifstream dict(DICTIONARY);
  ASSERT_TRUE(dict.is_open()) << DICTIONARY;
  std::unordered_set<std::string> words;
  // The word is the text before the first space; a line without a space is taken whole.
  for (std::string line; std::getline(dict, line);) words.insert(line.substr(0, line.find(' ')));

  for (int part : {1, 2}) {
    SCOPED_TRACE("part " + std::to_string(part));
    tv::CCaptionData data;
    data.Load(Caption(part));
    for (int32_t i = 0; i < data.GetCaptionCount(); ++i) {
      const tv::CaptionUnit& c = data.GetCaption(i);
      EXPECT_LT(c.Start, c.End) << "caption " << i;
      if (i > 0) {
        // A caption may start at the very moment the previous one ends, but must not overlap it.
        EXPECT_GE(c.Start, data.GetCaption(i - 1).End) << "caption " << i;
      }
      const std::string korean = tv::Cp949ToUtf8(data.GetCaptionText(i, 1));
      EXPECT_FALSE(korean.empty()) << "caption " << i;
      // These bytes are U+FFFD in UTF-8, the character that conventionally marks input that could
      // not be converted.
      EXPECT_EQ(korean.find("\xEF\xBF\xBD"), std::string::npos) << "caption " << i;
      // The words are looked up in the same normalised form that the grammar test compares, not as
      // the caption spells them.
      std::istringstream said(tv::board::NormalizeSentence(data.GetCaptionText(i, 0)));
      int count = 0;
      for (std::string w; said >> w; ++count) EXPECT_TRUE(words.count(w)) << "\"" << w << "\" in caption " << i;
      // Without this, a sentence that normalises to nothing would pass, as the word loop would
      // have nothing to check.
      EXPECT_GT(count, 0) << "caption " << i;
    }
  }
}

}  // namespace
