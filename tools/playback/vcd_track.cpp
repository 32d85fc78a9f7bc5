/*
 * Cuts a program stream into 2324-byte payloads and writes each as a raw 2352-byte sector behind a
 * RIFF header. WrapProgramStream drives the work: it derives the sector count from the input's
 * size, because RiffHeader must state the total before any sector is written, then passes each
 * payload through BuildSector. BuildSector marks the sector by the stream it finds in the payload
 * and closes it with SectorEdc. The output grows under a temporary name and takes its final name
 * only once it is complete.
 */
#include "vcd_track.h"

#include "base/byte_io.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vcd {
namespace {

// Built on the first call and then shared. 0xD8018001 is the polynomial 0x8001801B with its bits
// in reverse order, as the right-shifting loop needs.
const std::array<uint32_t, 256>& EdcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i;
      for (int k = 0; k < 8; ++k) r = (r >> 1) ^ ((r & 1) ? 0xD8018001u : 0u);
      t[i] = r;
    }
    return t;
  }();
  return table;
}

// Two decimal digits in one byte, so 59 becomes 0x59; v must stay below 100.
uint8_t Bcd(uint32_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

// What the payload carries, from the first packet after the pack header: video and
// audio sectors are marked so that a player's drive can tell them apart.
uint8_t SubmodeOf(const uint8_t* p, size_t size) {
  // Starts at 4 to step over the pack's own start code. Ids below 0xBC, such as a system header's
  // 0xBB, match none of the tests and the search goes on.
  for (size_t i = 4; i + 3 < size; ++i) {
    if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
    const uint8_t id = p[i + 3];
    if (id >= 0xE0 && id <= 0xEF) return SUBMODE_FORM2 | SUBMODE_REALTIME | SUBMODE_VIDEO;
    if (id >= 0xC0 && id <= 0xDF) return SUBMODE_FORM2 | SUBMODE_REALTIME | SUBMODE_AUDIO;
    if (id >= 0xBC) break;  // padding or another stream: an empty real-time sector
  }
  return SUBMODE_FORM2 | SUBMODE_REALTIME;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Appends the text of errno, so a caller whose failure did not come from a system call has to set
// errno first.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

uint32_t SectorEdc(const uint8_t* data, size_t size) {
  const auto& table = EdcTable();
  // Starts at zero and is not inverted at the end, unlike the common CRC-32 of zip files.
  uint32_t edc = 0;
  for (size_t i = 0; i < size; ++i) edc = (edc >> 8) ^ table[(edc ^ data[i]) & 0xFF];
  return edc;
}

std::string RiffHeader(uint32_t sectorCount) {
  const uint32_t dataSize = sectorCount * static_cast<uint32_t>(RAW_SECTOR_SIZE);
  tv::ByteWriter w;
  w.PutBytes("RIFF");
  // A RIFF size leaves out the first 8 bytes: 44 - 8 = 36 bytes of header plus the data. One
  // sector gives 2352 + 36 = 2388.
  w.PutU32(dataSize + 36);
  w.PutBytes("CDXA");
  w.PutBytes("fmt ");
  w.PutU32(16);
  // The disc's extended attributes: owner and group 0, read and execute for all,
  // Mode 2 Form 2 interleaved, the "XA" signature, file number 1.
  w.PutU16(0);
  w.PutU16(0);
  w.PutU16(0x3D55);
  w.PutBytes("XA");
  w.PutU8(1);
  w.PutBytes(std::string(7, '\0'));
  w.PutBytes("data");
  w.PutU32(dataSize);
  return w.Take();
}

void BuildSector(uint32_t lba, const uint8_t* payload, size_t size, bool last, uint8_t out[RAW_SECTOR_SIZE]) {
  // Clearing first is what pads a short payload with zeros and leaves no bytes of the previous
  // sector in a reused buffer.
  std::memset(out, 0, RAW_SECTOR_SIZE);
  std::memset(out + 1, 0xFF, 10);  // sync: 00, ten FF, 00
  const uint32_t a = lba;
  // The address as minutes, seconds and frames, 75 frames to the second: 150 becomes 00:02:00 and
  // 4650 becomes 01:02:00.
  out[12] = Bcd(a / (75 * 60));
  out[13] = Bcd((a / 75) % 60);
  out[14] = Bcd(a % 75);
  out[15] = 2;  // mode 2
  if (size > FORM2_DATA_SIZE) size = FORM2_DATA_SIZE;
  if (size) std::memcpy(out + DATA_OFFSET, payload, size);
  uint8_t submode = SubmodeOf(out + DATA_OFFSET, size);
  if (last) submode |= SUBMODE_EOR | SUBMODE_EOF;
  const uint8_t coding = (submode & SUBMODE_VIDEO) ? 0x0F : (submode & SUBMODE_AUDIO) ? 0x7F : 0x00;
  const uint8_t sub[4] = {1, 1, submode, coding};  // file, channel, submode, coding info
  std::memcpy(out + SUBHEADER_OFFSET, sub, 4);
  std::memcpy(out + SUBHEADER_OFFSET + 4, sub, 4);
  // Covers both subheader copies and the data, 2348 - 16 = 2332 bytes, so it must come after they
  // are all in place. The sync and address are not covered.
  const uint32_t edc = SectorEdc(out + SUBHEADER_OFFSET, EDC_OFFSET - SUBHEADER_OFFSET);
  for (int i = 0; i < 4; ++i) out[EDC_OFFSET + i] = static_cast<uint8_t>(edc >> (8 * i));
}

bool WrapProgramStream(const std::string& input, const std::string& output, std::string* error) {
  File in(std::fopen(input.c_str(), "rb"));
  if (!in) return Fail(error, "cannot open " + input);
  struct stat st {};
  if (fstat(fileno(in.get()), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(error, "not a file: " + input);
  // Rounds up, so 2325 bytes need two sectors; an empty file gives 0 and is refused below.
  const uint64_t sectors = (static_cast<uint64_t>(st.st_size) + FORM2_DATA_SIZE - 1) / FORM2_DATA_SIZE;
  // The RIFF sizes are 32 bits; a CD holds far less anyway.
  if (sectors == 0 || sectors * RAW_SECTOR_SIZE + 36 > 0xFFFFFFFFull) {
    errno = EFBIG;
    return Fail(error, "unusable input size: " + input);
  }
  const std::string temp = output + ".tmp";
  File out(std::fopen(temp.c_str(), "wb"));
  if (!out) return Fail(error, "cannot create " + temp);
  const std::string header = RiffHeader(static_cast<uint32_t>(sectors));
  bool ok = std::fwrite(header.data(), 1, header.size(), out.get()) == header.size();
  uint8_t payload[FORM2_DATA_SIZE];
  uint8_t sector[RAW_SECTOR_SIZE];
  for (uint64_t i = 0; ok && i < sectors; ++i) {
    // Reading nothing here means the input ended before the size measured above; the header
    // already promises that many sectors, so the track is given up.
    const size_t got = std::fread(payload, 1, sizeof payload, in.get());
    if (got == 0) {
      errno = EIO;
      ok = false;
      break;
    }
    BuildSector(FIRST_SECTOR_ADDRESS + static_cast<uint32_t>(i), payload, got, i + 1 == sectors, sector);
    ok = std::fwrite(sector, 1, sizeof sector, out.get()) == sizeof sector;
  }
  // fflush hands the C library's buffer to the system and fsync sends it on to the disk; the other
  // way round, fsync would miss the buffered bytes.
  ok = ok && std::fflush(out.get()) == 0 && fsync(fileno(out.get())) == 0;
  out.reset();
  if (!ok || std::rename(temp.c_str(), output.c_str()) != 0) {
    // remove() may overwrite errno, which Fail still has to report.
    const int saved = errno;
    std::remove(temp.c_str());
    errno = saved;
    return Fail(error, "cannot write " + output);
  }
  return true;
}

}  // namespace vcd
