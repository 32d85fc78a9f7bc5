#pragma once
// The review record of one learner and film, "<slot><key>.rev" beside the score file
// "<slot><key>.usr" (layout in docs/users.md): per sentence slot and mode its last
// attempt and review schedule, and per mode and study day the scores of that day,
// which the score screen draws as progress. The score file is left as it is: other
// programs read it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "users/review_schedule.h"

namespace tv {

constexpr char REVIEW_FILE_MAGIC[] = "TV_REVIEW_RECORD";
constexpr size_t REVIEW_FILE_MAGIC_SIZE = sizeof REVIEW_FILE_MAGIC - 1;
constexpr const char* REVIEW_FILE_SUFFIX = ".rev";
// A damaged record is renamed to this (the suffix added) and the learner starts anew.
constexpr const char* REVIEW_SET_ASIDE_SUFFIX = ".bad";
constexpr int REVIEW_PROGRESS_DAYS = 30;
// Study days older than this are dropped at the next score; the chart needs 30.
constexpr int REVIEW_HISTORY_DAYS = 366;

struct ReviewEntry {
  int32_t lastScore = -1;  // -1: the last attempt had no score (not recognised)
  ReviewSchedule schedule;
};

struct ReviewDayTotal {
  int32_t count = 0;
  int64_t sum = 0;
};

// A sentence due for review: its caption index in the loaded part and the days it is
// overdue (0 on its due day).
struct ReviewDue {
  int32_t caption = 0;
  int32_t overdue = 0;
};

// One day's average of a mode, for the progress chart.
struct ReviewDayAverage {
  ReviewDay day = 0;
  int32_t average = 0;
};

class CReviewRecord {
 public:
  using Key = std::pair<int32_t, int32_t>;  // (score slot, mode)

  void Clear() { m_entries.clear(); m_days.clear(); }
  bool Empty() const { return m_entries.empty() && m_days.empty(); }

  // One attempt at the sentence in score slot `slot`. score < 0: an attempt without a
  // score (a failure). Modes other than 40 and 50 only count towards the study days.
  void Record(int mode, int32_t slot, int32_t score, bool passed, ReviewDay today);

  // The captions of the loaded part (captions 0 ... captionCount - 1 in slots
  // slotBase + caption) due in `mode` on `today`, most overdue first, then in caption
  // order.
  std::vector<ReviewDue> DueList(int mode, int32_t slotBase, int32_t captionCount,
                                 ReviewDay today) const;
  // Sentences due in either mode (each counted once).
  int32_t DueCount(int32_t slotBase, int32_t captionCount, ReviewDay today) const;

  // The study days of the last `days` days up to today, oldest first; a day stored
  // after today counts as today.
  std::vector<ReviewDayAverage> DailyAverages(int mode, ReviewDay today,
                                              int days = REVIEW_PROGRESS_DAYS) const;

  const std::map<Key, ReviewEntry>& Entries() const { return m_entries; }
  const std::map<Key, ReviewDayTotal>& Days() const { return m_days; }  // key (day, mode)
  std::map<Key, ReviewEntry>& Entries() { return m_entries; }
  std::map<Key, ReviewDayTotal>& Days() { return m_days; }

 private:
  std::map<Key, ReviewEntry> m_entries;
  std::map<Key, ReviewDayTotal> m_days;
};

// "<slot><key>.rev": the score file's name with its own suffix.
std::string ReviewFileName(int userSlot, std::string_view scoreKeyText);
// Whether the name is a review record of the slot, or one set aside, of any film.
bool IsReviewFileOf(std::string_view fileName, int userSlot);

std::string FormatReviewFile(const CReviewRecord& record);
// The hash that ends a review file, of the bytes before it.
uint32_t ReviewFileChecksum(std::string_view bytes);
// False for anything but a whole, undamaged record (record is then left empty).
bool ParseReviewFile(std::string_view bytes, CReviewRecord* record);

enum class ReviewLoad { Loaded, SetAside, Unreadable };
// Reads the record at path: a missing file is an empty record (Loaded); a damaged one is
// renamed with REVIEW_SET_ASIDE_SUFFIX and read as empty, nothing due (SetAside). One
// that is there but cannot be opened (permissions) is left where it is and read as
// empty (Unreadable): its caller must not save over it.
ReviewLoad LoadReviewFile(const std::string& path, CReviewRecord* record);
bool SaveReviewFile(const std::string& path, const CReviewRecord& record);

}  // namespace tv
