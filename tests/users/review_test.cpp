// The review schedule, the review record and its file, and the record kept beside the
// learner's score file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "test_support.h"
#include "users/user_list.h"

using tv::CReviewRecord;
using tv::CUserList;
using tv::ReviewDay;
using tv::SCORE_MODE_DICT;
using tv::SCORE_MODE_PRON;
using tv::SCORE_MODE_ROLE;
using users_test::FakeCaptions;
using users_test::ReadAll;
using users_test::TempDir;
using users_test::WriteAll;

namespace {

constexpr ReviewDay D0 = 20000;  // any day; the cases count from it

struct Attempt {
  int day;  // D0 + day
  int32_t slot;
  bool passed;
};

// Keeps the order DueList returned, so a comparison with the result checks the sorting as well as
// the membership. The defaults describe a part that covers slots 0 to 9.
std::vector<int32_t> DueCaptions(const CReviewRecord& r, int mode, ReviewDay today,
                                 int32_t base = 0, int32_t count = 10) {
  std::vector<int32_t> captions;
  for (const tv::ReviewDue& d : r.DueList(mode, base, count, today)) captions.push_back(d.caption);
  return captions;
}

// Sets the day the program takes for today, for the test's span.
struct TodayIs {
  explicit TodayIs(const char* date) { ::setenv("TALVENOR_TODAY", date, 1); }
  // Unsets the variable instead of restoring an earlier value, so two of these must not overlap:
  // the end of an inner one would also end the outer one's day.
  ~TodayIs() { ::unsetenv("TALVENOR_TODAY"); }
};

}  // namespace

TEST(ReviewSchedule, CalendarDays) {
  EXPECT_EQ(tv::DayFromDate(1970, 1, 1), 0);
  // 29 February lies between the two dates, hence 2 and not 1.
  EXPECT_EQ(tv::DayFromDate(2000, 3, 1) - tv::DayFromDate(2000, 2, 28), 2) << "2000 is a leap year";
  EXPECT_EQ(tv::DayFromDate(2027, 1, 1) - tv::DayFromDate(2026, 12, 31), 1);
  EXPECT_EQ(tv::ParseReviewDate("2026-12-20"), tv::DayFromDate(2026, 12, 20));
  // In turn: no leap day in 2026, no month 13, a one-digit day, no dashes, nothing at all, and a
  // letter in the last place.
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-1-01", "20261220", "", "2026-12-2x"})
    EXPECT_FALSE(tv::ParseReviewDate(bad).has_value()) << bad;
  {
    TodayIs today("2027-01-02");
    EXPECT_EQ(tv::ReviewToday(), tv::DayFromDate(2027, 1, 2));
  }
  // The override ended with the block above, so this reads the real clock; only a lower bound can
  // be tested.
  EXPECT_GT(tv::ReviewToday(), tv::DayFromDate(2020, 1, 1)) << "the clock's local day";
}

