/*
 * Names, writes and reads the binary score file, and folds new scores into a running average. The
 * name functions and IsScoreFileOf must agree on the pattern, as must FormatScoreFile and
 * ParseScoreFile on the field order. Parsing needs a record whose SlotCount is already set,
 * because that count, not the file's, sizes the arrays.
 */
#include "users/score_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/byte_io.h"

namespace tv {

std::string ScoreFileName(int userSlot, std::string_view scoreKeyText) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", userSlot);
  return std::string(digits) + std::string(scoreKeyText) + ".usr";
}

std::string ScoreKeyText(uint32_t scoreKey) {
  char text[8];
  // Keys with equal low 16 bits give the same text: 0x12ab34 and 0x99ab34 both become "ab34".
  std::snprintf(text, sizeof text, "%04x", unsigned(scoreKey & 0xffffu));
  return text;
}

bool IsScoreFileOf(std::string_view fileName, int userSlot) {
  std::string prefix = ScoreFileName(userSlot, "");
  prefix.resize(prefix.size() - 4);  // without ".usr"
  // The exact length, four key digits plus four for the suffix, keeps slot 10 from matching a file
  // of slot 101.
  if (fileName.size() != prefix.size() + 8 || !fileName.starts_with(prefix) ||
      !fileName.ends_with(".usr"))
    return false;
  std::string_view key = fileName.substr(prefix.size(), 4);
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string FormatScoreFile(const ScoreRecord& r) {
  ByteWriter out;
  out.PutBytes(std::string_view(SCORE_FILE_MAGIC, SCORE_FILE_MAGIC_SIZE));
  out.PutI32(r.SlotCount);
  size_t n = size_t(std::max(r.SlotCount, 0));
  for (const std::vector<uint8_t>* done : {&r.RoleDone, &r.PronDone, &r.DictDone}) {
    // The arrays always hold N bytes; a shorter one is padded so the layout holds.
    std::string bytes(n, '\0');
    size_t have = std::min(n, done->size());
    // Skipped when there is nothing to copy, since an empty vector's data() may be null.
    if (have) std::memcpy(bytes.data(), done->data(), have);
    out.PutBytes(bytes);
  }
  // Each average goes before its count, the reverse of their order in ScoreRecord.
  for (int32_t v : {r.RoleAverage, r.RoleCount, r.PronAverage, r.PronCount, r.DictAverage,
                    r.DictCount})
    out.PutI32(v);
  return out.Take();
}

ScoreFileResult ParseScoreFile(std::string_view bytes, ScoreRecord* r) {
  ByteReader in(bytes);
  std::string magic;
  if (!in.ReadBytes(SCORE_FILE_MAGIC_SIZE, magic) ||
      magic != std::string_view(SCORE_FILE_MAGIC, SCORE_FILE_MAGIC_SIZE))
    return ScoreFileResult::BadMagic;
  int32_t n = 0;
  if (!in.ReadI32(n)) return ScoreFileResult::Truncated;
  // Returns before the record is touched, so a file for another slot count changes nothing.
  if (n != r->SlotCount) return ScoreFileResult::OtherSlotCount;
  size_t count = size_t(std::max(n, 0));
  for (std::vector<uint8_t>* done : {&r->RoleDone, &r->PronDone, &r->DictDone}) {
    done->resize(count, 0);
    size_t take = std::min(count, in.Remaining());
    if (take) std::memcpy(done->data(), in.Current(), take);
    in.Skip(take);
    if (take < count) return ScoreFileResult::Truncated;
  }
  for (int32_t* v : {&r->RoleAverage, &r->RoleCount, &r->PronAverage, &r->PronCount,
                     &r->DictAverage, &r->DictCount}) {
    int32_t value;
    // A file that ends among the totals still gives Ok; reading into a local leaves the unfinished
    // total as it was.
    if (!in.ReadI32(value)) break;
    *v = value;
  }
  return ScoreFileResult::Ok;
}

int32_t RunningAverage(int32_t count, int32_t average, int32_t score) {
  double s = std::clamp(score, 0, 100);
  double a = std::clamp(average, 0, 100);
  double n = std::max(count, 0);
  // Count 3, average 70 and score 100 give (100 + 210) / 4 = 77.5, stored as 77. Doubles keep the
  // product and n + 1 from overflowing at large counts.
  return int32_t(std::trunc((s + a * n) / (n + 1)));
}

}  // namespace tv
