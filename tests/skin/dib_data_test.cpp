#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "skin/bmp_writer.h"
#include "skin/dib_data.h"
#include "temp_dir.h"

namespace {

using tv::BmpHeaderFields;
using tv::CDibData;

// A well-formed picture with the given header fields and as many pixel bytes as the
// fields promise (plus a 256-entry colour table for 8-bit).
std::string MakeFile(const BmpHeaderFields& f) {
  const uint32_t palette = f.bitCount == 8 ? 256 * 4 : 0;
  std::string file = tv::EncodeBmpHeaders(f, 54 + palette);
  file.append(palette, '\x10');
  const size_t stride = CDibData::RowLength(f.width, f.bitCount == 8 ? 8 : 24);
  const size_t rows = f.height > 0 ? size_t(f.height) : size_t(-int64_t(f.height));
  file.append(stride * rows, '\x20');
  return file;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DibData, TypeFieldAndBitCount) {
  struct Case {
    const char* name;
    uint16_t type;
    uint16_t bitCount;
    uint32_t compression;
    bool ok;
  } cases[] = {
      {"8-bit BM", 0x4D42, 8, 0, true},
      {"24-bit BM", 0x4D42, 24, 0, true},
      {"BA type", 0x4142, 24, 0, false},
      {"MB swapped", 0x424D, 24, 0, false},
      {"1-bit", 0x4D42, 1, 0, false},
      {"4-bit", 0x4D42, 4, 0, false},
      {"16-bit", 0x4D42, 16, 0, false},
      {"32-bit", 0x4D42, 32, 0, false},
      {"RLE8", 0x4D42, 8, 1, false},
  };
  for (const Case& c : cases) {
    BmpHeaderFields f;
    f.type = c.type;
    f.width = 7;
    f.height = 5;
    f.bitCount = c.bitCount;
    f.compression = c.compression;
    CDibData dib;
    EXPECT_EQ(dib.LoadFromBytes(MakeFile(f)), c.ok) << c.name;
    EXPECT_EQ(dib.IsLoaded(), c.ok) << c.name;
  }
}

TEST(DibData, RowLengthAndReportedWidth) {
  struct Case {
    int32_t width;
    int bits;
    size_t stride;
    int32_t padded;
  } cases[] = {
      {101, 8, 104, 104}, {101, 24, 304, 104}, {1, 8, 4, 4}, {1, 24, 4, 4},
      {4, 24, 12, 4},     {5, 24, 16, 8},      {640, 24, 1920, 640},
      {CDibData::MAX_DIMENSION, 8, 8192, 8192},
  };
  for (const Case& c : cases) {
    BmpHeaderFields f;
    f.width = c.width;
    f.height = 3;
    f.bitCount = uint16_t(c.bits);
    CDibData dib;
    ASSERT_TRUE(dib.LoadFromBytes(MakeFile(f))) << c.width << "x" << c.bits;
    EXPECT_EQ(dib.Stride(), c.stride) << c.width << "x" << c.bits;
    EXPECT_EQ(dib.PaddedWidth(), c.padded) << c.width << "x" << c.bits;
    EXPECT_EQ(dib.Pixels().size(), c.stride * 3);
    EXPECT_EQ(dib.InfoBlock().size(), c.bits == 8 ? 40u + 1024u : 40u);
  }
}

// The limits docs/skin.md gives skin designers, at their edges: 8192 pixels each way,
// and files of 64 MB.
TEST(DibData, LimitsAtTheirEdges) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
    bool ok;
  } cases[] = {
      {8192, 1, 8, true},   {8193, 1, 8, false},  {8192, 2, 24, true}, {8193, 2, 24, false},
      {1, 8192, 8, true},   {1, 8193, 8, false},  {3, 8192, 24, true}, {3, 8193, 24, false},
      {8192, 8, 8, true},
  };
  for (const Case& c : cases) {
    BmpHeaderFields f;
    f.width = c.width;
    f.height = c.height;
    f.bitCount = c.bits;
    CDibData dib;
    EXPECT_EQ(dib.LoadFromBytes(MakeFile(f)), c.ok) << c.width << " x " << c.height << " x " << c.bits;
  }

  TempDir dir;
  BmpHeaderFields small;
  small.width = 16;
  small.height = 8;
  std::string file = MakeFile(small);
  file.resize(size_t(64) << 20, '\0');  // what follows the pixel rows is not read
  WriteFile(dir / "64mb.bmp", file);
  CDibData dib;
  CDibData::Header header;
  EXPECT_TRUE(dib.Load(dir / "64mb.bmp"));
  EXPECT_TRUE(CDibData::ReadHeader(dir / "64mb.bmp", 0, 0, header));
  file.push_back('\0');
  WriteFile(dir / "over.bmp", file);
  EXPECT_FALSE(dib.Load(dir / "over.bmp"));
  EXPECT_FALSE(CDibData::ReadHeader(dir / "over.bmp", 0, 0, header));
}

