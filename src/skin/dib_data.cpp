#include "skin/dib_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/byte_io.h"
#include "base/file_util.h"

namespace tv {

size_t CDibData::RowLength(int32_t width, int bitCount) {
  if (width <= 0) return 0;
  const size_t w = static_cast<size_t>(width);
  if (bitCount == 24) return (w * 3 + 3) & ~size_t(3);
  if (bitCount == 8) return (w + 3) & ~size_t(3);
  return 0;
}

void CDibData::Clear() {
  m_info.clear();
  m_info.shrink_to_fit();
  m_pixels.clear();
  m_pixels.shrink_to_fit();
  m_width = m_height = 0;
  m_bitCount = 0;
  m_stride = 0;
}

bool CDibData::Load(const std::string& path, int32_t maxWidth, int32_t maxHeight) {
  Clear();
  std::string bytes;
  if (!ReadFileBytes(path, bytes, MAX_FILE_SIZE)) return false;
  return LoadFromBytes(bytes, maxWidth, maxHeight);
}

namespace {

// The first n bytes of a regular file (fewer when it is shorter) and the file's size.
bool ReadFilePrefix(const std::string& path, size_t n, std::string& out, size_t& fileSize) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    fileSize = static_cast<size_t>(st.st_size);
    out.resize(std::min(n, fileSize));
    size_t got = 0;
    while (ok && got < out.size()) {
      const ssize_t r = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) ok = false;
      else got += static_cast<size_t>(r);
    }
  }
  ::close(fd);
  return ok;
}

// What the headers of a BMP file say, checked against the file's size: the same checks
// for a whole file in memory and for a file whose pixels are read later.
struct DibLayout {
  size_t infoSize = 0;  // bytes from the end of the file header to the pixels
  size_t pixelSize = 0;
  size_t stride = 0;
  int32_t width = 0, height = 0;
  int bitCount = 0;
};

// head: the file's first bytes, at least up to its pixels when it holds them.
bool ParseLayout(std::string_view head, size_t fileSize, int32_t maxWidth, int32_t maxHeight, DibLayout& out) {
  ByteReader in(head);
  uint16_t type = 0;
  uint32_t declaredSize = 0, reserved = 0, offBits = 0;
  if (!in.ReadU16(type) || !in.ReadU32(declaredSize) || !in.ReadU32(reserved) || !in.ReadU32(offBits))
    return false;
  if (type != 0x4D42) return false;  // "BM"
  // The info block runs from the end of the file header to the pixel data; it must at
  // least hold the info header and lie inside the file.
  if (offBits < CDibData::FILE_HEADER_SIZE + CDibData::INFO_HEADER_SIZE || offBits > fileSize ||
      offBits > head.size())
    return false;
  const size_t infoSize = offBits - CDibData::FILE_HEADER_SIZE;

  ByteReader hdr(in.Current(), infoSize);
  uint32_t biSize = 0, biCompression = 0;
  int32_t biWidth = 0, biHeight = 0;
  uint16_t biPlanes = 0, biBitCount = 0;
  if (!hdr.ReadU32(biSize) || !hdr.ReadI32(biWidth) || !hdr.ReadI32(biHeight) ||
      !hdr.ReadU16(biPlanes) || !hdr.ReadU16(biBitCount) || !hdr.ReadU32(biCompression))
    return false;
  if (biBitCount != 8 && biBitCount != 24) return false;
  // Top-down (negative height) and compressed pictures are not supported.
  if (biCompression != 0) return false;
  if (biWidth <= 0 || biHeight <= 0 || biWidth > CDibData::MAX_DIMENSION || biHeight > CDibData::MAX_DIMENSION)
    return false;
  if ((maxWidth > 0 && biWidth > maxWidth) || (maxHeight > 0 && biHeight > maxHeight)) return false;

  out.stride = CDibData::RowLength(biWidth, biBitCount);
  out.pixelSize = out.stride * static_cast<size_t>(biHeight);  // at most ~805 MB, no overflow
  if (fileSize - offBits < out.pixelSize) return false;
  out.infoSize = infoSize;
  out.width = biWidth;
  out.height = biHeight;
  out.bitCount = biBitCount;
  return true;
}

}  // namespace

