// The score record: file names and layout, loading outside files, running averages
// and the statistics of the score screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_io.h"
#include "test_support.h"
#include "users/user_list.h"

using tv::CUserList;
using users_test::FakeCaptions;
using users_test::ReadAll;
using users_test::TempDir;
using users_test::WriteAll;

namespace {

// A user list in a fresh folder with user `slot` logged in and a record for the film.
struct Fixture {
  TempDir dir;
  CUserList list;
  FakeCaptions film;

  // Each added user takes the next free slot of the empty list, so slot + 1 users are added and
  // the last one, in slot `slot`, is logged in. The high 16 bits of movieId give the score key:
  // the default 0x00a1beef yields "00a1". The check is an EXPECT because the fatal ASSERT macros
  // cannot be used in a constructor.
  explicit Fixture(int32_t slotCount, int slot = 0, uint32_t movieId = 0x00a1beef) {
    film.movieId = movieId;
    film.slotCount = slotCount;
    list.SetUserFolder(dir.Path());
    for (int i = 0; i <= slot; ++i) list.AddUser("user" + std::to_string(i));
    list.SelectUser("user" + std::to_string(slot));
    EXPECT_TRUE(list.PrepareScores(&film));
  }
};

// Builds the bytes by hand, so that the layout is checked against something other than the code
// that writes it. The order is 17 bytes of magic, N, the role, pron and dict arrays, then average
// and count for each of the three in the same order. N is not compared with the arrays, which lets
// a case state a count that the bytes do not bear out.
std::string ScoreFile(int32_t n, const std::string& arrays, std::vector<int32_t> totals,
                      const std::string& magic = "QV_USER_SCORE_100") {
  tv::ByteWriter out;
  out.PutBytes(magic);
  out.PutI32(n);
  out.PutBytes(arrays);
  for (int32_t t : totals) out.PutI32(t);
  return out.Take();
}

}  // namespace

TEST(ScoreFile, NameFromSlotAndScoreKey) {
  EXPECT_EQ(tv::ScoreFileName(3, tv::ScoreKeyText(0x00a1)), "0300a1.usr");
  EXPECT_EQ(tv::ScoreFileName(42, tv::ScoreKeyText(0xbeef)), "42beef.usr");
  EXPECT_EQ(tv::ScoreKeyText(0x12345), "2345") << "the low 16 bits only";

  // The user added fourth has slot 3, written as two digits, and 0x00a10000 gives the key from its
  // upper half, hence "03" followed by "00a1".
  Fixture f(4, 3, 0x00a10000);
  EXPECT_EQ(f.list.GetScoreRecord().ScoreKeyText, "00a1");
  EXPECT_EQ(f.list.GetScoreFilePath(), f.dir / "0300a1.usr");
}

TEST(ScoreFile, LayoutIs45Plus3N) {
  // The fixed 45 bytes are 17 of magic, 4 for N and six totals of 4. N = 0 is a valid record of
  // just those 45 bytes, and N = 500 gives 1545.
  for (int32_t n : {0, 1, 7, 500}) {
    Fixture f(n);
    ASSERT_TRUE(f.list.SaveScores());
    EXPECT_EQ(ReadAll(f.list.GetScoreFilePath()).size(), size_t(45 + 3 * n)) << n;
  }

  Fixture f(3);
  f.film.slotBase = 0;
  f.list.RecordScore(tv::SCORE_MODE_ROLE, 0, 80);   // role slot 0
  f.list.RecordScore(tv::SCORE_MODE_PRON, 1, 60);   // pron slot 1
  f.list.RecordScore(tv::SCORE_MODE_DICT, 2, 40);   // dict slot 2
  // A second score for the same slot leaves its byte at 1 but still counts: the average becomes
  // (40 * 1 + 100) / 2 = 70 and the count 2.
  f.list.RecordScore(tv::SCORE_MODE_DICT, 2, 100);
  ASSERT_TRUE(f.list.SaveScores());
  // The length 9 must be given, since a string built from the bare literal would end at its first
  // zero byte.
  EXPECT_EQ(ReadAll(f.list.GetScoreFilePath()),
            ScoreFile(3, std::string("\1\0\0" "\0\1\0" "\0\0\1", 9),
                      {80, 1, 60, 1, 70, 2}));
}