// The header alone (a skin's screens are opened so, their pixels read when shown)
// finds what reading the whole file finds: the same size, bits and info block, the
// same limits.
TEST(DibData, HeaderAloneAgreesWithTheWholeFile) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
    int32_t maxWidth, maxHeight;
  } cases[] = {{101, 3, 8, 0, 0}, {101, 3, 24, 0, 0}, {64, 48, 8, 64, 48}, {64, 48, 24, 63, 0}, {64, 48, 8, 0, 47}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.bits));
    BmpHeaderFields f;
    f.width = c.width;
    f.height = c.height;
    f.bitCount = c.bits;
    WriteFile(dir / "p.bmp", MakeFile(f));
    CDibData whole;
    CDibData::Header header;
    const bool ok = whole.Load(dir / "p.bmp", c.maxWidth, c.maxHeight);
    ASSERT_EQ(CDibData::ReadHeader(dir / "p.bmp", c.maxWidth, c.maxHeight, header), ok);
    if (!ok) continue;
    EXPECT_EQ(header.width, whole.Width());
    EXPECT_EQ(header.height, whole.Height());
    EXPECT_EQ(header.bitCount, whole.BitCount());
    EXPECT_EQ(header.info, whole.InfoBlock());
  }
  CDibData::Header header;
  EXPECT_FALSE(CDibData::ReadHeader(dir / "missing.bmp", 0, 0, header));
  EXPECT_FALSE(CDibData::ReadHeader(dir.Path(), 0, 0, header));  // a folder
}

// Headers that announce more than the file holds, or sizes no skin picture has, are
// refused without sizing a buffer from them.
TEST(DibData, HostileHeadersFail) {
  BmpHeaderFields good;
  good.width = 16;
  good.height = 8;
  const std::string base = MakeFile(good);

  auto withOffBits = [&](uint32_t off) {
    std::string s = base;
    s[10] = char(off & 0xFF);
    s[11] = char((off >> 8) & 0xFF);
    s[12] = char((off >> 16) & 0xFF);
    s[13] = char((off >> 24) & 0xFF);
    return s;
  };
  auto withSize = [&](int32_t w, int32_t h) {
    BmpHeaderFields f = good;
    f.width = w;
    f.height = h;
    return tv::EncodeBmpHeaders(f, 54) + std::string(64, '\0');
  };
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"13 bytes", base.substr(0, 13)},
      {"file header only", base.substr(0, 14)},
      {"offbits 0", withOffBits(0)},
      {"offbits 13", withOffBits(13)},
      {"offbits 14 (no info header)", withOffBits(14)},
      {"offbits 53", withOffBits(53)},
      {"offbits past the file", withOffBits(uint32_t(base.size() + 1))},
      {"offbits 4 GB", withOffBits(0xFFFFFFF0u)},
      {"pixels cut short", base.substr(0, base.size() - 1)},
      {"negative height (top-down)", withSize(16, -8)},
      {"zero width", withSize(0, 8)},
      {"negative width", withSize(-16, 8)},
      {"huge width", withSize(0x7FFFFFFF, 1)},
      {"huge height", withSize(1, 0x7FFFFFFF)},
      {"both 60000", withSize(60000, 60000)},
      {"width past the limit, data present", [] {
         BmpHeaderFields f;
         f.width = CDibData::MAX_DIMENSION + 1;
         f.height = 1;
         return MakeFile(f);
       }()},
      {"height past the limit, data present", [] {
         BmpHeaderFields f;
         f.width = 1;
         f.height = CDibData::MAX_DIMENSION + 1;
         return MakeFile(f);
       }()},
      {"INT_MIN height", withSize(16, INT32_MIN)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    CDibData dib;
    EXPECT_FALSE(dib.LoadFromBytes(c.file)) << c.name;
    EXPECT_FALSE(dib.IsLoaded()) << c.name;
    EXPECT_TRUE(dib.Pixels().empty() && dib.InfoBlock().empty()) << c.name;
    // Nor do the headers alone pass it.
    WriteFile(dir / "hostile.bmp", c.file);
    CDibData::Header header;
    EXPECT_FALSE(CDibData::ReadHeader(dir / "hostile.bmp", 0, 0, header)) << c.name;
  }
}

