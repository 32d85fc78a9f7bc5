#include <gtest/gtest.h>

#include "base/encoding.h"

namespace {

struct Sample {
  const char* cp949;
  const char* utf8;
};

// Hangul of the message texts, a UHC-only syllable that EUC-KR lacks (똠), ASCII.
const Sample kSamples[] = {
    {"Talvenor", "Talvenor"},
    {"\xC7\xD0\xBD\xC0", "학습"},
    {"\x8C\x63", "똠"},
    {"A\xB0\xA1" "B", "A가B"},
    {"", ""},
};

TEST(Encoding, RoundTripsCp949AndUtf8) {
  for (const auto& s : kSamples) {
    EXPECT_EQ(tv::Cp949ToUtf8(s.cp949), s.utf8) << s.utf8;
    std::string back;
    ASSERT_TRUE(tv::Utf8ToCp949(s.utf8, &back)) << s.utf8;
    EXPECT_EQ(back, s.cp949) << s.utf8;
  }
}

TEST(Encoding, BadBytesBecomeReplacementCharacters) {
  // A lone lead byte at the end, and 0xFF which CP949 never uses.
  EXPECT_EQ(tv::Cp949ToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(tv::Cp949ToUtf8("ok\xB0"), "ok\xEF\xBF\xBD");
  EXPECT_EQ(tv::Cp949ToUtf8(std::string_view("x\0y", 3)), std::string("x\0y", 3));
}

TEST(Encoding, TextWithoutCp949FormIsRefused) {
  std::string out;
  EXPECT_FALSE(tv::Utf8ToCp949("emoji \xF0\x9F\x98\x80", &out));
  EXPECT_FALSE(tv::Utf8ToCp949("bad \xC3", &out));  // cut UTF-8 sequence
}

}  // namespace
