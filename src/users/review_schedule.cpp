/*
 * Works out when a sentence is next due, using plain day numbers so that intervals are simple
 * additions. NextSchedule makes each new schedule from the previous one, asking IsDue, and through
 * it EffectiveDue, whether a pass comes early or moves up a rung. The functions keep no state;
 * only ReviewToday reads the environment and the clock.
 */
#include "users/review_schedule.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "users/score_file.h"

namespace tv {

ReviewDay DayFromDate(int year, int month, int day) {
  // Days from the civil calendar (proleptic Gregorian), counted from 1970-01-01.
  const int y = year - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too, so the year within the era stays between 0 and 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Counts from 1 March, which puts the leap day last in the year. For 2000-03-01, doy and doe are
  // 0 and era is 5, giving 5 * 146097 - 719468 = 11017.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return ReviewDay(era * 146097 + doe - 719468);
}

std::optional<ReviewDay> ParseReviewDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](size_t at, size_t len, int& out) {
    out = 0;
    for (size_t i = at; i < at + len; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, m, d;
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
  // The month must be checked before it indexes kDays.
  if (y < 1970 || m < 1 || m > 12 || d < 1) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  return DayFromDate(y, m, d);
}

ReviewDay ReviewToday() {
  // An empty or malformed value falls through to the clock.
  if (const char* env = std::getenv("TALVENOR_TODAY"); env && *env)
    if (auto day = ParseReviewDate(env)) return *day;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DayFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int ReviewInterval(int step) {
  if (step < 1) return 0;
  return REVIEW_LADDER[std::min(step, REVIEW_LADDER_STEPS) - 1];
}

bool IsReviewMode(int mode) { return mode == SCORE_MODE_PRON || mode == SCORE_MODE_DICT; }

int ReviewPassMark(int mode, int studyLevel) {
  if (mode == SCORE_MODE_DICT) return 100;
  if (mode != SCORE_MODE_PRON) return 0;
  switch (studyLevel) {
    case 0: return 35;
    case 1: return 45;
    case 2: return 55;
    default: return 0;  // the screen shows "Good" for any score then
  }
}

ReviewDay EffectiveDue(const ReviewSchedule& s, ReviewDay today) {
  const ReviewDay last = std::min(s.lastDay, today);
  // With last day 200, interval 7, due day 207 and today 100, the result is 107, so a clock moved
  // back does not postpone the review by months.
  return std::min(s.dueDay, ReviewDay(last + s.interval));
}

ReviewSchedule NextSchedule(const ReviewSchedule* previous, ReviewDay today, bool passed) {
  ReviewSchedule next;
  if (!passed) {
    next.lastDay = next.dueDay = today;
    return next;
  }
  // An early pass moves lastDay but not the due day: interval 7, due 107, passed on 103 stays due
  // on 107.
  if (previous && !IsDue(*previous, today)) {
    next = *previous;
    next.lastDay = today;
    next.dueDay = EffectiveDue(*previous, today);
    return next;
  }
  next.step = std::min(previous ? previous->step + 1 : 1, REVIEW_LADDER_STEPS);
  next.interval = ReviewInterval(next.step);
  next.lastDay = today;
  // Counted from the day of the pass, so a late review still gets its full interval.
  next.dueDay = today + next.interval;
  return next;
}

}  // namespace tv
