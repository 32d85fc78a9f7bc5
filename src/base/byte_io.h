/*
 * Turns bytes into numbers and back in a fixed byte order, whatever the order of the machine.
 * ByteReader walks over a buffer it does not own, which must outlive it, and reports a short
 * buffer by returning false. ByteWriter builds up its own string, which Bytes shows and Take hands
 * over.
 */
#pragma once
// Little-endian reading and writing of binary files. Every read is bounded by the
// buffer: a reader never looks past its end, and a failed read leaves the position.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tv {

inline uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The caller must guarantee four readable bytes. Widening before the shift matters: a byte of 0x80
// or more shifted by 24 would not fit a signed int.
inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t LoadLE64(const uint8_t* p) {
  return uint64_t(LoadLE32(p)) | (uint64_t(LoadLE32(p + 4)) << 32);
}

class ByteReader {
 public:
  ByteReader(const void* data, size_t size)
      : m_p(static_cast<const uint8_t*>(data)), m_size(size) {}
  explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

  size_t Position() const { return m_pos; }
  size_t Size() const { return m_size; }
  size_t Remaining() const { return m_size - m_pos; }
  bool AtEnd() const { return m_pos == m_size; }
  const uint8_t* Current() const { return m_p + m_pos; }

  bool Skip(size_t n) {
    // Comparing with Remaining avoids the sum m_pos + n, which could wrap for a huge n. It relies
    // on m_pos never exceeding m_size.
    if (n > Remaining()) return false;
    m_pos += n;
    return true;
  }
  bool Seek(size_t pos) {
    // The end itself is a valid position; reads there fail.
    if (pos > m_size) return false;
    m_pos = pos;
    return true;
  }
  bool ReadU8(uint8_t& v) {
    if (Remaining() < 1) return false;
    v = m_p[m_pos++];
    return true;
  }
  bool ReadU16(uint16_t& v) {
    if (Remaining() < 2) return false;
    v = LoadLE16(m_p + m_pos);
    m_pos += 2;
    return true;
  }
  bool ReadU32(uint32_t& v) {
    if (Remaining() < 4) return false;
    v = LoadLE32(m_p + m_pos);
    m_pos += 4;
    return true;
  }
  bool ReadI32(int32_t& v) {
    uint32_t u;
    if (!ReadU32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool ReadDouble(double& v) {
    if (Remaining() < 8) return false;
    uint64_t u = LoadLE64(m_p + m_pos);
    // Copies the bit pattern, as a pointer cast would break the aliasing rules.
    std::memcpy(&v, &u, sizeof v);
    m_pos += 8;
    return true;
  }
  // Copies n bytes; fails without allocating when fewer remain.
  bool ReadBytes(size_t n, std::string& out) {
    if (n > Remaining()) return false;
    out.assign(reinterpret_cast<const char*>(m_p + m_pos), n);
    m_pos += n;
    return true;
  }

 private:
  const uint8_t* m_p;
  size_t m_size;
  size_t m_pos = 0;
};

class ByteWriter {
 public:
  void PutU8(uint8_t v) { m_out.push_back(char(v)); }
  void PutU16(uint16_t v) {
    PutU8(uint8_t(v));
    PutU8(uint8_t(v >> 8));
  }
  void PutU32(uint32_t v) {
    PutU16(uint16_t(v));
    PutU16(uint16_t(v >> 16));
  }
  void PutI32(int32_t v) { PutU32(static_cast<uint32_t>(v)); }
  void PutDouble(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    PutU32(uint32_t(u));
    PutU32(uint32_t(u >> 32));
  }
  void PutBytes(std::string_view bytes) { m_out.append(bytes); }

  const std::string& Bytes() const { return m_out; }
  // Moves the bytes out, so call it last.
  std::string Take() { return std::move(m_out); }

 private:
  std::string m_out;
};

}  // namespace tv
