#pragma once
// When a sentence comes back for review: a fixed ladder of intervals (1, 3, 7, 14 and
// 30 days, then every 30 days) climbed by each pass on or after the due day, and left
// for the first rung by a failure, which makes the sentence due the same day. Days
// are local calendar days; a stored day later than today (the clock was moved back)
// counts as today, so nothing stored is ever dropped for being "in the future".

#include <cstdint>
#include <optional>
#include <string_view>

namespace tv {

// Days since 1970-01-01 of a calendar date.
using ReviewDay = int32_t;

ReviewDay DayFromDate(int year, int month, int day);
// "YYYY-MM-DD", or nothing when the text is not such a date.
std::optional<ReviewDay> ParseReviewDate(std::string_view text);
// Today's local calendar day; the variable TALVENOR_TODAY ("YYYY-MM-DD") stands in
// for the clock in tests.
ReviewDay ReviewToday();

constexpr int REVIEW_LADDER[] = {1, 3, 7, 14, 30};
constexpr int REVIEW_LADDER_STEPS = int(sizeof REVIEW_LADDER / sizeof REVIEW_LADDER[0]);
// The interval after the step-th pass in a row (step >= 1).
int ReviewInterval(int step);

// A score at or above the pass mark passes: pronunciation the study level's verdict
// mark ("Good"), dictation every blank right. Only modes 40 and 50 are scheduled.
int ReviewPassMark(int mode, int studyLevel);
bool IsReviewMode(int mode);

struct ReviewSchedule {
  int32_t step = 0;      // rung: passes in a row since the last failure, at most 5
  int32_t interval = 0;  // days from lastDay to the next review; 0 after a failure
  ReviewDay lastDay = 0;
  ReviewDay dueDay = 0;
};

// The day the sentence is due, with a stored last day after today taken as today.
ReviewDay EffectiveDue(const ReviewSchedule& s, ReviewDay today);
inline bool IsDue(const ReviewSchedule& s, ReviewDay today) { return EffectiveDue(s, today) <= today; }

// One attempt on `today`. The first attempt of a sentence starts from a schedule that
// is due. A pass before the due day (the sentence met again early) keeps the schedule.
ReviewSchedule NextSchedule(const ReviewSchedule* previous, ReviewDay today, bool passed);

}  // namespace tv
