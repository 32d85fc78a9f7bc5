/*
 * Keeps a learner's attempts in two sorted maps, sentence schedules by slot and mode and score
 * totals by day and mode, and turns them into due lists, daily averages and a checksummed binary
 * file. Record feeds both maps and leaves the choice of the next due day to NextSchedule. Saving
 * writes the maps in key order, and loading accepts a file only when its size, checksum, key order
 * and value ranges all hold. Writer and parser share one field order, so a change to either needs
 * the same change in the other.
 */
#include "users/review_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "base/byte_io.h"
#include "base/file_util.h"
#include "users/score_file.h"

namespace tv {
namespace {

constexpr size_t ENTRY_SIZE = 7 * 4;
constexpr size_t DAY_SIZE = 4 * 4;
constexpr size_t FIXED_SIZE = REVIEW_FILE_MAGIC_SIZE + 2 * 4 + 4;  // magic, counts, checksum
// Room for two entries per slot, one for each mode that IsReviewMode accepts.
constexpr uint32_t MAX_ENTRIES = 2u * uint32_t(MAX_SCORE_SLOTS);
constexpr uint32_t MAX_DAYS = 3u * 4096u;
constexpr int32_t MAX_DAY_COUNT = 1000000;  // keeps a day's sum within 32 bits
constexpr int32_t MAX_INTERVAL = 365;
constexpr size_t MAX_FILE_SIZE = FIXED_SIZE + MAX_ENTRIES * ENTRY_SIZE + MAX_DAYS * DAY_SIZE;

bool IsDayMode(int32_t mode) {
  return mode == SCORE_MODE_ROLE || mode == SCORE_MODE_PRON || mode == SCORE_MODE_DICT;
}

}  // namespace

uint32_t ReviewFileChecksum(std::string_view bytes) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (char c : bytes) {
    // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, which
    // would make the hash differ between platforms.
    h ^= uint8_t(c);
    h *= 16777619u;
  }
  return h;
}

void CReviewRecord::Record(int mode, int32_t slot, int32_t score, bool passed, ReviewDay today) {
  if (!IsDayMode(mode)) return;
  if (score >= 0) {
    ReviewDayTotal& total = m_days[{today, mode}];
    // At the cap both count and sum stop, so the day's average holds still instead of dividing a
    // growing sum by a fixed count.
    if (total.count < MAX_DAY_COUNT) {
      ++total.count;
      total.sum += std::clamp(score, 0, 100);
    }
    // Old study days go; days after today (a clock moved back) stay.
    for (auto it = m_days.begin(); it != m_days.end() && it->first.first < today - REVIEW_HISTORY_DAYS;)
      it = m_days.erase(it);
    while (m_days.size() > MAX_DAYS) m_days.erase(m_days.begin());
  }
  if (!IsReviewMode(mode) || slot < 0) return;
  // Looked up before operator[] below, which inserts a missing entry and would hide that this is
  // the first attempt. Inserting into a std::map leaves iterators valid, so comparing with end()
  // still works afterwards. When the map is full, new sentences are refused but known ones still
  // update.
  auto found = m_entries.find({slot, mode});
  if (found == m_entries.end() && m_entries.size() >= MAX_ENTRIES) return;
  ReviewEntry& entry = m_entries[{slot, mode}];
  entry.schedule = NextSchedule(found == m_entries.end() ? nullptr : &entry.schedule, today, passed);
  entry.lastScore = score < 0 ? -1 : std::clamp(score, 0, 100);
}

std::vector<ReviewDue> CReviewRecord::DueList(int mode, int32_t slotBase, int32_t captionCount,
                                               ReviewDay today) const {
  std::vector<ReviewDue> due;
  if (captionCount <= 0) return due;
  // Held in 64 bits, so a slot base near the int32 limit plus the caption count cannot overflow.
  const int64_t first = slotBase, end = int64_t(slotBase) + captionCount;
  // Keys sort by slot, then mode, so pairing the first slot with the smallest mode value starts at
  // that slot's first entry, and the scan can stop at the first slot past the range.
  for (auto it = m_entries.lower_bound({int32_t(std::max<int64_t>(first, INT32_MIN)), INT32_MIN});
       it != m_entries.end() && it->first.first < end; ++it) {
    if (it->first.second != mode || !IsDue(it->second.schedule, today)) continue;
    due.push_back({int32_t(it->first.first - first),
                   int32_t(today - EffectiveDue(it->second.schedule, today))});
  }
  // The entries were gathered in slot order; a stable sort keeps that caption order among equally
  // overdue ones.
  std::stable_sort(due.begin(), due.end(),
                   [](const ReviewDue& a, const ReviewDue& b) { return a.overdue > b.overdue; });
  return due;
}