TEST(ReviewSchedule, DueListTable) {
  struct Case {
    const char* what;
    std::vector<Attempt> attempts;
    int today;
    std::vector<int32_t> due;  // captions, most overdue first
  };
  // A pass made when due climbs one step of 1, 3, 7, 14 and 30 days, and the last step repeats. In
  // the longest case the passes on days 0, 1, 4, 11, 25 and 55 each fall on the due day (0+1, 1+3,
  // 4+7, 11+14, 25+30), and the last gives 55+30 = 85: nothing is due on day 84, the caption is on
  // day 85. A failure is due on its own day and sends the caption back to the first step.
  const std::vector<Case> cases = {
      {"failed: due the same day", {{0, 4, false}}, 0, {4}},
      {"failed, a day later: still due", {{0, 4, false}}, 1, {4}},
      {"passed once: not due before the next day", {{0, 4, true}}, 0, {}},
      {"passed once: due the next day", {{0, 4, true}}, 1, {4}},
      {"passed twice on the same day: the ladder is not climbed twice",
       {{0, 4, true}, {0, 4, true}}, 1, {4}},
      {"passed three times when due: 1, 3, then 7 days",
       {{0, 4, true}, {1, 4, true}, {4, 4, true}}, 10, {}},
      {"passed three times when due, seven days on", {{0, 4, true}, {1, 4, true}, {4, 4, true}}, 11, {4}},
      {"passed early: the schedule stays", {{0, 4, true}, {1, 4, true}, {2, 4, true}}, 4, {4}},
      {"failed after passes: back the same day", {{0, 4, true}, {1, 4, true}, {4, 4, false}}, 4, {4}},
      {"failed after passes, then passed: one day again",
       {{0, 4, true}, {1, 4, true}, {4, 4, false}, {4, 4, true}}, 5, {4}},
      {"a day skipped: the most overdue first",
       {{0, 2, true}, {2, 7, true}, {0, 5, false}}, 3, {5, 2, 7}},
      {"a day skipped, passed late: the interval counts from the pass",
       {{0, 4, true}, {5, 4, true}}, 7, {}},
      {"a day skipped, passed late, three days on", {{0, 4, true}, {5, 4, true}}, 8, {4}},
      {"clock moved back: a failure stays due", {{10, 4, false}}, 5, {4}},
      {"clock moved back: a pass waits its interval from today", {{10, 4, true}}, 5, {}},
      {"clock moved back past a stored failure, then a pass", {{10, 4, false}, {5, 4, true}}, 6, {4}},
      {"the ladder ends at 30 days",
       {{0, 4, true}, {1, 4, true}, {4, 4, true}, {11, 4, true}, {25, 4, true}, {55, 4, true}}, 84, {}},
      {"the ladder ends at 30 days, on the day",
       {{0, 4, true}, {1, 4, true}, {4, 4, true}, {11, 4, true}, {25, 4, true}, {55, 4, true}}, 85, {4}},
  };
  for (const Case& c : cases) {
    CReviewRecord r;
    for (const Attempt& a : c.attempts)
      r.Record(SCORE_MODE_PRON, a.slot, a.passed ? 80 : 20, a.passed, D0 + a.day);
    EXPECT_EQ(DueCaptions(r, SCORE_MODE_PRON, D0 + c.today), c.due) << c.what;
    // The expected size is the number of distinct slots, since repeated attempts update one entry:
    // six passes of slot 4 leave one, while slots 2, 7 and 5 leave three. unique drops only
    // neighbouring duplicates, hence the sort before it.
    EXPECT_EQ(r.Entries().size(), [&] {
      std::vector<int32_t> slots;
      for (const Attempt& a : c.attempts) slots.push_back(a.slot);
      std::sort(slots.begin(), slots.end());
      return size_t(std::unique(slots.begin(), slots.end()) - slots.begin());
    }()) << c.what << ": nothing is lost";
  }
}

TEST(ReviewRecord, ModesPartsAndCount) {
  CReviewRecord r;
  r.Record(SCORE_MODE_PRON, 3, 20, false, D0);
  r.Record(SCORE_MODE_DICT, 3, 50, false, D0);
  r.Record(SCORE_MODE_DICT, 12, 50, false, D0 - 2);
  r.Record(SCORE_MODE_ROLE, 5, 10, false, D0);  // role-play has no review list
  EXPECT_EQ(DueCaptions(r, SCORE_MODE_PRON, D0), std::vector<int32_t>{3});
  // Slot 12 fell due two days before slot 3, so it leads. The count of 20 is needed to bring it
  // into the range.
  EXPECT_EQ(DueCaptions(r, SCORE_MODE_DICT, D0, 0, 20), (std::vector<int32_t>{12, 3}));
  // A second part whose captions start at slot 10: its caption 2 is slot 12.
  EXPECT_EQ(DueCaptions(r, SCORE_MODE_DICT, D0, 10, 5), std::vector<int32_t>{2});
  EXPECT_EQ(DueCaptions(r, SCORE_MODE_DICT, D0, 0, 10), std::vector<int32_t>{3}) << "slot 12 lies beyond";
  // DueCount takes no mode: slots 3 and 12 make two, though three entries are due.
  EXPECT_EQ(r.DueCount(0, 20, D0), 2) << "slot 3 is due in both modes and counts once";
  // Slot 3 has one entry for each mode and slot 12 has one; the role-play attempt adds none.
  EXPECT_EQ(r.Entries().size(), 3u);
}

TEST(ReviewRecord, DailyAveragesOfTheLast30Days) {
  CReviewRecord r;
  // The chart covers D0 - 29 to D0, today included, so this attempt must not pull down the average
  // of the day after it.
  r.Record(SCORE_MODE_PRON, 1, 40, true, D0 - 30);  // a day too old for the chart
  r.Record(SCORE_MODE_PRON, 1, 40, true, D0 - 29);
  r.Record(SCORE_MODE_PRON, 2, 60, true, D0 - 29);
  r.Record(SCORE_MODE_PRON, 1, 90, true, D0);
  r.Record(SCORE_MODE_PRON, 1, 70, true, D0 + 3);  // stored after a clock moved back
  r.Record(SCORE_MODE_DICT, 1, 100, true, D0 - 1);
  r.Record(SCORE_MODE_PRON, 1, -1, false, D0 - 2);  // no score: no study day
  auto pron = r.DailyAverages(SCORE_MODE_PRON, D0);
  ASSERT_EQ(pron.size(), 2u);
  EXPECT_EQ(pron[0].day, D0 - 29);
  EXPECT_EQ(pron[0].average, 50);
  EXPECT_EQ(pron[1].day, D0);
  // The 70 stored under D0 + 3 joins the 90 of today: (90 + 70) / 2 = 80.
  EXPECT_EQ(pron[1].average, 80) << "a later day counts as today";
  auto dict = r.DailyAverages(SCORE_MODE_DICT, D0);
  ASSERT_EQ(dict.size(), 1u);
  EXPECT_EQ(dict[0].average, 100);
  EXPECT_TRUE(r.DailyAverages(SCORE_MODE_ROLE, D0).empty());
}

