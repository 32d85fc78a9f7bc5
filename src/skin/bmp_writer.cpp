/*
 * Builds BMP files in memory: the headers, a colour table for 8-bit pictures, then the rows from
 * the bottom one up. Both picture encoders take their row size from CDibData::RowLength, as the
 * header's image size does, so the sizes agree. Unusable dimensions or too few pixels give an
 * empty string.
 */
#include "skin/bmp_writer.h"

#include "base/byte_io.h"
#include "skin/dib_data.h"

namespace tv {

std::string EncodeBmpHeaders(const BmpHeaderFields& f, uint32_t offBits) {
  ByteWriter w;
  const size_t stride = CDibData::RowLength(f.width, f.bitCount);
  // The height is widened before it is negated, since -INT32_MIN does not fit 32 bits.
  const uint32_t imageSize = uint32_t(stride * uint32_t(f.height < 0 ? -int64_t(f.height) : f.height));
  w.PutU16(f.type);
  w.PutU32(offBits + imageSize);
  w.PutU32(0);
  w.PutU32(offBits);
  w.PutU32(40);
  w.PutI32(f.width);
  w.PutI32(f.height);
  w.PutU16(1);
  w.PutU16(f.bitCount);
  w.PutU32(f.compression);
  w.PutU32(imageSize);
  w.PutI32(2835);  // 72 dpi
  w.PutI32(2835);
  w.PutU32(f.paletteEntries);
  w.PutU32(0);
  return w.Take();
}

std::string EncodeBmp24(int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
  if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height)) return {};
  BmpHeaderFields f;
  f.width = width;
  f.height = height;
  f.bitCount = 24;
  std::string out = EncodeBmpHeaders(f, 54);
  const size_t stride = CDibData::RowLength(width, 24);
  // One zeroed buffer serves every row; the loop writes just the pixel bytes, so the padding at
  // the end stays zero.
  std::string row(stride, '\0');
  for (int32_t y = height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = rgb[size_t(y) * size_t(width) + size_t(x)];
      // BMP stores blue first: 0x112233 becomes the bytes 33 22 11.
      row[size_t(x) * 3 + 0] = char(c & 0xFF);
      row[size_t(x) * 3 + 1] = char((c >> 8) & 0xFF);
      row[size_t(x) * 3 + 2] = char((c >> 16) & 0xFF);
    }
    out += row;
  }
  return out;
}

std::string EncodeBmp8(int32_t width, int32_t height, const std::vector<uint8_t>& index,
                       const std::vector<uint32_t>& palette) {
  if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256 ||
      index.size() < size_t(width) * size_t(height))
    return {};
  BmpHeaderFields f;
  f.width = width;
  f.height = height;
  f.bitCount = 8;
  f.paletteEntries = uint32_t(palette.size());
  ByteWriter w;
  // Pixels start after 14 + 40 header bytes and four bytes per colour, so two colours give 54 + 8
  // = 62.
  w.PutBytes(EncodeBmpHeaders(f, uint32_t(54 + palette.size() * 4)));
  for (uint32_t c : palette) {
    w.PutU8(uint8_t(c & 0xFF));
    w.PutU8(uint8_t((c >> 8) & 0xFF));
    w.PutU8(uint8_t((c >> 16) & 0xFF));
    w.PutU8(0);
  }
  std::string out = w.Take();
  const size_t stride = CDibData::RowLength(width, 8);
  std::string row(stride, '\0');
  for (int32_t y = height - 1; y >= 0; --y) {
    // Indices are copied as they are; the caller keeps them below palette.size().
    for (int32_t x = 0; x < width; ++x) row[size_t(x)] = char(index[size_t(y) * size_t(width) + size_t(x)]);
    out += row;
  }
  return out;
}

}  // namespace tv
