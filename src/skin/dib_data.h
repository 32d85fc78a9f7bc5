#pragma once
// A Windows BMP picture as the file stores it: the info block (BITMAPINFOHEADER and
// colour table) and the bottom-up pixel rows. No Qt here, so the reader can be tested
// and fuzzed on its own. Only uncompressed 8-bit (palette) and 24-bit bottom-up files
// are taken; everything else, and every file whose header promises more than it holds,
// is refused before any buffer is sized from it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

class CDibData {
 public:
  // Pictures larger than this in either direction are refused: a skin picture is a
  // screen at most, and the limit keeps a forged header from sizing a huge buffer.
  static constexpr int32_t MAX_DIMENSION = 8192;
  // Largest file read at all; real skin pictures are a few megabytes. Together with
  // the dimension limit it bounds the decoded picture to 256 MB.
  static constexpr size_t MAX_FILE_SIZE = size_t(64) << 20;
  static constexpr size_t FILE_HEADER_SIZE = 14;
  static constexpr size_t INFO_HEADER_SIZE = 40;

  // Reads the file at path. On any failure the object is left empty. A picture wider
  // than maxWidth or higher than maxHeight (when nonzero) is refused from its header,
  // before its pixels are read.
  bool Load(const std::string& path, int32_t maxWidth = 0, int32_t maxHeight = 0);
  // The same from bytes already in memory.
  bool LoadFromBytes(std::string_view file, int32_t maxWidth = 0, int32_t maxHeight = 0);
  void Clear();

  // What Load would find in the file at path, from its headers and its size alone (the
  // pixels are not read): every check Load makes, with the info block as stored.
  struct Header {
    std::vector<uint8_t> info;
    int32_t width = 0, height = 0;
    int bitCount = 0;
  };
  static bool ReadHeader(const std::string& path, int32_t maxWidth, int32_t maxHeight, Header& out);

  bool IsLoaded() const { return !m_pixels.empty(); }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  int BitCount() const { return m_bitCount; }
  // Bytes per stored row, as the file pads it to a multiple of four.
  size_t Stride() const { return m_stride; }
  // Width rounded up to a multiple of four pixels (the width the picture reports).
  int32_t PaddedWidth() const { return (m_width + 3) & ~3; }

  const std::vector<uint8_t>& InfoBlock() const { return m_info; }
  const std::vector<uint8_t>& Pixels() const { return m_pixels; }

  // Row length in bytes for a width and bit count (8 or 24); 0 for other bit counts.
  static size_t RowLength(int32_t width, int bitCount);

  // An 8-bit picture's colour table as 256 opaque 0xAARRGGBB entries (entries the
  // file does not hold are black); empty for other pictures.
  std::vector<uint32_t> ColorTable() const;

  // The picture as top-down 0xAARRGGBB pixels (alpha 0xFF), PaddedWidth() wide. The
  // columns past the real width are painted from the row padding as the painting call
  // of the original reads them: palette indices for 8-bit rows, and for 24-bit rows the
  // padding bytes while they last, black after that.
  std::vector<uint32_t> ToArgb32() const;
  // The same into rows of the caller's, each at least PaddedWidth() pixels, stride
  // apart (in pixels). False when empty.
  bool ToArgb32(uint32_t* out, size_t stridePixels) const;

 private:
  std::vector<uint8_t> m_info;
  std::vector<uint8_t> m_pixels;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int m_bitCount = 0;
  size_t m_stride = 0;
};

}  // namespace tv