TEST(ScoreFile, SavedRecordReadsBack) {
  Fixture f(10);
  f.film.slotBase = 2;
  // The record takes the slot base over when it is prepared, so it is prepared again after the
  // change. Sentence 5 then lands in slot 2 + 5 = 7 and sentence 0 in slot 2.
  ASSERT_TRUE(f.list.PrepareScores(&f.film));
  f.list.RecordScore(tv::SCORE_MODE_PRON, 5, 90);
  f.list.RecordScore(tv::SCORE_MODE_ROLE, 0, 30);
  ASSERT_TRUE(f.list.SaveScores());

  // Preparing clears the arrays and totals in memory, so the values checked after LoadScores can
  // only have come from the file.
  ASSERT_TRUE(f.list.PrepareScores(&f.film));
  EXPECT_EQ(f.list.GetScoreRecord().PronAverage, 0) << "prepared afresh";
  ASSERT_TRUE(f.list.LoadScores());
  const tv::ScoreRecord& r = f.list.GetScoreRecord();
  EXPECT_EQ(r.PronDone[7], 1);
  EXPECT_EQ(r.RoleDone[2], 1);
  EXPECT_EQ(r.PronAverage, 90);
  EXPECT_EQ(r.PronCount, 1);
  EXPECT_EQ(r.RoleAverage, 30);
}

namespace {

// Outside input: what LoadScores returns and what the record holds afterwards.
struct LoadCase {
  // Also becomes the name of the test, so it must stay unique once everything but letters and
  // digits has turned into underscores.
  const char* what;
  std::string bytes;
  bool loaded;
  std::string role, pron, dict;  // expected arrays (N = 4)
  // The first and the last of the six totals: together they show whether the totals were read not
  // at all, in part or to the end.
  int32_t roleAverage, dictCount;
};

class ScoreLoad : public ::testing::TestWithParam<LoadCase> {};

}  // namespace

TEST_P(ScoreLoad, ReadsWhatIsSound) {
  const LoadCase& c = GetParam();
  Fixture f(4);
  // The fixture has already prepared a zeroed record for N = 4, so whatever a refused file leaves
  // untouched shows up as zeros.
  WriteAll(f.list.GetScoreFilePath(), c.bytes);
  EXPECT_EQ(f.list.LoadScores(), c.loaded);
  const tv::ScoreRecord& r = f.list.GetScoreRecord();
  auto text = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  EXPECT_EQ(text(r.RoleDone), c.role);
  EXPECT_EQ(text(r.PronDone), c.pron);
  EXPECT_EQ(text(r.DictDone), c.dict);
  EXPECT_EQ(r.RoleAverage, c.roleAverage);
  EXPECT_EQ(r.DictCount, c.dictCount);
  // The slot count belongs to the film and must not be taken from the file, not even when that
  // claims 0x7fffffff slots.
  EXPECT_EQ(r.SlotCount, 4);
}

const std::string Z(4, '\0');
// Role 1001, pron 0100 and dict 1111 differ, so arrays read in the wrong order would be noticed.
// The explicit 12 keeps the zero bytes.
const std::string ARRAYS = std::string("\1\0\0\1" "\0\1\0\0" "\1\1\1\1", 12);
// Must follow ARRAYS, because globals of one source file are initialised in the order of their
// definition. The result is 45 + 12 = 57 bytes. Cut at 19 it ends two bytes into N, cut at 21 + 6
// it ends two bytes into the pron array, and without its last 2 bytes it lacks a complete dict
// count.
const std::string WHOLE = ScoreFile(4, ARRAYS, {55, 2, 66, 3, 77, 4});