bool CDibData::LoadFromBytes(std::string_view file, int32_t maxWidth, int32_t maxHeight) {
  Clear();
  DibLayout layout;
  if (!ParseLayout(file, file.size(), maxWidth, maxHeight, layout)) return false;
  const uint8_t* info = reinterpret_cast<const uint8_t*>(file.data()) + FILE_HEADER_SIZE;
  const uint8_t* pixels = info + layout.infoSize;
  m_info.assign(info, pixels);
  m_pixels.assign(pixels, pixels + layout.pixelSize);
  m_width = layout.width;
  m_height = layout.height;
  m_bitCount = layout.bitCount;
  m_stride = layout.stride;
  return true;
}

bool CDibData::ReadHeader(const std::string& path, int32_t maxWidth, int32_t maxHeight, Header& out) {
  out = Header{};
  std::string head;
  size_t fileSize = 0;
  // The file header, then the info block up to the pixels (a colour table at most,
  // but whatever the header claims, never more than the file).
  if (!ReadFilePrefix(path, FILE_HEADER_SIZE, head, fileSize) || fileSize > MAX_FILE_SIZE) return false;
  if (head.size() < FILE_HEADER_SIZE) return false;
  const size_t offBits = LoadLE32(reinterpret_cast<const uint8_t*>(head.data()) + 10);
  if (offBits > fileSize || !ReadFilePrefix(path, offBits, head, fileSize)) return false;
  DibLayout layout;
  if (!ParseLayout(head, fileSize, maxWidth, maxHeight, layout)) return false;
  out.info.assign(head.begin() + FILE_HEADER_SIZE, head.end());
  out.width = layout.width;
  out.height = layout.height;
  out.bitCount = layout.bitCount;
  return true;
}

std::vector<uint32_t> CDibData::ToArgb32() const {
  std::vector<uint32_t> out;
  if (!IsLoaded()) return out;
  const size_t w4 = static_cast<size_t>(PaddedWidth());
  out.resize(w4 * static_cast<size_t>(m_height));
  ToArgb32(out.data(), w4);
  return out;
}

std::vector<uint32_t> CDibData::ColorTable() const {
  if (!IsLoaded() || m_bitCount != 8) return {};
  // RGBQUAD entries after the info header, as many as the block holds (biClrUsed when
  // set, never more than 256 or than the block).
  std::vector<uint32_t> palette(256, 0xFF000000u);
  const uint32_t biSize = LoadLE32(m_info.data());
  const uint32_t clrUsed = m_info.size() >= 36 ? LoadLE32(m_info.data() + 32) : 0;
  const size_t start = biSize >= INFO_HEADER_SIZE && biSize <= m_info.size() ? biSize : INFO_HEADER_SIZE;
  size_t entries = (m_info.size() - start) / 4;
  const size_t wanted = clrUsed == 0 || clrUsed > 256 ? 256 : clrUsed;
  if (entries > wanted) entries = wanted;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* q = m_info.data() + start + i * 4;
    palette[i] = 0xFF000000u | (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
  }
  return palette;
}

bool CDibData::ToArgb32(uint32_t* out, size_t stridePixels) const {
  if (!IsLoaded() || !out || stridePixels < static_cast<size_t>(PaddedWidth())) return false;
  const size_t w4 = static_cast<size_t>(PaddedWidth());
  const size_t h = static_cast<size_t>(m_height);

  uint32_t palette[256];
  if (m_bitCount == 8) {
    const std::vector<uint32_t> table = ColorTable();
    std::copy(table.begin(), table.end(), palette);
  }

  for (size_t row = 0; row < h; ++row) {
    const uint8_t* src = m_pixels.data() + (h - 1 - row) * m_stride;  // bottom-up storage
    uint32_t* dst = out + row * stridePixels;
    if (m_bitCount == 8) {
      for (size_t x = 0; x < w4; ++x) dst[x] = palette[src[x]];  // stride == w4
    } else {
      for (size_t x = 0; x < w4; ++x) {
        if (x * 3 + 3 > m_stride) {  // past the padding: black
          dst[x] = 0xFF000000u;
          continue;
        }
        const uint8_t* p = src + x * 3;
        dst[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      }
    }
  }
  return true;
}

}  // namespace tv
