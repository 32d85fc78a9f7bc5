#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "palette_quantiser.h"

namespace {

using tv::QuantisedPictures;

int Channel(uint32_t rgb, int k) { return int((rgb >> (16 - 8 * k)) & 0xFF); }

// Largest channel change and mean of the per-pixel largest change, worked out from the
// table and the indices rather than taken from the result.
struct Measured {
  int maxError = 0;
  double meanError = 0;
};

Measured Measure(const std::vector<std::vector<uint32_t>>& pictures, const QuantisedPictures& q) {
  Measured m;
  double sum = 0, n = 0;
  for (size_t p = 0; p < pictures.size(); ++p) {
    EXPECT_EQ(q.indices[p].size(), pictures[p].size());
    for (size_t i = 0; i < pictures[p].size(); ++i) {
      const uint8_t slot = q.indices[p][i];
      EXPECT_LT(slot, q.palette.size());
      if (slot >= q.palette.size()) continue;
      int worst = 0;
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(Channel(q.palette[slot], k) - Channel(pictures[p][i], k)));
      m.maxError = std::max(m.maxError, worst);
      sum += worst;
      ++n;
    }
  }
  m.meanError = n > 0 ? sum / n : 0;
  return m;
}

QuantisedPictures Quantise(const std::vector<std::vector<uint32_t>>& pictures) {
  std::vector<const std::vector<uint32_t>*> all;
  for (const auto& p : pictures) all.push_back(&p);
  return tv::QuantisePictures(all);
}

// A vertical background gradient, a horizontal one in a band at the top and a flat
// "button": the kind of picture the skin builder draws, with far more than 256 colours.
std::vector<uint32_t> Gradient(int w, int h, uint32_t buttonColour) {
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = (uint32_t(16 + y * 200 / h) << 16) | (uint32_t(24 + y * 100 / h) << 8) | uint32_t(90 + y * 60 / h);
      if (y < h / 8) c = (uint32_t(200 - x * 180 / w) << 16) | (uint32_t(40 + x * 30 / w) << 8) | 0x40;
      if (x > w / 4 && x < w / 2 && y > h / 4 && y < h / 2) c = buttonColour;
      px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
  }
  return px;
}

TEST(PaletteQuantiser, FewColoursAreKeptExactlyAndSharedAcrossPictures) {
  const std::vector<std::vector<uint32_t>> pictures{
      {0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0xFF123456},  // the top byte is not a colour
      {0x0000FF, 0x123456, 0xABCDEF},
      {}};
  const QuantisedPictures q = Quantise(pictures);
  EXPECT_TRUE(q.exact);
  EXPECT_EQ(q.palette.size(), 5u);
  const Measured m = Measure(pictures, q);
  EXPECT_EQ(m.maxError, 0);
  EXPECT_EQ(q.maxError, 0);
  EXPECT_EQ(q.indices[0][2], q.indices[1][0]);  // the same blue in both
  EXPECT_EQ(q.indices[0][4], q.indices[1][1]);
  EXPECT_TRUE(q.indices[2].empty());

  // Exactly 256 colours still fit; one more does not.
  std::vector<uint32_t> many(257);
  for (uint32_t i = 0; i < 257; ++i) many[i] = i * 0x010203u;
  const QuantisedPictures fit = Quantise({std::vector<uint32_t>(many.begin(), many.end() - 1)});
  EXPECT_TRUE(fit.exact);
  EXPECT_EQ(fit.palette.size(), 256u);
  const QuantisedPictures over = Quantise({many});
  EXPECT_FALSE(over.exact);
  EXPECT_LE(over.palette.size(), 256u);
}

TEST(PaletteQuantiser, GradientsMoveNoPixelVisibly) {
  // Three looks of one screen: the same background, the button in three colours.
  const std::vector<std::vector<uint32_t>> looks{Gradient(512, 384, 0x3355AA), Gradient(512, 384, 0x4466CC),
                                                 Gradient(512, 384, 0xF0A030)};
  const QuantisedPictures q = Quantise(looks);
  ASSERT_FALSE(q.exact);
  ASSERT_EQ(q.indices.size(), 3u);
  const Measured m = Measure(looks, q);
  EXPECT_EQ(q.maxError, m.maxError);
  EXPECT_NEAR(q.meanError, m.meanError, 1e-9);
  EXPECT_LE(m.maxError, 4);
  EXPECT_LT(m.meanError, 1.0);
  // The flat buttons keep their exact colours, and a background pixel outside the
  // button maps to one entry in all three looks.
  const size_t inButton = size_t(384 / 3) * 512 + 512 / 3, outside = 10 * 512 + 10;
  EXPECT_EQ(q.palette[q.indices[0][inButton]], 0x3355AAu);
  EXPECT_EQ(q.palette[q.indices[2][inButton]], 0xF0A030u);
  EXPECT_EQ(q.indices[0][outside], q.indices[1][outside]);
  EXPECT_EQ(q.indices[1][outside], q.indices[2][outside]);
}

TEST(PaletteQuantiser, NoiseReportsHowFarItMoved) {
  // A photograph-like picture cannot be held in 256 colours; the result must say so
  // truthfully so the caller keeps 24 bits.
  std::mt19937 random(7);
  std::vector<uint32_t> noise(200 * 200);
  for (uint32_t& c : noise) c = random() & 0xFFFFFFu;
  const QuantisedPictures q = Quantise({noise});
  EXPECT_FALSE(q.exact);
  const Measured m = Measure({noise}, q);
  EXPECT_EQ(q.maxError, m.maxError);
  EXPECT_NEAR(q.meanError, m.meanError, 1e-9);
  EXPECT_GT(q.maxError, 24);
  EXPECT_GT(q.meanError, 1.0);
}

}  // namespace