TEST(ReviewFile, NamesBesideTheScoreFile) {
  EXPECT_EQ(tv::ReviewFileName(3, "00a1"), "0300a1.rev");
  EXPECT_TRUE(tv::IsReviewFileOf("0300a1.rev", 3));
  // A record that was set aside still counts as the learner's, so that removing the learner takes
  // it too.
  EXPECT_TRUE(tv::IsReviewFileOf("03beef.rev.bad", 3));
  // In turn: a score file, another slot's record, a longer extension, a key in capitals and a name
  // without a key.
  for (const char* other : {"0300a1.usr", "1300a1.rev", "0300a1.revx", "0300A1.rev", "03.rev"})
    EXPECT_FALSE(tv::IsReviewFileOf(other, 3)) << other;
}

TEST(ReviewFile, RoundTripAndDamage) {
  CReviewRecord r;
  r.Record(SCORE_MODE_PRON, 0, 20, false, D0);
  r.Record(SCORE_MODE_PRON, 7, 80, true, D0);
  r.Record(SCORE_MODE_PRON, 7, 85, true, D0 + 1);
  r.Record(SCORE_MODE_DICT, 7, -1, false, D0 + 1);
  r.Record(SCORE_MODE_ROLE, 7, 55, false, D0 + 1);
  const std::string bytes = tv::FormatReviewFile(r);
  // That is 160 bytes: 24 before the entries, three entries of 28 (slot 0, and slot 7 in two
  // modes), three rows of 16 and a checksum of 4. The row count fits the days that have a score:
  // PRON on D0 and D0 + 1, ROLE on D0 + 1.
  ASSERT_EQ(bytes.size(), 16 + 8 + 3 * 28 + 3 * 16 + 4u);
  EXPECT_EQ(bytes.substr(0, 16), "TV_REVIEW_RECORD");

  CReviewRecord back;
  ASSERT_TRUE(tv::ParseReviewFile(bytes, &back));
  // Comparing the bytes written again covers the whole stored record without naming its fields.
  EXPECT_EQ(tv::FormatReviewFile(back), bytes);
  const tv::ReviewEntry& e = back.Entries().at({7, SCORE_MODE_PRON});
  EXPECT_EQ(e.lastScore, 85);
  // The pass on D0 set an interval of one day, so the pass on D0 + 1 came when due and climbed to
  // the second step: three days, due on D0 + 4.
  EXPECT_EQ(e.schedule.step, 2);
  EXPECT_EQ(e.schedule.interval, 3);
  EXPECT_EQ(e.schedule.lastDay, D0 + 1);
  EXPECT_EQ(e.schedule.dueDay, D0 + 4);
  EXPECT_EQ(back.Entries().at({7, SCORE_MODE_DICT}).lastScore, -1);

  // Every kind of damage reads as nothing at all, never as part of a record.
  std::vector<std::string> damaged = {bytes.substr(0, bytes.size() - 1), bytes + "x",
                                      "", bytes.substr(0, 20)};
  // One offset for each region: the leading text, the 8 bytes after it, the first entry (24 to
  // 51), the second entry (52 to 79) and the checksum.
  for (size_t at : {size_t(3), size_t(17), size_t(30), size_t(60), bytes.size() - 2}) {
    std::string flipped = bytes;
    flipped[at] = char(flipped[at] ^ 0x10);
    damaged.push_back(flipped);
  }
  // Whole and hashed, but with two entries out of their order.
  std::string swapped = bytes;
  // Both halves are copied from the untouched bytes, so the first replace cannot spoil the source
  // of the second.
  swapped.replace(24, 28, bytes.substr(24 + 28, 28)).replace(24 + 28, 28, bytes.substr(24, 28));
  tv::ByteWriter hash;
  // The checksum is made anew over all but its own four bytes; otherwise the file would be refused
  // for its hash and the order of the entries would go untested.
  hash.PutU32(tv::ReviewFileChecksum(std::string_view(swapped).substr(0, swapped.size() - 4)));
  swapped.replace(swapped.size() - 4, 4, hash.Bytes());
  damaged.push_back(swapped);
  for (const std::string& bad : damaged) {
    // Starts as a full record, so that Empty below proves a failed parse clears its output.
    CReviewRecord out = r;
    EXPECT_FALSE(tv::ParseReviewFile(bad, &out)) << bad.size();
    EXPECT_TRUE(out.Empty());
  }
}