TEST(DibData, EightBitPaddingColumnsComeFromRowPadding) {
  // 5 pixels wide: rows of 8 bytes, the last three are padding. Fill the padding with
  // palette index 2 so the reported 8-pixel width shows it.
  BmpHeaderFields f;
  f.width = 5;
  f.height = 2;
  f.bitCount = 8;
  f.paletteEntries = 3;
  tv::ByteWriter w;
  w.PutBytes(tv::EncodeBmpHeaders(f, 54 + 12));
  for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u}) w.PutU32(c);  // RGBQUAD: blue, green, red, 0
  // Bottom row first: bottom row index 1 (red), top row index 0 (black).
  w.PutBytes(std::string("\x01\x01\x01\x01\x01\x02\x02\x02", 8));
  w.PutBytes(std::string("\x00\x00\x00\x00\x00\x02\x02\x02", 8));
  CDibData dib;
  ASSERT_TRUE(dib.LoadFromBytes(w.Bytes()));
  const std::vector<uint32_t> px = dib.ToArgb32();
  ASSERT_EQ(px.size(), 16u);
  EXPECT_EQ(px[0], 0xFF000000u);       // top row, black
  EXPECT_EQ(px[8 + 0], 0xFFFF0000u);   // bottom row, red
  for (int x = 5; x < 8; ++x) {
    EXPECT_EQ(px[size_t(x)], 0xFF00FF00u) << x;
    EXPECT_EQ(px[size_t(8 + x)], 0xFF00FF00u) << x;
  }
}

TEST(DibData, TwentyFourBitRoundTripIsTopDown) {
  const std::vector<uint32_t> rgb = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203};
  const std::string file = tv::EncodeBmp24(3, 2, rgb);
  CDibData dib;
  ASSERT_TRUE(dib.LoadFromBytes(file));
  const std::vector<uint32_t> px = dib.ToArgb32();
  ASSERT_EQ(px.size(), 8u);  // reported width 4
  EXPECT_EQ(px[0], 0xFF112233u);
  EXPECT_EQ(px[2], 0xFF778899u);
  EXPECT_EQ(px[4], 0xFFAABBCCu);
  EXPECT_EQ(px[6], 0xFF010203u);
}

TEST(DibData, FileLoadReplacesAndFailureEmpties) {
  TempDir dir;
  const std::string a = dir / "a.bmp", bad = dir / "bad.bmp";
  WriteFile(a, tv::EncodeBmp24(2, 2, {1, 2, 3, 4}));
  WriteFile(bad, "BM short");
  CDibData dib;
  EXPECT_FALSE(dib.Load(dir / "missing.bmp"));
  ASSERT_TRUE(dib.Load(a));
  EXPECT_EQ(dib.Width(), 2);
  EXPECT_FALSE(dib.Load(bad));
  EXPECT_FALSE(dib.IsLoaded());
  EXPECT_EQ(dib.Width(), 0);
  // The failed load left nothing open: the same file loads right after a failure.
  EXPECT_FALSE(dib.Load(bad));
  WriteFile(bad, tv::EncodeBmp24(3, 1, {5, 6, 7}));
  EXPECT_TRUE(dib.Load(bad));
  EXPECT_EQ(dib.Width(), 3);
  EXPECT_FALSE(dib.Load(dir.Path()));  // a folder
}

// The default skin is written with colour tables, and a screen's three looks share
// one: a button's face is cut from over.bmp or down.bmp and shown on main.bmp, so the
// same colour must come out the same in all three. 8-bit pictures decode to the pixels
// a 24-bit file of the same colours gives.
TEST(DibData, DefaultSkinLooksShareOneColourTable) {
  const char* build = std::getenv("TALVENOR_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  const std::filesystem::path skin = std::filesystem::path(build) / "skin/ani";
  ASSERT_TRUE(std::filesystem::is_directory(skin)) << skin;
  int pictures = 0, eightBit = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(skin)) {
    if (entry.path().extension() != ".bmp") continue;
    SCOPED_TRACE(entry.path().string());
    CDibData dib;
    ASSERT_TRUE(dib.Load(entry.path().string()));
    ++pictures;
    if (dib.BitCount() != 8) continue;
    ++eightBit;
    EXPECT_EQ(dib.Width() % 4, 0);
    const std::vector<uint32_t> px = dib.ToArgb32();
    std::vector<uint32_t> rgb(px.size());
    for (size_t i = 0; i < px.size(); ++i) rgb[i] = px[i] & 0xFFFFFFu;
    CDibData wide;
    ASSERT_TRUE(wide.LoadFromBytes(tv::EncodeBmp24(dib.Width(), dib.Height(), rgb)));
    EXPECT_EQ(wide.ToArgb32(), px);
    if (entry.path().filename() != "main.bmp") continue;
    for (const char* look : {"over.bmp", "down.bmp"}) {
      CDibData other;
      ASSERT_TRUE(other.Load((entry.path().parent_path() / look).string())) << look;
      EXPECT_EQ(other.InfoBlock(), dib.InfoBlock()) << look;
    }
  }
  EXPECT_GT(pictures, 20);
  // Every screen's pictures fit a table; only a dialog whose width is not a multiple
  // of four keeps 24 bits.
  EXPECT_GE(eightBit, pictures - 1);
}

}  // namespace
