#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <vector>

#include "skin/bmp_writer.h"
#include "skin/dib.h"
#include "skin_test_util.h"
#include "temp_dir.h"

namespace {

using skintest::Rgb;
constexpr uint32_t CANVAS = 0x123456;

QImage Canvas(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(0x12, 0x34, 0x56));
  return img;
}

// A picture whose pixel at (x, y) (top-down) encodes its position: red = x, green = y.
std::string Gradient(int w, int h) {
  std::vector<uint32_t> rgb(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rgb[size_t(y) * size_t(w) + size_t(x)] = (uint32_t(x) << 16) | (uint32_t(y) << 8) | 0x80;
  return tv::EncodeBmp24(w, h, rgb);
}

TEST(Dib, EightBitWidthIsRoundedUpAndPaddingIsPainted) {
  // 101 x 3, palette index 1 (white) for real pixels and 2 (green) in the padding.
  const int w = 101, h = 3;
  std::vector<uint8_t> index(size_t(w) * h, 1);
  std::string file = tv::EncodeBmp8(w, h, index, {0x000000, 0xFFFFFF, 0x00FF00});
  // Put index 2 into the three padding bytes of every row.
  const size_t pixelStart = 54 + 3 * 4;
  for (int row = 0; row < h; ++row)
    for (int k = 101; k < 104; ++k) file[pixelStart + size_t(row) * 104 + size_t(k)] = 2;
  tv::CDib dib;
  ASSERT_TRUE(dib.LoadFromBytes(file));
  EXPECT_EQ(dib.GetSize(), QSize(104, 3));
  QImage canvas = Canvas(110, 5);
  {
    QPainter p(&canvas);
    EXPECT_TRUE(dib.DrawAt(p, 0, 0));
  }
  EXPECT_EQ(Rgb(canvas, 100, 1), 0xFFFFFFu);
  for (int x = 101; x < 104; ++x) EXPECT_EQ(Rgb(canvas, x, 1), 0x00FF00u) << x;
  EXPECT_EQ(Rgb(canvas, 104, 1), CANVAS);  // nothing past the reported width
  EXPECT_EQ(Rgb(canvas, 50, 3), CANVAS);   // nor below the picture
}

TEST(Dib, DrawPartTakesBottomUpRows) {
  tv::CDib dib;
  ASSERT_TRUE(dib.LoadFromBytes(Gradient(100, 100)));
  QImage canvas = Canvas(50, 50);
  {
    QPainter p(&canvas);
    EXPECT_TRUE(dib.DrawPart(p, 10, 20, 30, 40));
  }
  // The block from (10, 20) to (40, 60) in top-down terms lands at the origin.
  struct Case {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {0, 0, (10u << 16) | (20u << 8) | 0x80}, {29, 0, (39u << 16) | (20u << 8) | 0x80},
      {0, 39, (10u << 16) | (59u << 8) | 0x80}, {29, 39, (39u << 16) | (59u << 8) | 0x80},
      {30, 0, CANVAS}, {0, 40, CANVAS},
  };
  for (const Case& c : cases) EXPECT_EQ(Rgb(canvas, c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST(Dib, DrawUsesBitmapCoordinatesAndClips) {
  tv::CDib dib;
  ASSERT_TRUE(dib.LoadFromBytes(Gradient(20, 10)));
  QImage canvas = Canvas(40, 40);
  {
    QPainter p(&canvas);
    // Source (0, 0) bottom-up is the bottom-left corner: the last rows of the picture.
    EXPECT_TRUE(dib.Draw(p, 5, 5, 4, 2, 0, 0));
    // A rectangle reaching past the picture paints only its inside part: bottom-up
    // rows 8..9 are the top two rows, columns 18..19 the last two.
    EXPECT_TRUE(dib.Draw(p, 20, 20, 100, 2, 18, 8));
    // A source taller than the picture: its top-left maps to the destination, so the
    // picture's rows land further down (rows 0..9 at 30 + 90 .. 30 + 99, clipped away).
    EXPECT_TRUE(dib.Draw(p, 30, 0, 2, 100, 0, 0));
    // Absurd numbers paint nothing and do not crash.
    EXPECT_TRUE(dib.Draw(p, 0, 0, 2147483647, 2147483647, -2147483647, -2147483647));
    EXPECT_TRUE(dib.DrawPart(p, 2147483647, -2147483647, 2147483647, 2147483647));
  }
  EXPECT_EQ(Rgb(canvas, 5, 5), (0u << 16) | (8u << 8) | 0x80);
  EXPECT_EQ(Rgb(canvas, 5, 6), (0u << 16) | (9u << 8) | 0x80);
  EXPECT_EQ(Rgb(canvas, 5, 7), CANVAS);
  // Source rows 8..9 bottom-up are top-down rows 0..1; columns 18..19.
  EXPECT_EQ(Rgb(canvas, 20, 20), (18u << 16) | (0u << 8) | 0x80);
  EXPECT_EQ(Rgb(canvas, 21, 21), (19u << 16) | (1u << 8) | 0x80);
  EXPECT_EQ(Rgb(canvas, 22, 20), CANVAS);  // past the reported width of 20
  EXPECT_EQ(Rgb(canvas, 20, 22), CANVAS);
  EXPECT_EQ(Rgb(canvas, 30, 0), CANVAS);
  EXPECT_EQ(Rgb(canvas, 30, 39), CANVAS);
}

TEST(Dib, EmptyPaintsNothingAndReloadReplaces) {
  tv::CDib dib;
  QImage canvas = Canvas(8, 8);
  {
    QPainter p(&canvas);
    EXPECT_FALSE(dib.DrawAt(p, 0, 0));
    EXPECT_FALSE(dib.DrawPart(p, 0, 0, 4, 4));
  }
  EXPECT_EQ(Rgb(canvas, 0, 0), CANVAS);
  EXPECT_EQ(dib.GetSize(), QSize(0, 0));

  ASSERT_TRUE(skintest::LoadSolid(dib, 8, 8, 0xFF0000));
  ASSERT_TRUE(skintest::LoadSolid(dib, 4, 4, 0x0000FF));
  EXPECT_EQ(dib.GetSize(), QSize(4, 4));
  {
    QPainter p(&canvas);
    dib.DrawAt(p, 0, 0);
  }
  EXPECT_EQ(Rgb(canvas, 0, 0), 0x0000FFu);
  EXPECT_FALSE(dib.LoadFromBytes("BA not a picture"));
  EXPECT_FALSE(dib.IsLoaded());
  canvas = Canvas(8, 8);
  {
    QPainter p(&canvas);
    EXPECT_FALSE(dib.DrawAt(p, 0, 0));
  }
  EXPECT_EQ(Rgb(canvas, 0, 0), CANVAS);
}

QImage Drawn(const tv::CDib& dib, int w, int h) {
  QImage canvas = Canvas(w, h);
  QPainter p(&canvas);
  dib.DrawAt(p, 0, 0);
  return canvas;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An opened picture reads its pixels when first drawn, lets them go on Release and
// reads them again: each time it draws what the whole read draws.
TEST(Dib, OpenedPictureDrawsAsALoadedOneWhenFirstDrawn) {
  TempDir dir;
  std::vector<uint8_t> index(size_t(37) * 20);
  for (size_t i = 0; i < index.size(); ++i) index[i] = uint8_t(i % 3);
  const std::pair<const char*, std::string> files[] = {
      {"8-bit", tv::EncodeBmp8(37, 20, index, {0x102030, 0xF0E0D0, 0x00FF00})}, {"24-bit", Gradient(37, 20)}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir / "p.bmp";
    WriteFile(path, bytes);
    tv::CDib loaded, opened;
    ASSERT_TRUE(loaded.Load(path));
    ASSERT_TRUE(opened.Open(path, QSize(40, 20)));
    EXPECT_FALSE(opened.IsDecoded());
    EXPECT_EQ(opened.GetSize(), loaded.GetSize());
    EXPECT_EQ(opened.BitCount(), loaded.BitCount());
    EXPECT_EQ(opened.InfoBlock(), loaded.InfoBlock());
    const QImage expected = Drawn(loaded, 42, 22);
    EXPECT_EQ(Drawn(opened, 42, 22), expected);
    EXPECT_TRUE(opened.IsDecoded());
    opened.Release();
    EXPECT_FALSE(opened.IsDecoded());
    EXPECT_EQ(Drawn(opened, 42, 22), expected);
    loaded.Release();  // one read whole keeps its pixels
    EXPECT_TRUE(loaded.IsDecoded());

    // Refused as Load refuses: larger than the limit, cut short.
    EXPECT_FALSE(opened.Open(path, QSize(36, 20)));
    WriteFile(path, bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(opened.Open(path));
    EXPECT_FALSE(opened.IsLoaded());

    // A file that changes or goes after it was opened draws nothing.
    WriteFile(path, bytes);
    ASSERT_TRUE(opened.Open(path));
    WriteFile(path, Gradient(8, 8));
    EXPECT_EQ(Drawn(opened, 42, 22), Canvas(42, 22));
    EXPECT_EQ(opened.GetSize(), loaded.GetSize());
    WriteFile(path, bytes);
    ASSERT_TRUE(opened.Open(path));
    std::filesystem::remove(path);
    EXPECT_EQ(Drawn(opened, 42, 22), Canvas(42, 22));
  }
}

}  // namespace

int main(int argc, char** argv) {
  skintest::App();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