// The record beside the learner's score file: written with the scores, read at the
// next log-in, set aside when damaged, removed with the learner.
TEST(ReviewFile, KeptBesideTheLearnersScores) {
  TempDir dir;
  FakeCaptions film;
  film.movieId = 0x00a10000;
  film.slotBase = 10;  // the film's second part
  film.slotCount = 40;
  // An ASSERT in here leaves only the lambda, so the test body goes on after a failed log-in.
  // BeginLogin must come first, as it saves the learner who is still logged in.
  auto login = [&](CUserList& list, const char* name) {
    list.SetUserFolder(dir.Path());
    list.BeginLogin();
    ASSERT_TRUE(list.SelectUser(name));
    ASSERT_TRUE(list.FinishLogin(&film));
  };
  CUserList list;
  list.SetUserFolder(dir.Path());
  ASSERT_TRUE(list.AddUser("A"));
  ASSERT_TRUE(list.AddUser("B"));
  {
    TodayIs today("2026-12-19");
    login(list, "B");
    // Set after the log-in, because FinishLogin puts the level back to 0.
    list.iStudyLevel = 1;                          // passes at 45
    list.RecordScore(SCORE_MODE_PRON, 2, 44);      // "?": back for review
    list.RecordScore(SCORE_MODE_PRON, 3, 45);      // "Good"
    list.RecordMiss(SCORE_MODE_PRON, 5);           // "Poor"
    list.RecordScore(SCORE_MODE_DICT, 3, 66);
    list.RecordScore(SCORE_MODE_DICT, 4, 100);
    EXPECT_EQ(list.GetScoreRecord().PronCount, 2) << "a miss is no score";
    ASSERT_TRUE(list.SaveScores());
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "0100a1.rev"));
  // The count of 40 includes the 10 slots before this part, so the file is 45 + 120 = 165 bytes.
  EXPECT_EQ(ReadAll(dir / "0100a1.usr").size(), 45 + 3 * 40u) << "the score file keeps its layout";

  TodayIs today("2026-12-20");
  CUserList again;
  again.SetUserFolder(dir.Path());
  ASSERT_TRUE(again.LoadUserList());
  login(again, "B");
  auto captions = [&](int mode) {
    std::vector<int32_t> c;
    for (const tv::ReviewDue& d : again.GetReviewList(mode, 30)) c.push_back(d.caption);
    return c;
  };
  // Captions are counted from the part's base, so slots 12, 15 and 13 read as 2, 5 and 3. The two
  // failures were due on the 19th, the pass on the 20th.
  EXPECT_EQ(captions(SCORE_MODE_PRON), (std::vector<int32_t>{2, 5, 3})) << "a day overdue first";
  EXPECT_EQ(captions(SCORE_MODE_DICT), (std::vector<int32_t>{3, 4}));
  // Captions 2, 3, 4 and 5: caption 3 is due in both modes but counts once. The 30 is this part's
  // share of the 40 slots.
  EXPECT_EQ(again.GetReviewCount(30), 4);

  // Damaged: set aside, and nothing is due; the next save writes a whole record.
  std::string bytes = ReadAll(dir / "0100a1.rev");
  bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
  WriteAll(dir / "0100a1.rev", bytes);
  CUserList third;
  third.SetUserFolder(dir.Path());
  ASSERT_TRUE(third.LoadUserList());
  login(third, "B");
  EXPECT_EQ(third.GetReviewCount(30), 0);
  EXPECT_EQ(third.GetScoreRecord().PronCount, 2) << "the scores are read all the same";
  EXPECT_EQ(ReadAll(dir / "0100a1.rev.bad"), bytes);
  // No SaveScores follows: each result is saved as it is recorded unless SetSaveEachScore turns
  // that off, so the new file is already there to read.
  third.RecordMiss(SCORE_MODE_DICT, 1);
  CReviewRecord written;
  ASSERT_TRUE(tv::ParseReviewFile(ReadAll(dir / "0100a1.rev"), &written));
  // Just the new miss: nothing of the damaged record is carried over.
  EXPECT_EQ(written.Entries().size(), 1u);

  // Removed: the review records, the one set aside too, leave with the scores.
  third.BeginLogin();
  // The files stay until FinishLogin saves the list without B, so they are checked only after A's
  // log-in.
  ASSERT_TRUE(third.RemoveUser("B"));
  ASSERT_TRUE(third.SelectUser("A"));
  ASSERT_TRUE(third.FinishLogin(&film));
  EXPECT_FALSE(std::filesystem::exists(dir / "0100a1.usr"));
  EXPECT_FALSE(std::filesystem::exists(dir / "0100a1.rev"));
  EXPECT_FALSE(std::filesystem::exists(dir / "0100a1.rev.bad"));
  EXPECT_EQ(third.GetReviewCount(30), 0);
}