int32_t CReviewRecord::DueCount(int32_t slotBase, int32_t captionCount, ReviewDay today) const {
  std::set<int32_t> captions;
  for (int mode : {SCORE_MODE_PRON, SCORE_MODE_DICT})
    for (const ReviewDue& d : DueList(mode, slotBase, captionCount, today)) captions.insert(d.caption);
  return int32_t(captions.size());
}

std::vector<ReviewDayAverage> CReviewRecord::DailyAverages(int mode, ReviewDay today, int days) const {
  std::map<ReviewDay, ReviewDayTotal> byDay;
  for (const auto& [key, total] : m_days) {
    if (key.second != mode) continue;
    const ReviewDay day = std::min(key.first, today);
    // With today 100 and days 30, days 71 to 100 are kept.
    if (day <= today - days) continue;
    byDay[day].count += total.count;
    byDay[day].sum += total.sum;
  }
  std::vector<ReviewDayAverage> out;
  // Totals are merged before dividing, so each score weighs the same: one score of 100 and three
  // adding up to 120 give 220 / 4 = 55.
  for (const auto& [day, total] : byDay)
    if (total.count > 0) out.push_back({day, int32_t(total.sum / total.count)});
  return out;
}

std::string ReviewFileName(int userSlot, std::string_view scoreKeyText) {
  std::string name = ScoreFileName(userSlot, scoreKeyText);
  // Cuts the four characters of ".usr": "031a2b.usr" becomes "031a2b.rev".
  return name.substr(0, name.size() - 4) + REVIEW_FILE_SUFFIX;
}

bool IsReviewFileOf(std::string_view fileName, int userSlot) {
  // Taken off first, because the set-aside suffix follows the normal one: "031a2b.rev.bad" is then
  // checked as "031a2b.rev".
  if (fileName.ends_with(REVIEW_SET_ASIDE_SUFFIX))
    fileName.remove_suffix(std::string_view(REVIEW_SET_ASIDE_SUFFIX).size());
  if (!fileName.ends_with(REVIEW_FILE_SUFFIX)) return false;
  // The same slot and key digits as the score file's name.
  std::string asScore(fileName.substr(0, fileName.size() - std::string_view(REVIEW_FILE_SUFFIX).size()));
  return IsScoreFileOf(asScore + ".usr", userSlot);
}

std::string FormatReviewFile(const CReviewRecord& record) {
  ByteWriter out;
  out.PutBytes(std::string_view(REVIEW_FILE_MAGIC, REVIEW_FILE_MAGIC_SIZE));
  out.PutU32(uint32_t(record.Entries().size()));
  out.PutU32(uint32_t(record.Days().size()));
  for (const auto& [key, e] : record.Entries()) {
    for (int32_t v : {key.first, key.second, e.lastScore, e.schedule.step, e.schedule.interval,
                      e.schedule.lastDay, e.schedule.dueDay})
      out.PutI32(v);
  }
  for (const auto& [key, total] : record.Days()) {
    // A sum built by Record fits 32 bits: at most 1000000 scores of at most 100 each.
    for (int32_t v : {key.first, key.second, total.count, int32_t(total.sum)}) out.PutI32(v);
  }
  out.PutU32(ReviewFileChecksum(out.Bytes()));
  return out.Take();
}

