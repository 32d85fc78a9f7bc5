// Score files are outside input: any bytes, read for a film of any slot count, must
// parse within the buffer, leave arrays of exactly N bytes, and a whole file must
// write back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "users/score_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the film's slot count; the rest is the file.
  int32_t n = int32_t(data[0] | (data[1] << 8)) % 2048;
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  tv::ScoreRecord record;
  record.SlotCount = n;
  record.RoleDone.assign(size_t(n), 0);
  record.PronDone.assign(size_t(n), 0);
  record.DictDone.assign(size_t(n), 0);
  tv::ScoreFileResult result = tv::ParseScoreFile(bytes, &record);
  if (result == tv::ScoreFileResult::Ok || result == tv::ScoreFileResult::Truncated) {
    if (record.RoleDone.size() != size_t(n) || record.PronDone.size() != size_t(n) ||
        record.DictDone.size() != size_t(n))
      std::abort();
  }
  if (result == tv::ScoreFileResult::Ok && bytes.size() >= tv::SCORE_FILE_FIXED_SIZE + 3 * size_t(n)) {
    std::string written = tv::FormatScoreFile(record);
    if (written.size() != tv::SCORE_FILE_FIXED_SIZE + 3 * size_t(n) ||
        std::memcmp(written.data(), bytes.data(), written.size()) != 0)
      std::abort();
  }
  return 0;
}
