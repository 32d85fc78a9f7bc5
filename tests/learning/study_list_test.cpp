// The study lists of the pronunciation and dictation screens and the program's random
// sequence behind the shuffled list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "captions/caption_data.h"
#include "captions/caption_file.h"
#include "learning/study_list.h"

namespace tv {
namespace {

// ---- The random sequence ------------------------------------------------------------------

TEST(Random, FollowsTheCongruentialSequenceFromItsState) {
  // Each value is the state times 69069 plus 1, kept to 32 bits, and becomes the next state. From
  // 1 that gives 69070; then 69070 * 69069 + 1 = 4770595831, less 2^32, is 475628535.
  SeedRandom(1);
  EXPECT_EQ(NextRandom(), 69070u);
  EXPECT_EQ(NextRandom(), 475628535u);
  EXPECT_EQ(NextRandom(), 3277404108u);
  EXPECT_EQ(NextRandom(), 772999773u);
  // Modulo 2^32: the largest state wraps.
  SeedRandom(0xFFFFFFFFu);
  // The largest state acts as -1, so the step gives -69069 + 1 = -69068, which is 0xFFFEF234 in 32
  // bits.
  EXPECT_EQ(NextRandom(), 0xFFFEF234u);
  EXPECT_EQ(NextRandom(), 0xE3A897A5u);
}

TEST(Random, FirstUseStartsFromTheTime) {
  // A fresh process, so that nothing has drawn from the sequence yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The clock may tick between the two readings, so a start from any second in between counts. The
  // second draw must follow from the first by the plain step, which shows that the time is taken
  // for the first draw and not again. The child reports the result through its exit code.
  EXPECT_EXIT(
      {
        const uint32_t before = uint32_t(std::time(nullptr));
        const uint32_t first = NextRandom();
        const uint32_t after = uint32_t(std::time(nullptr));
        bool fromTime = false;
        for (uint32_t t = before; t <= after; ++t) fromTime |= first == t * 69069u + 1u;
        std::exit(fromTime && NextRandom() == first * 69069u + 1u ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- The shuffle bag ----------------------------------------------------------------------

TEST(ShuffleBag, DrawsTakeTheGeneratorValueAsSigned) {
  // From state 1 the third and later values have their top bit set; as signed numbers
  // their remainders are negative and are brought up into range.
  SeedRandom(1);
  CShuffleBag bag(10, 14);
  std::vector<int32_t> drawn;
  for (int k = 0; k < 10; ++k) drawn.push_back(bag.Draw());
  // The index is the value modulo the number of entries left, and the last entry left fills the
  // gap. 69070 % 5 = 0 draws 10, leaving 14, 11, 12, 13; 475628535 % 4 = 3 draws 13. The third
  // value is -1017563188 as signed, remainder -1 modulo 3, raised to 2, which draws 12; unsigned,
  // the remainder would be 0 and draw 14. The second five draws start from the order the first
  // five left, not from 10 to 14 again, and the draw of a lone last entry still uses up a
  // generator value.
  EXPECT_EQ(drawn, (std::vector<int32_t>{10, 13, 12, 11, 14, 12, 14, 11, 13, 10}));
}

TEST(ShuffleBag, EveryRoundIsAPermutation) {
  struct Case {
    int32_t lowest, highest;
    uint32_t seed;
  };
  // The ranges include a single value, one reaching below zero and one of a hundred values.
  for (const Case& c : {Case{0, 0, 5}, Case{0, 1, 9}, Case{-3, 3, 0x80000000u}, Case{100, 116, 42},
                        Case{0, 99, 0xDEADBEEFu}}) {
    SCOPED_TRACE(testing::Message() << c.lowest << ".." << c.highest);
    SeedRandom(c.seed);
    CShuffleBag bag(c.lowest, c.highest);
    const int32_t n = c.highest - c.lowest + 1;
    ASSERT_EQ(bag.Count(), n);
    std::vector<int32_t> expected;
    for (int32_t v = c.lowest; v <= c.highest; ++v) expected.push_back(v);
    // Two rounds without a new bag: the draw after the last entry must start a full round again.
    for (int round = 0; round < 2; ++round) {
      std::vector<int32_t> drawn;
      for (int32_t k = 0; k < n; ++k) drawn.push_back(bag.Draw());
      std::sort(drawn.begin(), drawn.end());
      EXPECT_EQ(drawn, expected) << "round " << round;
    }
  }
}

// ---- Study lists --------------------------------------------------------------------------

// Captions "Line 0", "Line 1", ...; roles[i] >= 0 makes caption i a line of that role
// (one role-play unit per role, in order of first appearance).
CaptionFileContent Film(const std::vector<int32_t>& roles, std::vector<int32_t> practice = {}) {
  CaptionFileContent c;
  for (size_t i = 0; i < roles.size(); ++i) {
    const double start = double(i) * 2.0;
    c.Captions.push_back({-1, start, start + 1.5, {"Line " + std::to_string(i), "ko"}});
  }
  // Units come out in order of first appearance, and each unit's captions in ascending order,
  // because the captions are walked once from the front.
  for (size_t i = 0; i < roles.size(); ++i) {
    if (roles[i] < 0) continue;
    auto unit = std::find_if(c.RolePlays.begin(), c.RolePlays.end(),
                             [&](const CaptionFileRolePlay& r) { return r.Role == roles[i]; });
    // The insert may move the vector's storage, so the iterator it returns replaces the old one
    // before the unit is used.
    if (unit == c.RolePlays.end()) unit = c.RolePlays.insert(c.RolePlays.end(), {roles[i], "", {}});
    unit->Captions.push_back(int32_t(i));
  }
  // Names exist for roles 0 to 7 only; a film using a higher role number needs this bound raised.
  for (int32_t r = 0; r < 8; ++r) c.RoleBase.push_back({r, "Role " + std::to_string(r)});
  c.PracticeSentences = std::move(practice);
  return c;
}

void Load(CCaptionData& model, const CaptionFileContent& content) {
  // This state lives outside the model, so it is cleared to keep one load from depending on an
  // earlier one.
  ProcessCaptionReaderCarry() = {};
  const std::string bytes = BuildCaptionFile(content);
  MemoryByteSource source(bytes);
  model.LoadFromSource(source);
}

// Reads positions 0 to Count - 1 through the list's own lookup. Items can be longer than Count, so
// comparing it directly would take in unused slots.
std::vector<int32_t> Entries(const CStudyList& list) {
  std::vector<int32_t> out;
  for (int32_t p = 0; p < list.Count; ++p) out.push_back(list.CaptionAt(p));
  return out;
}

TEST(StudyList, AttachesOnlyToAModelWithCaptions) {
  CStudyList list;
  CCaptionData empty;
  EXPECT_FALSE(list.AttachModel(nullptr));
  EXPECT_FALSE(list.AttachModel(&empty));
  EXPECT_FALSE(list.Build(CStudyList::KIND_ALL, 0));  // not attached
  EXPECT_EQ(list.Count, 0);

  CCaptionData model;
  Load(model, Film({-1, -1, -1}));
  ASSERT_TRUE(list.AttachModel(&model));
  // Attaching sizes the storage but selects nothing; entries appear only with a build.
  EXPECT_EQ(list.Items.size(), 3u);
  EXPECT_EQ(list.Position, -1);
}

TEST(StudyList, BuildsEachKind) {
  CCaptionData model;
  Load(model, Film({3, 5, 3, -1, 5, 3}, {4, 0, 2}));
  ASSERT_EQ(model.GetRolePlayRole(0), 3);  // the character with the most lines first
  CStudyList list;
  ASSERT_TRUE(list.AttachModel(&model));

  struct Case {
    int32_t kind, arg;
    std::vector<int32_t> entries;
  };
  // For KIND_ROLE the argument is the index of the role-play unit, not the role number: 0 means
  // role 3 with captions 0, 2 and 5, and 1 means role 5. Practice entries keep the order of the
  // file, unsorted.
  for (const Case& c : {Case{CStudyList::KIND_ALL, 0, {0, 1, 2, 3, 4, 5}},
                        Case{CStudyList::KIND_ROLE, 0, {0, 2, 5}},
                        Case{CStudyList::KIND_ROLE, 1, {1, 4}},
                        Case{CStudyList::KIND_PRACTICE, 0, {4, 0, 2}}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " arg " << c.arg);
    // Moved off the start so that the check for -1 below proves the build resets it.
    list.Position = 2;
    ASSERT_TRUE(list.Build(c.kind, c.arg));
    EXPECT_EQ(Entries(list), c.entries);
    EXPECT_EQ(list.Kind, c.kind);
    EXPECT_EQ(list.Position, -1);
  }
}

TEST(StudyList, RoleOfTheFirstAndThirdCaptions) {
  CCaptionData model;
  Load(model, Film({3, 5, 3}));
  CStudyList list;
  ASSERT_TRUE(list.AttachModel(&model));
  ASSERT_TRUE(list.Build(CStudyList::KIND_ROLE, 0));
  EXPECT_EQ(Entries(list), (std::vector<int32_t>{0, 2}));
  // A text is looked up by list position, so position 1 gives caption 2 here, not caption 1.
  EXPECT_EQ(list.TextAt(1), "Line 2");
}

TEST(StudyList, FailedBuildsLeaveAnEmptyList) {
  CCaptionData model;
  Load(model, Film({3, 5, 3}));
  CStudyList list;
  ASSERT_TRUE(list.AttachModel(&model));
  struct Case {
    int32_t kind, arg;
  };
  // The film has two role-play units, so index 2 is the first past the end, and it has no practice
  // sentences at all.
  for (const Case& c : {Case{CStudyList::KIND_ROLE, -1}, Case{CStudyList::KIND_ROLE, 2},
                        Case{CStudyList::KIND_PRACTICE, 0}, Case{0, 0}, Case{4, 0}, Case{6, 0}}) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " arg " << c.arg);
    // A full list comes first, so that the empty one afterwards is the work of the failed build.
    // Kind keeps the value of the last build that succeeded.
    ASSERT_TRUE(list.Build(CStudyList::KIND_ALL, 0));
    EXPECT_FALSE(list.Build(c.kind, c.arg));
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Kind, CStudyList::KIND_ALL);
    EXPECT_EQ(list.CaptionAt(0), -2);
  }
}

TEST(StudyList, RandomGivesEveryCaptionOnceInTheBagsOrder) {
  CCaptionData model;
  Load(model, Film({-1, -1, -1, -1}));
  CStudyList list;
  ASSERT_TRUE(list.AttachModel(&model));
  for (uint32_t seed : {1u, 7u, 12345u}) {
    SeedRandom(seed);
    ASSERT_TRUE(list.Build(CStudyList::KIND_RANDOM, 0));
    // Back to the same state, so the bag draws the very values the build used; a build that took
    // any other number from the sequence first would differ.
    SeedRandom(seed);
    CShuffleBag bag(0, 3);
    std::vector<int32_t> drawn;
    for (int k = 0; k < 4; ++k) drawn.push_back(bag.Draw());
    EXPECT_EQ(Entries(list), drawn) << "seed " << seed;
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(list.Kind, CStudyList::KIND_RANDOM);
  }
}

TEST(StudyList, PracticeHoldsTheFirstFifty) {
  std::vector<int32_t> practice;
  // Gives 0, 58, 57, 3, 55 and so on: repeats occur (k = 0 and k = 12 both give 0), so the list
  // must keep duplicates, and no index exceeds 58.
  for (int32_t k = 0; k < 60; ++k) practice.push_back(k % 3 == 0 ? k % 4 : 59 - k);
  // Also with fewer captions than practice sentences: the list still has room for 50.
  for (size_t captions : {size_t(60), size_t(4)}) {
    SCOPED_TRACE(testing::Message() << captions << " captions");
    CCaptionData model;
    Load(model, Film(std::vector<int32_t>(captions, -1), practice));
    CStudyList list;
    ASSERT_TRUE(list.AttachModel(&model));
    // 60 slots for 60 captions, but 50 for 4, since the practice list can outgrow the film.
    EXPECT_EQ(list.Items.size(), std::max(captions, size_t(50)));
    ASSERT_TRUE(list.Build(CStudyList::KIND_PRACTICE, 0));
    EXPECT_EQ(list.Count, CStudyList::PRACTICE_LIMIT);
    EXPECT_EQ(Entries(list), std::vector<int32_t>(practice.begin(), practice.begin() + 50));
    // A practice sentence naming a caption the film lacks has no text.
    EXPECT_EQ(list.TextAt(0), "Line 0");
    EXPECT_EQ(list.TextAt(1), captions > 58 ? "Line 58" : "");
  }
}

TEST(StudyList, PositionsAndTexts) {
  CCaptionData model;
  Load(model, Film({-1, 2, -1, 2, 2}));  // role 2 speaks captions 1, 3, 4
  CStudyList list;
  ASSERT_TRUE(list.AttachModel(&model));
  ASSERT_TRUE(list.Build(CStudyList::KIND_ROLE, 0));
  ASSERT_EQ(list.Count, 3);

  // Applied in order: SetPosition (p), then the list's answers.
  struct Case {
    int32_t p;
    bool set;
    int32_t position, caption;
    const char* text;
  };
  // A position at or past Count is refused and the old one stays; a negative one is accepted as 0.
  // Lookups do not clamp: CaptionAt gives -1 below the list and -2 past its end.
  for (const Case& c : {Case{2, true, 2, 4, "Line 4"}, Case{3, false, 2, -2, ""},
                        Case{-1, true, 0, -1, ""}, Case{1, true, 1, 3, "Line 3"},
                        Case{-7, true, 0, -1, ""}}) {
    SCOPED_TRACE(testing::Message() << "p " << c.p);
    EXPECT_EQ(list.SetPosition(c.p), c.set);
    EXPECT_EQ(list.Position, c.position);
    EXPECT_EQ(list.CaptionAt(c.p), c.caption);
    EXPECT_EQ(list.TextAt(c.p), c.text);
    // Compared at the resulting position, not at p: after -1 the current entry is the first,
    // caption 1, although CaptionAt(-1) is -1.
    EXPECT_EQ(list.CurrentCaption(), list.CaptionAt(c.position));
    EXPECT_EQ(list.CurrentText(), list.TextAt(c.position));
  }
}

TEST(StudyList, StepsBackAndOn) {
  CCaptionData model;
  Load(model, Film({-1, -1, -1}));
  CStudyList list;
  ASSERT_TRUE(list.AttachModel(&model));
  ASSERT_TRUE(list.Build(CStudyList::KIND_ALL, 0));

  EXPECT_EQ(list.NextText(), "Line 0");  // from a fresh build to the first entry
  EXPECT_EQ(list.PreviousText(), "");    // nothing before the first entry
  EXPECT_EQ(list.Position, 0);
  EXPECT_EQ(list.NextText(), "Line 1");
  EXPECT_EQ(list.NextText(), "Line 2");
  // Stepping is not symmetrical: forward wraps round, while back stops at the first entry with an
  // empty text.
  EXPECT_EQ(list.NextText(), "Line 0");  // the last entry wraps to the first
  EXPECT_EQ(list.Position, 0);
  ASSERT_TRUE(list.SetPosition(2));
  EXPECT_EQ(list.PreviousText(), "Line 1");
  EXPECT_EQ(list.Position, 1);
  EXPECT_EQ(list.CurrentText(), "Line 1");
}

TEST(StudyList, AttachingAnotherFilmEmptiesTheList) {
  CCaptionData first, second;
  Load(first, Film({-1, -1, -1, -1, -1, -1}));
  Load(second, Film({-1, -1}));
  CStudyList list;
  ASSERT_TRUE(list.AttachModel(&first));
  ASSERT_TRUE(list.Build(CStudyList::KIND_ALL, 0));
  // Position 5 exists only in the first film, so a position or count kept across the attach would
  // point outside the second.
  ASSERT_TRUE(list.SetPosition(5));

  ASSERT_TRUE(list.AttachModel(&second));
  EXPECT_EQ(list.Items.size(), 2u);
  EXPECT_EQ(list.Count, 0);
  EXPECT_EQ(list.Position, -1);
  EXPECT_EQ(list.CaptionAt(5), -2);
  ASSERT_TRUE(list.Build(CStudyList::KIND_ALL, 0));
  EXPECT_EQ(Entries(list), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(list.TextAt(1), "Line 1");
}

TEST(StudyList, ModelLoadedAnewAfterAttaching) {
  // The model grows under an attached list: building still keeps within the list.
  CCaptionData model;
  Load(model, Film({-1, -1}));
  CStudyList list;
  ASSERT_TRUE(list.AttachModel(&model));
  // The list was attached when the film had 2 captions, with room for as many, and is not attached
  // again; the build itself has to make room for 5.
  Load(model, Film({-1, -1, -1, -1, -1}));
  for (int32_t kind : {CStudyList::KIND_ALL, CStudyList::KIND_RANDOM}) {
    ASSERT_TRUE(list.Build(kind, 0));
    std::vector<int32_t> entries = Entries(list);
    // Sorted so that one expectation serves both the plain and the shuffled kind.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<int32_t>{0, 1, 2, 3, 4})) << "kind " << kind;
  }
}

}  // namespace
}  // namespace tv