bool ParseReviewFile(std::string_view bytes, CReviewRecord* record) {
  record->Clear();
  ByteReader in(bytes);
  uint32_t entries = 0, days = 0, checksum = 0;
  // The order matters: the minimum size comes first, so the checksum can be cut from the end
  // below, and the counts are bounded before they enter the size sum. The size must match exactly:
  // two entries and one day need 28 + 2 * 28 + 16 = 100 bytes.
  if (bytes.size() < FIXED_SIZE || !bytes.starts_with(std::string_view(REVIEW_FILE_MAGIC, REVIEW_FILE_MAGIC_SIZE)) ||
      !in.Skip(REVIEW_FILE_MAGIC_SIZE) || !in.ReadU32(entries) || !in.ReadU32(days) ||
      entries > MAX_ENTRIES || days > MAX_DAYS ||
      bytes.size() != FIXED_SIZE + entries * ENTRY_SIZE + days * DAY_SIZE)
    return false;
  ByteReader tail(bytes.substr(bytes.size() - 4));
  if (!tail.ReadU32(checksum) || checksum != ReviewFileChecksum(bytes.substr(0, bytes.size() - 4))) return false;
  // Filled apart from the caller's record, so a bad value halfway through leaves that one empty
  // rather than half read.
  CReviewRecord read;
  for (uint32_t i = 0; i < entries; ++i) {
    int32_t slot, mode;
    ReviewEntry e;
    ReviewSchedule& s = e.schedule;
    if (!in.ReadI32(slot) || !in.ReadI32(mode) || !in.ReadI32(e.lastScore) || !in.ReadI32(s.step) ||
        !in.ReadI32(s.interval) || !in.ReadI32(s.lastDay) || !in.ReadI32(s.dueDay))
      return false;
    if (slot < 0 || !IsReviewMode(mode) || e.lastScore < -1 || e.lastScore > 100 || s.step < 0 ||
        s.step > REVIEW_LADDER_STEPS || s.interval < 0 || s.interval > MAX_INTERVAL ||
        s.lastDay < 0 || s.dueDay < 0)
      return false;
    // In ascending order, each key once, as they are written.
    const CReviewRecord::Key key{slot, mode};
    // The strict comparison refuses duplicates as well as disorder, and makes the end the right
    // insertion hint.
    if (!read.Entries().empty() && !(read.Entries().rbegin()->first < key)) return false;
    read.Entries().emplace_hint(read.Entries().end(), key, e);
  }
  for (uint32_t i = 0; i < days; ++i) {
    int32_t day, mode, count, sum;
    if (!in.ReadI32(day) || !in.ReadI32(mode) || !in.ReadI32(count) || !in.ReadI32(sum)) return false;
    // A count of at least one keeps empty days out, and the sum may not exceed 100 per score:
    // three scores allow at most 300.
    if (day < 0 || !IsDayMode(mode) || count < 1 || count > MAX_DAY_COUNT || sum < 0 ||
        int64_t(sum) > int64_t(count) * 100)
      return false;
    const CReviewRecord::Key key{day, mode};
    if (!read.Days().empty() && !(read.Days().rbegin()->first < key)) return false;
    read.Days().emplace_hint(read.Days().end(), key, ReviewDayTotal{count, sum});
  }
  *record = std::move(read);
  return true;
}

ReviewLoad LoadReviewFile(const std::string& path, CReviewRecord* record) {
  record->Clear();
  if (path.empty()) return ReviewLoad::Loaded;
  // A file this learner may not open today is still their history: never renamed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // The open is only a probe that separates an absent file, which is a normal empty start, from
  // one that exists but is closed to this learner.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReviewLoad::Loaded : ReviewLoad::Unreadable;
  ::close(fd);
  std::string bytes;
  if (ReadFileBytes(path, bytes, MAX_FILE_SIZE) && ParseReviewFile(bytes, record)) return ReviewLoad::Loaded;
  // Kept for a look, out of the way of the next save; the learner starts anew.
  std::rename(path.c_str(), (path + REVIEW_SET_ASIDE_SUFFIX).c_str());
  record->Clear();
  return ReviewLoad::SetAside;
}

bool SaveReviewFile(const std::string& path, const CReviewRecord& record) {
  return !path.empty() && WriteFileAtomic(path, FormatReviewFile(record));
}

}  // namespace tv
