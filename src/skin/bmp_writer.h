#pragma once
// Writes pictures in the BMP forms CDib reads: uncompressed, bottom-up, 8-bit with a
// colour table or 24-bit. Used by the skin builder and by tests to make fixtures.

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

struct BmpHeaderFields {
  uint16_t type = 0x4D42;  // "BM"
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t paletteEntries = 0;  // 8-bit: entries written (and biClrUsed)
};

// 24-bit picture from top-down 0x00RRGGBB (alpha ignored) pixels, width x height.
std::string EncodeBmp24(int32_t width, int32_t height, const std::vector<uint32_t>& topDownRgb);

// 8-bit picture from top-down palette indices (width x height) and up to 256 colours.
std::string EncodeBmp8(int32_t width, int32_t height, const std::vector<uint8_t>& topDownIndex,
                       const std::vector<uint32_t>& palette);

// Just the 14-byte file header and the 40-byte info header, with bfOffBits given; for
// tests that build odd files by hand.
std::string EncodeBmpHeaders(const BmpHeaderFields& f, uint32_t offBits);

}  // namespace tv
