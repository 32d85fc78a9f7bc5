// Review records are read from the user folder: any bytes must parse within the
// buffer, and a record that parses must write back byte for byte and answer its
// queries. Inputs whose first byte is odd get their hash mended, so that the checks
// behind it are reached.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/byte_io.h"
#include "users/review_record.h"
#include "users/score_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) && bytes.size() >= 4) {
    tv::ByteWriter hash;
    hash.PutU32(tv::ReviewFileChecksum(std::string_view(bytes).substr(0, bytes.size() - 4)));
    bytes.replace(bytes.size() - 4, 4, hash.Bytes());
  }
  tv::CReviewRecord record;
  if (!tv::ParseReviewFile(bytes, &record)) {
    if (!record.Empty()) std::abort();
    return 0;
  }
  if (tv::FormatReviewFile(record) != bytes) std::abort();
  const tv::ReviewDay today = 20000 + data[0];
  for (int mode : {tv::SCORE_MODE_PRON, tv::SCORE_MODE_DICT}) {
    for (const tv::ReviewDue& d : record.DueList(mode, 0, 1 << 20, today))
      if (d.overdue < 0 || d.caption < 0) std::abort();
    for (const tv::ReviewDayAverage& a : record.DailyAverages(mode, today))
      if (a.average < 0 || a.average > 100 || a.day > today) std::abort();
  }
  record.Record(tv::SCORE_MODE_PRON, 3, 50, true, today);
  tv::CReviewRecord again;
  if (!tv::ParseReviewFile(tv::FormatReviewFile(record), &again)) std::abort();
  return 0;
}