INSTANTIATE_TEST_SUITE_P(
    Files, ScoreLoad,
    ::testing::Values(
        LoadCase{"whole", WHOLE, true, ARRAYS.substr(0, 4), ARRAYS.substr(4, 4), ARRAYS.substr(8), 55, 4},
        LoadCase{"foreign magic", ScoreFile(4, ARRAYS, {55, 2, 66, 3, 77, 4}, "QV_USER_SCORE_101"),
                 false, Z, Z, Z, 0, 0},
        LoadCase{"empty", "", false, Z, Z, Z, 0, 0},
        LoadCase{"other slot count", ScoreFile(5, ARRAYS + "\0\0\0", {55, 2, 66, 3, 77, 4}),
                 false, Z, Z, Z, 0, 0},
        LoadCase{"N far beyond the file", ScoreFile(0x7fffffff, "", {}), false, Z, Z, Z, 0, 0},
        LoadCase{"ends before N", WHOLE.substr(0, 19), false, Z, Z, Z, 0, 0},
        // A file ending inside the arrays keeps what was read; the totals stay 0.
        LoadCase{"ends inside the second array", WHOLE.substr(0, 21 + 6), false,
                 ARRAYS.substr(0, 4), std::string("\0\1\0\0", 4).substr(0, 2) + std::string(2, '\0'),
                 Z, 0, 0},
        // The totals are read without a check, as far as the file holds them.
        LoadCase{"ends inside the totals", WHOLE.substr(0, WHOLE.size() - 2), true,
                 ARRAYS.substr(0, 4), ARRAYS.substr(4, 4), ARRAYS.substr(8), 55, 0},
        LoadCase{"trailing bytes are ignored", WHOLE + "junk", true, ARRAYS.substr(0, 4),
                 ARRAYS.substr(4, 4), ARRAYS.substr(8), 55, 4}),
    [](const ::testing::TestParamInfo<LoadCase>& info) {
      // GoogleTest accepts only letters, digits and underscores here, so "ends before N" becomes
      // "ends_before_N". The cast matters because isalnum is undefined for negative char values.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(ScoreFile, FileForAnotherSlotCountIsRefused) {
  Fixture written(400);
  written.list.RecordScore(tv::SCORE_MODE_ROLE, 3, 100);
  ASSERT_TRUE(written.list.SaveScores());
  std::string bytes = ReadAll(written.list.GetScoreFilePath());

  // Same slot and same movie id, so the same file name, but one slot more. The refusal has to come
  // before anything is copied: the mark in role slot 3 must not appear.
  Fixture f(401);
  WriteAll(f.list.GetScoreFilePath(), bytes);
  EXPECT_FALSE(f.list.LoadScores());
  EXPECT_EQ(f.list.GetScoreRecord().RoleCount, 0);
  EXPECT_EQ(f.list.GetScoreRecord().RoleDone[3], 0);
}

TEST(ScoreRecord, PrepareScores) {
  CUserList list;
  // The casts state the pointer type, so that null is tried both as a FakeCaptions and as a
  // ScoreFilm.
  EXPECT_FALSE(list.PrepareScores(static_cast<const FakeCaptions*>(nullptr)));
  EXPECT_FALSE(list.PrepareScores(static_cast<const tv::ScoreFilm*>(nullptr)));
  FakeCaptions film;
  film.slotCount = -1;
  EXPECT_FALSE(list.PrepareScores(&film)) << "no arrays of a negative size";
  film.slotCount = tv::MAX_SCORE_SLOTS + 1;
  EXPECT_FALSE(list.PrepareScores(&film)) << "nor of an absurd one";
  film.slotCount = 6;
  film.slotBase = 10;
  film.movieId = 0xbeef1234;
  // No user has been added or selected: preparing a record needs only the film.
  ASSERT_TRUE(list.PrepareScores(&film));
  const tv::ScoreRecord& r = list.GetScoreRecord();
  EXPECT_EQ(r.ScoreKeyText, "beef");
  EXPECT_EQ(r.SlotBase, 10);
  EXPECT_EQ(r.SlotCount, 6);
  EXPECT_EQ(r.RoleDone, std::vector<uint8_t>(6, 0));
  EXPECT_EQ(r.DictDone.size(), 6u);
}

// The result is trunc((average * count + score) / (count + 1)), with score and average first held
// to 0..100 and the count to at least 0. In the first three rows each result is the average of the
// next row. In {3, -40, 80} it is (0 * 3 + 80) / 4 = 20, and in the last row the score -10 counts
// as 0.
TEST(ScoreRecord, RunningAverageTable) {
  struct Case {
    int32_t count, average, score, expected;
  } cases[] = {
      {0, 0, 100, 100}, {1, 100, 50, 75}, {2, 75, 0, 50},   // 100, 50, 0
      {0, 0, 130, 100},                                     // a score above 100 counts as 100
      {3, -40, 80, 20},                                     // a negative average counts as 0
      {1, 250, 0, 50},                                      // so does one above 100 as 100
      {-5, 70, 30, 30},                                     // a negative count as none
      {2, 50, -10, 33},                                     // trunc(100 / 3)
  };
  for (const Case& c : cases)
    EXPECT_EQ(tv::RunningAverage(c.count, c.average, c.score), c.expected)
        << c.count << " " << c.average << " " << c.score;
}

TEST(ScoreRecord, RecordScore) {
  Fixture f(5);
  f.film.slotBase = 2;
  ASSERT_TRUE(f.list.PrepareScores(&f.film));
  EXPECT_EQ(f.list.RecordScore(tv::SCORE_MODE_DICT, 0, 100), 100);
  EXPECT_EQ(f.list.RecordScore(tv::SCORE_MODE_DICT, 1, 50), 75);
  EXPECT_EQ(f.list.RecordScore(tv::SCORE_MODE_DICT, 2, 0), 50);
  // A score outside the slots marks nothing but still enters average and count: (50 * 3 + 10) / 4
  // = 40, then (40 * 4 + 10) / 5 = 34. That is why DictCount ends at 5 with only three slots
  // marked.
  EXPECT_EQ(f.list.RecordScore(tv::SCORE_MODE_DICT, 3, 10), 40) << "slot 5 is outside N = 5";
  EXPECT_EQ(f.list.RecordScore(tv::SCORE_MODE_DICT, -3, 10), 34) << "slot -1 too";
  EXPECT_EQ(f.list.RecordScore(20, 0, 90), 0) << "not a learning mode";
  const tv::ScoreRecord& r = f.list.GetScoreRecord();
  EXPECT_EQ(r.DictCount, 5);
  EXPECT_EQ(r.DictDone, (std::vector<uint8_t>{0, 0, 1, 1, 1}));
  EXPECT_EQ(r.RoleCount, 0);
  EXPECT_EQ(r.PronDone, std::vector<uint8_t>(5, 0));
}

// A count read from a file grows by one as it stands, even below zero; the largest
// count does not wrap.
TEST(ScoreRecord, StoredCountGrowsByOneAsItStands) {
  Fixture f(4);
  const std::string arrays(12, '\0');
  // Role gets average 70 with count -5, pron average 0 with count INT32_MAX. The next role score
  // stands alone, (70 * 0 + 30) / 1 = 30, while the stored count moves from -5 to -4.
  WriteAll(f.list.GetScoreFilePath(), ScoreFile(4, arrays, {70, -5, 0, INT32_MAX, 0, 0}));
  ASSERT_TRUE(f.list.LoadScores());
  EXPECT_EQ(f.list.RecordScore(tv::SCORE_MODE_ROLE, 0, 30), 30) << "a negative count averages as none";
  EXPECT_EQ(f.list.GetScoreRecord().RoleCount, -4);
  f.list.RecordScore(tv::SCORE_MODE_PRON, 0, 30);
  EXPECT_EQ(f.list.GetScoreRecord().PronCount, INT32_MAX);
}

// Percentages are truncated. Role-play is measured against 90 percent of the slots, itself
// truncated: 500 gives 450 and 10 * 100 / 450 = 2, while 10 gives 9, so ten done slots are held to
// 100. One slot gives a total of 0, which must yield 0 rather than a division by zero. Practice
// sentences outside the slots stay in the total but never count as done: {1, 9, -1} gives 1 of 3,
// or 33.
TEST(ScoreRecord, StatisticsTable) {
  struct Case {
    const char* what;
    int mode;
    int32_t n;
    std::vector<int32_t> doneSlots;
    std::vector<int32_t> practice;
    bool practiceOnly;
    int32_t percentage;
  } cases[] = {
      {"10 of 450 role-play slots", tv::SCORE_MODE_ROLE, 500, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, false, 2},
      {"role-play ignores practiceOnly", tv::SCORE_MODE_ROLE, 500, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, true, 2},
      {"role-play past 90 percent", tv::SCORE_MODE_ROLE, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, false, 100},
      {"role-play of one slot: total 0", tv::SCORE_MODE_ROLE, 1, {0}, {}, false, 0},
      {"pron all slots", tv::SCORE_MODE_PRON, 8, {1, 2, 3}, {}, false, 37},
      {"dict nothing done", tv::SCORE_MODE_DICT, 8, {}, {}, false, 0},
      {"N = 0", tv::SCORE_MODE_DICT, 0, {}, {}, false, 0},
      {"pron practice", tv::SCORE_MODE_PRON, 8, {1, 2, 3}, {1, 5, 3}, true, 66},
      {"practice outside the slots", tv::SCORE_MODE_PRON, 8, {1, 2, 3}, {1, 9, -1}, true, 33},
      {"no practice sentences", tv::SCORE_MODE_DICT, 8, {1, 2, 3}, {}, true, 0},
  };
  for (const Case& c : cases) {
    Fixture f(c.n);
    f.film.practice = c.practice;
    for (int32_t slot : c.doneSlots) f.list.RecordScore(c.mode, slot, 60);
    tv::ModeStatistics stats = f.list.GetModeStatistics(c.mode, &f.film, c.practiceOnly);
    EXPECT_EQ(stats.percentage, c.percentage) << c.what;
    // The average covers all scores of the mode, whatever practiceOnly says, so it stays 60 even
    // where the percentage is 0 for want of practice sentences.
    EXPECT_EQ(stats.average, c.doneSlots.empty() ? 0 : 60) << c.what;
  }
}

TEST(ScoreRecord, PracticeCountsOnlyTheFirst50OfThem) {
  Fixture f(100);
  for (int32_t i = 0; i < 60; ++i) {
    f.film.practice.push_back(i);
    f.list.RecordScore(tv::SCORE_MODE_DICT, i, 100);
  }
  EXPECT_EQ(f.list.GetModeStatistics(tv::SCORE_MODE_DICT, &f.film, true).percentage, 100);  // 50 / 50
  // Without practiceOnly the same marks are measured against all 100 slots of the film.
  EXPECT_EQ(f.list.GetModeStatistics(tv::SCORE_MODE_DICT, &f.film, false).percentage, 60);
  tv::ModeStatistics other = f.list.GetModeStatistics(20, &f.film, false);
  EXPECT_EQ(other.average, 0);
  EXPECT_EQ(other.percentage, 0);
}

TEST(ScoreRecord, NoCurrentUserNoFile) {
  TempDir dir;
  CUserList list;
  list.SetUserFolder(dir.Path());
  FakeCaptions film;
  film.slotCount = 3;
  ASSERT_TRUE(list.PrepareScores(&film));
  // The file name needs the slot of the current user, so both calls fail although the record is
  // prepared, and the attempt must leave nothing behind in the folder.
  EXPECT_FALSE(list.SaveScores());
  EXPECT_FALSE(list.LoadScores());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}
