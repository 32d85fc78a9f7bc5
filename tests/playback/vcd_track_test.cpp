// The Video CD track files talvenor-vcd writes: header, sectors, addresses, marks and
// error detection code, and a payload that gives back the stream it wrapped.
#include "vcd_track.h"
#include "base/byte_io.h"
#include "test_support.h"

#include <cstring>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Reads in binary so that the sizes and offsets checked below are exact. A file that cannot be
// opened gives an empty string, which then fails the size check.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(VcdTrack, EdcOfKnownData) {
  // The EDC of an all-zero block is zero; one set bit gives the table's entry for it.
  const uint8_t zeros[16] = {};
  EXPECT_EQ(vcd::SectorEdc(zeros, sizeof zeros), 0u);
  const uint8_t one[1] = {0x01};
  EXPECT_EQ(vcd::SectorEdc(one, 1), 0x90910101u);
}

TEST(VcdTrack, ToolWrapsAStreamIntoSectors) {
  struct Case {
    // A sector carries 2324 bytes of the stream. The sizes cover a single byte, an exactly full
    // sector, one byte too many (2325 needs 2 sectors) and five full sectors with 100 bytes over,
    // which need 6.
    size_t size;
    uint32_t sectors;
  } cases[] = {{1, 1}, {2324, 1}, {2325, 2}, {2324 * 5 + 100, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TempDir dir;
    std::string stream(c.size, '\0');
    // The pattern repeats every 256 bytes and 2324 is no multiple of that, so a payload shifted or
    // swapped by whole sectors does not match by chance.
    for (size_t i = 0; i < c.size; ++i) stream[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    // The first pack of each sector: a pack header, then a video or an audio packet.
    for (size_t s = 0; s * 2324 + 20 < c.size; ++s) {
      // Even sectors get a video packet and odd ones audio. A sector with 20 bytes or fewer of the
      // stream gets no pack, such as the second one of the 2325 case, which holds one byte.
      const char pack[] = {0, 0, 1, char(0xBA), 0x21, 0, 1, 0, 1, char(0x80), 0x1B, char(0x91),
                           0, 0, 1, char(s % 2 ? 0xC0 : 0xE0)};
      stream.replace(s * 2324, sizeof pack, pack, sizeof pack);
    }
    { std::ofstream(dir / "in.mpg", std::ios::binary) << stream; }
    const std::string cmd = std::string("'") + TALVENOR_VCD_TOOL + "' '" + (dir / "in.mpg") + "' '" + (dir / "out.dat") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string file = ReadAll(dir / "out.dat");
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    ASSERT_EQ(file.size(), 44 + c.sectors * 2352);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: with one sector the file has 44 + 2352 =
    // 2396 bytes and the field says 2388.
    EXPECT_EQ(tv::LoadLE32(bytes + 4), file.size() - 8);
    EXPECT_EQ(file.substr(8, 8), "CDXAfmt ");
    EXPECT_EQ(tv::LoadLE32(bytes + 16), 16u);
    EXPECT_EQ(file.substr(26, 2), "XA");
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(tv::LoadLE32(bytes + 40), c.sectors * 2352);

    std::string payload;
    for (uint32_t s = 0; s < c.sectors; ++s) {
      SCOPED_TRACE("sector " + std::to_string(s));
      const auto* p = reinterpret_cast<const uint8_t*>(file.data() + 44 + s * 2352);
      EXPECT_EQ(p[0], 0);
      for (int i = 1; i <= 10; ++i) EXPECT_EQ(p[i], 0xFF);
      EXPECT_EQ(p[11], 0);
      // Addresses start at 150, which is 2 s at 75 sectors a second, so sector 0 is stamped
      // 00:02:00 and sector 5 is 00:02:05.
      const uint32_t lba = 150 + s;
      // Each decimal digit takes four bits, so 12 is stored as 0x12.
      auto bcd = [](uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); };
      EXPECT_EQ(p[12], bcd(lba / 4500));
      EXPECT_EQ(p[13], bcd(lba / 75 % 60));
      EXPECT_EQ(p[14], bcd(lba % 75));
      EXPECT_EQ(p[15], 2);
      EXPECT_EQ(0, std::memcmp(p + 16, p + 20, 4)) << "the subheader is written twice";
      const bool last = s + 1 == c.sectors;
      const bool hasPacket = s * 2324 + 20 < c.size;
      // The last sector adds 0x81 to whatever it carries. In the six-sector case sector 5 is audio
      // and last: 0x60 | 0x04 | 0x81 = 0xE5. The single-byte case has no packet and gives 0xE1.
      uint8_t submode = 0x60 | (hasPacket ? (s % 2 ? 0x04 : 0x02) : 0) | (last ? 0x81 : 0);
      EXPECT_EQ(p[18], submode);
      // The code covers the 8 subheader bytes and the 2324 of payload, 2332 from offset 16, and is
      // stored right behind them at 2348.
      EXPECT_EQ(tv::LoadLE32(p + 2348), vcd::SectorEdc(p + 16, 2332));
      payload.append(reinterpret_cast<const char*>(p + 24), 2324);
    }
    EXPECT_EQ(payload.substr(0, c.size), stream);
    EXPECT_EQ(payload.find_first_not_of('\0', c.size), std::string::npos) << "padding is zero";
  }
}

TEST(VcdTrack, ToolFailsCleanly) {
  TempDir dir;
  { std::ofstream(dir / "empty.mpg"); }
  const std::string tool = std::string("'") + TALVENOR_VCD_TOOL + "' ";
  // The inputs are a missing file, an empty one, a folder, and a call with too few arguments.
  for (const std::string& args : {std::string("'") + (dir / "missing.mpg") + "' '" + (dir / "a.dat") + "'",
                                  std::string("'") + (dir / "empty.mpg") + "' '" + (dir / "a.dat") + "'",
                                  std::string("'") + dir.Path() + "' '" + (dir / "a.dat") + "'",
                                  std::string("onlyone")}) {
    SCOPED_TRACE(args);
    EXPECT_NE(std::system((tool + args + " 2>/dev/null").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.dat"));
    // A failed run must not leave its temporary file behind either.
    EXPECT_FALSE(std::filesystem::exists(dir / "a.dat.tmp"));
  }
}

}  // namespace
