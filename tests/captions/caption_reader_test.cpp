// The reading procedure of the caption file, on hand-made tag streams.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "caption_test_util.h"
#include "captions/caption_file.h"

namespace tv {
namespace {

using test::RoleNamingHeader;
using test::Stream;

// Runs one whole read over bytes in memory. The lists and the carry belong to the caller, so a
// test can inspect both afterwards or hand the same carry to a second read.
CaptionReadResult ReadInto(const std::string& bytes, CaptionLists& out, CaptionReaderCarry& carry) {
  MemoryByteSource source(bytes);
  return ReadCaptionStream(source, out, carry);
}

// ---- The string rule ----------------------------------------------------------------

struct StringCase {
  // Doubles as the gtest test name, so it has to be unique in the table and hold only letters,
  // digits or underscores.
  const char* name;
  // Both strings are std::string rather than char pointers because a payload may hold a NUL. Such
  // cases pass their length explicitly, as in ("ab\0cd", 5); without it the literal would end at
  // "ab" and the rule would go untested.
  std::string raw;
  std::string text;
};

// gtest finds this overload by argument-dependent lookup and prints the case name in a failure,
// instead of a dump of the object's bytes.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class CaptionStringTest : public ::testing::TestWithParam<StringCase> {};

// The raw bytes travel as the first text of a caption and must come back cut at the first NUL and
// without the first carriage return. Later carriage returns stay: "Hi\r\nthere\r\n" gives
// "Hi\nthere\r\n".
TEST_P(CaptionStringTest, KeepsTextUpToNulWithoutFirstCarriageReturn) {
  const StringCase& c = GetParam();
  // The second text tells that the whole payload was consumed.
  std::string bytes = Stream()
                          .Tag(FU_BEGIN_CAPTION_LIST)
                          .Caption(1.0, 2.0, c.raw, "after")
                          .Tag(FU_END_CAPTION_LIST)
                          .Get();
  CaptionLists out;
  CaptionReaderCarry carry;
  ASSERT_FALSE(ReadInto(bytes, out, carry).m_bFatal);
  ASSERT_EQ(out.Captions.size(), 1u);
  // Comparing the whole vector also checks the number of texts. If the reader stopped at the NUL
  // in "ab\0cd" without stepping over "cd", those bytes would be taken for the next tag and
  // "after" would be lost.
  EXPECT_EQ(out.Captions[0].Texts, (std::vector<std::string>{c.text, "after"}));
}

// High bytes must pass through unconverted: the last case loses only its carriage return and keeps
// its other four bytes as they were.
INSTANTIATE_TEST_SUITE_P(
    Rules, CaptionStringTest,
    ::testing::Values(
        StringCase{"Empty", "", ""},
        StringCase{"OnlyFirstCarriageReturnGoes", "Hi\r\nthere\r\n", "Hi\nthere\r\n"},
        StringCase{"StopsAtNul", std::string("ab\0cd", 5), "ab"},
        StringCase{"NulFirst", std::string("\0\rxy", 4), ""},
        StringCase{"CarriageReturnAfterNulStays", std::string("x\0\ry", 4), "x"},
        StringCase{"LoneCarriageReturn", "\r", ""},
        StringCase{"Cp949BytesKept", "\xBE\xC8\xB3\xE7\r", "\xBE\xC8\xB3\xE7"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The tag stream -------------------------------------------------------------------

struct StreamCase {
  const char* name;
  // A function rather than a finished string, so the stream is built when the test runs and not
  // while the static table is being initialised.
  std::function<std::string()> bytes;
  // Receives the carry as well as the lists, since several rules show only in the flags left
  // behind. An ASSERT in a check leaves just that lambda, which has to return void for it to
  // compile.
  std::function<void(const CaptionLists&, const CaptionReaderCarry&)> check;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class CaptionStreamTest : public ::testing::TestWithParam<StreamCase> {};

// Each case starts with empty lists and a fresh carry, so the order of the table does not matter.
// Every stream in the table, the truncated ones included, must read without a fatal result:
// running out of bytes is an ordinary end, unlike a failed read.
TEST_P(CaptionStreamTest, Reads) {
  const StreamCase& c = GetParam();
  CaptionLists out;
  CaptionReaderCarry carry;
  CaptionReadResult result = ReadInto(c.bytes(), out, carry);
  EXPECT_FALSE(result.m_bFatal) << result.m_message;
  c.check(out, carry);
}

// All values differ and none is zero, so a swapped or skipped header field shows up. The negative
// base checks the sign, and the movie number has its top bit set. RoleModeExt is not zero, which
// keeps role naming off.
CaptionHeader SampleHeader() {
  CaptionHeader h;
  h.RoleMode = 3;
  h.RoleModeExt = 4;
  h.MovieId = 0xABCD1234;
  h.ScoreSlotCount = 120;
  h.ScoreSlotBase = -7;
  return h;
}

// The table of stream rules. Most entries state a rule by what ends up in the lists; where a rule
// is about alternation or counting, the check looks at the carry too.
const StreamCase STREAM_CASES[] = {
    {"EmptyFile", [] { return std::string(); },
     [](const CaptionLists& o, const CaptionReaderCarry& carry) {
       EXPECT_EQ(o.Header.RoleMode, 0);
       EXPECT_EQ(o.Header.RoleModeExt, 0);
       EXPECT_EQ(o.Header.MovieId, 0u);
       EXPECT_EQ(o.Header.ScoreSlotCount, 0);
       EXPECT_EQ(o.Header.ScoreSlotBase, 0);
       EXPECT_FALSE(o.Header.RoleNaming());
       EXPECT_TRUE(o.Captions.empty() && o.RolePlays.empty() && o.RoleBase.empty() &&
                   o.Scenes.empty() && o.Languages.empty() && o.PracticeSentences.empty());
       EXPECT_FALSE(carry.m_bTimeToEnd);
     }},
    {"HeaderWords", [] { return Stream(SampleHeader()).Get(); },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       EXPECT_EQ(o.Header.RoleMode, 3);
       EXPECT_EQ(o.Header.RoleModeExt, 4);
       EXPECT_EQ(o.Header.MovieId, 0xABCD1234u);
       EXPECT_EQ(o.Header.ScoreSlotCount, 120);
       EXPECT_EQ(o.Header.ScoreSlotBase, -7);
     }},
    {"ShortHeaderLeavesZeros", [] { return Stream(SampleHeader()).Cut(36 - 22).Get(); },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       EXPECT_EQ(o.Header.RoleMode, 3);
       // The field is little-endian and the cut leaves 22 bytes, so only its low bytes 34 12
       // arrive. The missing upper half stays zero, which gives 0x1234 and not 0xABCD.
       EXPECT_EQ(o.Header.MovieId, 0x1234u);  // two of its four bytes were there
       EXPECT_EQ(o.Header.ScoreSlotCount, 0);
     }},
    {"ZeroLengthStringsTakeTheirPositions",
     [] { return Stream().Caption(1, 2, "", "").Caption(3, 4, "", "Korean").Get(); },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       // An empty string still adds an entry. If it were dropped, "Korean" would slide from
       // position 1 to position 0 and be taken for the other language.
       ASSERT_EQ(o.Captions.size(), 2u);
       EXPECT_EQ(o.Captions[0].Texts, (std::vector<std::string>{"", ""}));
       EXPECT_EQ(o.Captions[1].Texts, (std::vector<std::string>{"", "Korean"}));
     }},
    {"ThreeTimesCarryTheFlagToTheNextCaption",
     [] {
       return Stream()
           .Tag(FU_BEGIN_CAPTION_UNIT).Time(1).Time(2).Time(3).Tag(FU_END_CAPTION_UNIT)
           .Tag(FU_BEGIN_CAPTION_UNIT).Time(4).Time(5).Tag(FU_END_CAPTION_UNIT)
           .Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry& carry) {
       ASSERT_EQ(o.Captions.size(), 2u);
       // Times go to Start and End in turn, steered by one flag that is not reset per caption.
       // Here 1 goes to Start, 2 to End and 3 to Start again, leaving the flag on End. The next
       // caption therefore puts 4 in End and 5 in Start, and the flag is left on End once more.
       EXPECT_EQ(o.Captions[0].Start, 3.0);
       EXPECT_EQ(o.Captions[0].End, 2.0);
       EXPECT_EQ(o.Captions[1].End, 4.0);
       EXPECT_EQ(o.Captions[1].Start, 5.0);
       EXPECT_TRUE(carry.m_bTimeToEnd);
     }},
    {"UnitsOutsideOrInWrongBrackets",
     [] {
       // Units are recognised by their own begin and end tags; no list needs to be open, and being
       // inside another kind of list does not matter.
       return Stream()
           .Caption(1, 2, "loose", "")
           .Tag(FU_BEGIN_SCENE_LIST).Caption(3, 4, "in scene list", "").Tag(FU_END_SCENE_LIST)
           .Tag(FU_BEGIN_ROLEBASE_UNIT).Id(5).Str("Ann").Tag(FU_END_ROLEBASE_UNIT)
           .Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       ASSERT_EQ(o.Captions.size(), 2u);
       EXPECT_EQ(o.Captions[1].Texts[0], "in scene list");
       ASSERT_EQ(o.RoleBase.size(), 1u);
       EXPECT_EQ(o.RoleBase[0].Id, 5);
       EXPECT_EQ(o.RoleBase[0].Name, "Ann");
     }},
    {"DoubledCaptionBeginKeepsOnlyTheSecond",
     [] {
       // A second begin tag starts a fresh record and drops the unfinished one with its text. The
       // first record had two times, so the flag is back on Start when 3 arrives.
       return Stream()
           .Tag(FU_BEGIN_CAPTION_UNIT).Time(1).Time(2).Str("first")
           .Tag(FU_BEGIN_CAPTION_UNIT).Time(3).Time(4).Str("second")
           .Tag(FU_END_CAPTION_UNIT).Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       ASSERT_EQ(o.Captions.size(), 1u);
       EXPECT_EQ(o.Captions[0].Texts, std::vector<std::string>{"second"});
       EXPECT_EQ(o.Captions[0].Start, 3.0);
     }},
    {"RoleNamingRepeatedNamesAndIdAfterName",
     [] {
       // With role naming on, each name in a role-play unit adds a role-base entry numbered by the
       // running counter, and the unit takes that number as its role. Names are not merged: the
       // second "A" becomes role 2, not role 0.
       Stream s(RoleNamingHeader());
       s.Tag(FU_BEGIN_ROLEPLAY_LIST);
       s.Tag(FU_BEGIN_ROLEPLAY_UNIT).Str("A").Int(0).Int(3).Tag(FU_END_ROLEPLAY_UNIT);
       s.Tag(FU_BEGIN_ROLEPLAY_UNIT).Str("B").Int(1).Tag(FU_END_ROLEPLAY_UNIT);
       s.Tag(FU_BEGIN_ROLEPLAY_UNIT).Str("A").Int(2).Tag(FU_END_ROLEPLAY_UNIT);
       s.Tag(FU_BEGIN_ROLEPLAY_UNIT).Str("C").Id(9).Tag(FU_END_ROLEPLAY_UNIT);
       return s.Tag(FU_END_ROLEPLAY_LIST).Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry& carry) {
       ASSERT_EQ(o.RoleBase.size(), 4u);
       const char* names[] = {"A", "B", "A", "C"};
       for (int k = 0; k < 4; ++k) {
         EXPECT_EQ(o.RoleBase[k].Name, names[k]);
         // The fourth entry keeps its counter number 3 although its unit goes on to carry ID 9. A
         // later ID changes the role of the play, not the role-base entry made by the name.
         EXPECT_EQ(o.RoleBase[k].Id, k);
       }
       ASSERT_EQ(o.RolePlays.size(), 4u);
       EXPECT_EQ(o.RolePlays[0].Role, 0);
       EXPECT_EQ(o.RolePlays[0].Captions, (std::vector<int32_t>{0, 3}));
       EXPECT_EQ(o.RolePlays[1].Role, 1);
       EXPECT_EQ(o.RolePlays[2].Role, 2);
       EXPECT_EQ(o.RolePlays[3].Role, 9);  // the ID after the name wins
       // Four names had brought the counter to 4 before the closing bracket.
       EXPECT_EQ(carry.m_nRoleCounter, 0);  // the list end resets it
     }},
    {"RoleNamingNeedsRoleModeExtZero",
     [] {
       // One non-zero extension value is enough to switch naming off. The name then creates no
       // role and the role stays at -1, but the caption index is still collected.
       CaptionHeader h = RoleNamingHeader();
       h.RoleModeExt = 1;
       return Stream(h).Tag(FU_BEGIN_ROLEPLAY_UNIT).Str("A").Int(0).Tag(FU_END_ROLEPLAY_UNIT).Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       EXPECT_TRUE(o.RoleBase.empty());
       ASSERT_EQ(o.RolePlays.size(), 1u);
       EXPECT_EQ(o.RolePlays[0].Role, -1);
       EXPECT_EQ(o.RolePlays[0].Captions, std::vector<int32_t>{0});
     }},
    {"IdModeRolePlay",
     [] {
       // Without role naming the role comes from the ID field, and a string in the unit is
       // consumed without adding a role-base entry.
       return Stream().Tag(FU_BEGIN_ROLEPLAY_UNIT).Id(2).Int(4).Int(5).Str("ignored")
           .Tag(FU_END_ROLEPLAY_UNIT).Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       EXPECT_TRUE(o.RoleBase.empty());
       ASSERT_EQ(o.RolePlays.size(), 1u);
       EXPECT_EQ(o.RolePlays[0].Role, 2);
       EXPECT_EQ(o.RolePlays[0].Captions, (std::vector<int32_t>{4, 5}));
     }},
    {"UnknownTagsAndMarkConsumeFourBytesSkipEight",
     [] {
       // The mark, the unknown tag and the zero tag are each followed directly by a real field. If
       // the reader took a payload for one of them, it would swallow the TIME or SKIP tag behind
       // it and lose its place in the stream.
       return Stream()
           .Tag(FU_BEGIN_CAPTION_UNIT).Tag(FU_FIELD_MARK).Time(1).Tag(0x12345678).Time(2)
           .Tag(0).Tag(FU_FIELD_SKIP).Tag(FU_FIELD_STRING).Str("text").Tag(FU_END_CAPTION_UNIT)
           .Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       ASSERT_EQ(o.Captions.size(), 1u);
       EXPECT_EQ(o.Captions[0].Start, 1.0);
       EXPECT_EQ(o.Captions[0].End, 2.0);
       // The skipped word was a STRING tag: it must not have been taken as one.
       EXPECT_EQ(o.Captions[0].Texts, std::vector<std::string>{"text"});
     }},
    {"CutInsideStringPayload",
     [] {
       // The string announces more bytes than are left. A caption joins the list only at its end
       // tag, so this one is dropped, while the title read before it stays.
       return Stream()
           .Tag(FU_BEGIN_TITLE_UNIT).Str("Kept").Tag(FU_END_TITLE_UNIT)
           .Tag(FU_BEGIN_CAPTION_UNIT).Time(1).Time(2).Str("truncated text").Cut(6).Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       EXPECT_EQ(o.Title, "Kept");
       EXPECT_TRUE(o.Captions.empty());  // its end never came
     }},
    {"CutInsideTimePayloadReadsZeros",
     [] {
       // Six bytes are not a whole time, yet the field still counts as one: the flag goes to End
       // after the first time and back to Start after the short one.
       return Stream().Tag(FU_BEGIN_CAPTION_UNIT).Time(1).Tag(FU_FIELD_TIME)
           .Bytes(std::string("\x00\x00\x00\x00\x00\x00", 6)).Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry& carry) {
       EXPECT_TRUE(o.Captions.empty());
       EXPECT_FALSE(carry.m_bTimeToEnd);  // both times were stored
     }},
    {"StringLengthBeyondTheFile",
     [] {
       // The length is written as a raw word far larger than the file. The reader must settle for
       // the bytes that are there, and the carriage return rule still applies to them. The title
       // arrives although its unit never ends, so unlike a caption it is stored as soon as its
       // string is read.
       return Stream().Tag(FU_BEGIN_TITLE_UNIT).Tag(FU_FIELD_STRING).Tag(0xFFFFFFFF)
           .Bytes("Rest\r of it").Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) { EXPECT_EQ(o.Title, "Rest of it"); }},
    {"PartialTagAtTheEnd",
     [] { return Stream().Caption(1, 2, "a", "b").Bytes("\x05\x30").Get(); },
     [](const CaptionLists& o, const CaptionReaderCarry&) { EXPECT_EQ(o.Captions.size(), 1u); }},
    {"ListEndsDiscardUnfinishedRecords",
     [] {
       // In each group the list end comes while a unit is still open and throws the record away.
       // The unit end that follows finds nothing to add, so it must not append an empty record
       // either.
       return Stream()
           .Tag(FU_BEGIN_CAPTION_UNIT).Time(1).Time(2).Str("x").Tag(FU_END_CAPTION_LIST)
           .Tag(FU_END_CAPTION_UNIT)
           .Tag(FU_BEGIN_SCENE_UNIT).Str("s").Tag(FU_END_SCENE_LIST).Tag(FU_END_SCENE_UNIT)
           .Tag(FU_BEGIN_ROLEBASE_UNIT).Str("r").Tag(FU_END_ROLEBASE_LIST).Tag(FU_END_ROLEBASE_UNIT)
           .Tag(FU_BEGIN_ROLEPLAY_UNIT).Id(1).Tag(FU_END_ROLEPLAY_LIST).Tag(FU_END_ROLEPLAY_UNIT)
           .Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       EXPECT_TRUE(o.Captions.empty());
       EXPECT_TRUE(o.Scenes.empty());
       EXPECT_TRUE(o.RoleBase.empty());
       EXPECT_TRUE(o.RolePlays.empty());
     }},
    {"OtherListBracketsChangeNothing",
     [] {
       // The brackets of the title, practice and language lists neither discard an open caption
       // nor touch the time flag, so 2 still lands in End.
       return Stream()
           .Tag(FU_BEGIN_CAPTION_UNIT).Time(1).Tag(FU_END_TITLE_LIST).Tag(FU_END_PRACTICE_LIST)
           .Tag(FU_BEGIN_LANGUAGE_LIST).Tag(FU_END_LANGUAGE_LIST).Time(2).Str("x")
           .Tag(FU_END_CAPTION_UNIT).Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       ASSERT_EQ(o.Captions.size(), 1u);
       EXPECT_EQ(o.Captions[0].End, 2.0);
     }},
    {"FieldsAfterTheUnitEndAreSkippedWithoutFlipping",
     [] {
       return Stream()
           .Tag(FU_BEGIN_CAPTION_UNIT).Time(1).Time(2).Tag(FU_END_CAPTION_UNIT)
           .Time(7).Str("dropped").Int(3)
           .Tag(FU_BEGIN_SCENE_UNIT).Int(10).Tag(FU_END_SCENE_UNIT).Int(11)
           .Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry& carry) {
       ASSERT_EQ(o.Captions.size(), 1u);
       EXPECT_EQ(o.Captions[0].Texts.size(), 0u);
       // Two times inside the caption bring the flag back to Start. Had the stray 7 flipped it, it
       // would now be true and the next caption would get its times swapped.
       EXPECT_FALSE(carry.m_bTimeToEnd);
       ASSERT_EQ(o.Scenes.size(), 1u);
       EXPECT_EQ(o.Scenes[0].Value1, 10);
       // The 10 was stored and flipped the flag; the 11 came after the unit end and must not flip
       // it back.
       EXPECT_TRUE(carry.m_bSceneToValue2);
       EXPECT_TRUE(o.Languages.empty());
     }},
    {"SceneFlagAlternatesAcrossScenes",
     [] {
       // The scene values follow the same alternation as caption times: 1 goes to Value1, 2 to
       // Value2, and 3 overwrites Value1. The second scene thus begins at Value2 with 4 and puts 5
       // in Value1. A repeated name simply replaces the earlier one.
       return Stream()
           .Tag(FU_BEGIN_SCENE_UNIT).Int(1).Int(2).Int(3).Str("one").Str("One").Tag(FU_END_SCENE_UNIT)
           .Tag(FU_BEGIN_SCENE_UNIT).Int(4).Int(5).Tag(FU_END_SCENE_UNIT)
           .Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       ASSERT_EQ(o.Scenes.size(), 2u);
       EXPECT_EQ(o.Scenes[0].Value1, 3);
       EXPECT_EQ(o.Scenes[0].Value2, 2);
       EXPECT_EQ(o.Scenes[0].Name, "One");
       EXPECT_EQ(o.Scenes[1].Value2, 4);
       EXPECT_EQ(o.Scenes[1].Value1, 5);
     }},
    {"StringsWhereNoneBelongAreDropped",
     [] {
       // A string in these units is consumed and dropped without closing the unit, so the number
       // after it still joins the same list.
       return Stream()
           .Tag(FU_BEGIN_LANGUAGE_UNIT).Int(0).Str("x").Int(1).Tag(FU_END_LANGUAGE_UNIT)
           .Str("none")
           .Tag(FU_BEGIN_PRACTICE_UNIT).Int(4).Str("y").Int(6).Tag(FU_END_PRACTICE_UNIT)
           .Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       EXPECT_EQ(o.Languages, (std::vector<int32_t>{0, 1}));
       EXPECT_EQ(o.PracticeSentences, (std::vector<int32_t>{4, 6}));
     }},
    {"EmptyTitleKeepsTitle",
     [] {
       // An empty string does not clear a title already read. The number, time and ID in the title
       // unit are consumed without effect; in particular the time must not flip the time flag.
       return Stream().Tag(FU_BEGIN_TITLE_UNIT).Str("Film").Str("").Int(3).Time(1).Id(2)
           .Tag(FU_END_TITLE_UNIT).Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry& carry) {
       EXPECT_EQ(o.Title, "Film");
       EXPECT_FALSE(carry.m_bTimeToEnd);
     }},
    {"IdsOutsideTheirUnitsAreSkipped",
     [] {
       // The ID has no meaning in a caption, but its payload must still be stepped over, otherwise
       // the time behind it would be read from the wrong place. The role keeps its default of -1.
       return Stream().Tag(FU_BEGIN_CAPTION_UNIT).Id(5).Time(1).Time(2).Tag(FU_END_CAPTION_UNIT).Get();
     },
     [](const CaptionLists& o, const CaptionReaderCarry&) {
       ASSERT_EQ(o.Captions.size(), 1u);
       EXPECT_EQ(o.Captions[0].Role, -1);
       EXPECT_EQ(o.Captions[0].Start, 1.0);
     }},
};

INSTANTIATE_TEST_SUITE_P(EdgeCases, CaptionStreamTest, ::testing::ValuesIn(STREAM_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- State kept between files ---------------------------------------------------------

TEST(CaptionCarry, FlagsAndRoleCounterCarryIntoTheNextFile) {
  // One carry serves both reads while each file gets its own lists. The first file leaves
  // everything half-way: one time, one scene value, and one name with no role list end to reset
  // the counter. The second file then starts at End, at Value2 and at role number 1.
  CaptionReaderCarry carry;
  CaptionLists first, second;
  std::string one = Stream(RoleNamingHeader())
                        .Tag(FU_BEGIN_CAPTION_UNIT).Time(1).Tag(FU_END_CAPTION_UNIT)
                        .Tag(FU_BEGIN_SCENE_UNIT).Int(1).Tag(FU_END_SCENE_UNIT)
                        .Tag(FU_BEGIN_ROLEPLAY_UNIT).Str("A").Tag(FU_END_ROLEPLAY_UNIT)
                        .Get();
  std::string two = Stream(RoleNamingHeader())
                        .Caption(5, 6, "a", "b")
                        .Tag(FU_BEGIN_SCENE_UNIT).Int(7).Tag(FU_END_SCENE_UNIT)
                        .Tag(FU_BEGIN_ROLEPLAY_UNIT).Str("B").Tag(FU_END_ROLEPLAY_UNIT)
                        .Get();
  ASSERT_FALSE(ReadInto(one, first, carry).m_bFatal);
  EXPECT_TRUE(carry.m_bTimeToEnd);
  EXPECT_EQ(carry.m_nRoleCounter, 1);
  ASSERT_FALSE(ReadInto(two, second, carry).m_bFatal);
  ASSERT_EQ(second.Captions.size(), 1u);
  EXPECT_EQ(second.Captions[0].End, 5.0);
  EXPECT_EQ(second.Captions[0].Start, 6.0);
  ASSERT_EQ(second.Scenes.size(), 1u);
  EXPECT_EQ(second.Scenes[0].Value2, 7);
  ASSERT_EQ(second.RoleBase.size(), 1u);
  EXPECT_EQ(second.RoleBase[0].Id, 1);
  EXPECT_EQ(second.RolePlays[0].Role, 1);
}

TEST(CaptionCarry, RoleListBracketsResetTheCounter) {
  struct Case {
    uint32_t bracket;
    // The counter starts at 5 and one name follows the bracket. A bracket that resets gives 0 + 1
    // = 1, any other gives 5 + 1 = 6. Note that the role-base list resets at its end but not at
    // its beginning.
    int32_t counterAfter;
  } cases[] = {{FU_BEGIN_ROLEPLAY_LIST, 1}, {FU_END_ROLEPLAY_LIST, 1},
               {FU_END_ROLEBASE_LIST, 1}, {FU_BEGIN_ROLEBASE_LIST, 6}, {FU_END_CAPTION_LIST, 6}};
  for (const Case& c : cases) {
    CaptionReaderCarry carry;
    carry.m_nRoleCounter = 5;
    CaptionLists out;
    std::string bytes = Stream(RoleNamingHeader())
                            .Tag(c.bracket)
                            .Tag(FU_BEGIN_ROLEPLAY_UNIT).Str("A").Tag(FU_END_ROLEPLAY_UNIT)
                            .Get();
    ASSERT_FALSE(ReadInto(bytes, out, carry).m_bFatal);
    EXPECT_EQ(carry.m_nRoleCounter, c.counterAfter) << std::hex << c.bracket;
  }
}

// ---- Read errors ------------------------------------------------------------------------

// Delivers some bytes, then fails like a damaged disc.
class FailingSource final : public CaptionByteSource {
 public:
  explicit FailingSource(std::string bytes) : m_bytes(std::move(bytes)) {}

 protected:
  // The first call hands over all the bytes, the next one reports failure. Setting m_bFailed
  // before returning false is what sets a read error apart from a normal end of data.
  bool Refill() override {
    if (m_bServed) {
      m_bFailed = true;
      return false;
    }
    m_bServed = true;
    const auto* p = reinterpret_cast<const uint8_t*>(m_bytes.data());
    // The window points into m_bytes, so that string must stay unchanged for as long as the source
    // is read. For an empty string the window holds nothing although the call succeeds, and the
    // reader has to ask again before it meets the failure.
    SetWindow(p, p + m_bytes.size());
    return true;
  }

 private:
  std::string m_bytes;
  bool m_bServed = false;
};

// A read error is fatal wherever it falls, but captions completed before it stay in the output. A
// record still open at that point is not added.
TEST(CaptionReadError, FailedTagReadIsFatalAndKeepsWhatWasRead) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t captions;
  } cases[] = {
      {"BeforeTheHeader", "", 0},
      {"BetweenTags", Stream().Caption(1, 2, "a", "b").Get(), 1},
      // A failure inside a payload is noticed at the next tag.
      {"InsidePayload", Stream().Caption(1, 2, "a", "b").Tag(FU_BEGIN_CAPTION_UNIT).Tag(FU_FIELD_TIME).Get(), 1},
  };
  for (const Case& c : cases) {
    FailingSource source(c.bytes);
    CaptionLists out;
    CaptionReaderCarry carry;
    CaptionReadResult result = ReadCaptionStream(source, out, carry);
    EXPECT_TRUE(result.m_bFatal) << c.name;
    // The text is compared in full, so rewording the message in the reader means changing it here
    // too.
    EXPECT_EQ(result.m_message, "캡션 파일을 읽을 수 없습니다.") << c.name;
    EXPECT_EQ(out.Captions.size(), c.captions) << c.name;
  }
}

// ---- Writer --------------------------------------------------------------------------------

CaptionFileContent SampleContent(bool roleNaming) {
  // Builds the same film in both role modes, with the values chosen to expose loss in a round
  // trip.
  CaptionFileContent c;
  c.Header = SampleHeader();
  if (roleNaming) c.Header = RoleNamingHeader();
  c.Title = "Film \xC1\xA6\xB8\xF1";
  c.Languages = {0, 1};
  // The texts differ in number and include an empty one, so counts and positions are both tested.
  // The end time 12.000000000000002 is the next double above 12 and would collapse to 12 if times
  // passed through a narrower type.
  c.Captions = {{-1, 1.25, 3.5, {"One.", "\xC7\xCF\xB3\xAA."}},
                {-1, 4.0, 6.0, {"Two.", ""}},
                {-1, 9.0, 12.000000000000002, {"Three."}}};
  // A role is a position in the role base, not an Id: with IDs, Ann is role 1 because she is
  // second in the list, though her Id is 11. With naming on, roles follow the order of the plays,
  // so Ann is 0 and Bob is 1.
  c.RolePlays = {{roleNaming ? 0 : 1, "Ann", {0, 2}}, {roleNaming ? 1 : 0, "Bob", {1}}};
  // Left empty for role naming, where the reader rebuilds the role base from the names in the
  // role-play units.
  if (!roleNaming) c.RoleBase = {{10, "Bob"}, {11, "Ann"}};
  c.Scenes = {{0, 1, "Start"}, {2, 2, "End"}};
  c.PracticeSentences = {2, 0};
  return c;
}

// Checks writer and reader against each other in both role modes. Times are compared exactly,
// without a tolerance, because they must survive bit for bit.
TEST(CaptionWriter, WhatIsWrittenReadsBack) {
  for (bool roleNaming : {false, true}) {
    SCOPED_TRACE(roleNaming ? "role naming" : "role ids");
    CaptionFileContent c = SampleContent(roleNaming);
    CaptionLists out;
    CaptionReaderCarry carry;
    ASSERT_FALSE(ReadInto(BuildCaptionFile(c), out, carry).m_bFatal);
    EXPECT_EQ(out.Title, c.Title);
    EXPECT_EQ(out.Header.RoleMode, c.Header.RoleMode);
    EXPECT_EQ(out.Header.MovieId, c.Header.MovieId);
    EXPECT_EQ(out.Header.ScoreSlotBase, c.Header.ScoreSlotBase);
    EXPECT_EQ(out.Languages, c.Languages);
    ASSERT_EQ(out.Captions.size(), c.Captions.size());
    for (size_t i = 0; i < c.Captions.size(); ++i) {
      EXPECT_EQ(out.Captions[i].Start, c.Captions[i].Start);
      EXPECT_EQ(out.Captions[i].End, c.Captions[i].End);
      EXPECT_EQ(out.Captions[i].Texts, c.Captions[i].Texts);
    }
    ASSERT_EQ(out.RolePlays.size(), 2u);
    EXPECT_EQ(out.RolePlays[0].Role, c.RolePlays[0].Role);
    EXPECT_EQ(out.RolePlays[0].Captions, c.RolePlays[0].Captions);
    EXPECT_EQ(out.RolePlays[1].Role, c.RolePlays[1].Role);
    ASSERT_EQ(out.RoleBase.size(), 2u);
    if (roleNaming) {
      EXPECT_EQ(out.RoleBase[0].Name, "Ann");
      EXPECT_EQ(out.RoleBase[1].Name, "Bob");
    } else {
      EXPECT_EQ(out.RoleBase[0].Id, 10);
      EXPECT_EQ(out.RoleBase[1].Name, "Ann");
    }
    ASSERT_EQ(out.Scenes.size(), 2u);
    EXPECT_EQ(out.Scenes[1].Value1, 2);
    EXPECT_EQ(out.Scenes[0].Value2, 1);
    EXPECT_EQ(out.Scenes[1].Name, "End");
    EXPECT_EQ(out.PracticeSentences, c.PracticeSentences);
    // Both flags end where they began only if the writer gives every caption two times and every
    // scene two values. An odd number in total would swap the fields of the next file read with
    // this carry.
    EXPECT_FALSE(carry.m_bTimeToEnd);
    EXPECT_FALSE(carry.m_bSceneToValue2);
  }
}

// Content without any entries must produce the header alone, without even a pair of empty list
// brackets or a title unit.
TEST(CaptionWriter, LeavesOutEmptyLists) {
  CaptionFileContent c;
  EXPECT_EQ(BuildCaptionFile(c).size(), CAPTION_HEADER_SIZE);
}

}  // namespace
}  // namespace tv
