/*
 * Stream appends a header, tags and fields to one byte string, each call returning the stream so
 * that units chain and end in Get. It checks neither nesting nor order, so a test can build units
 * no proper file has. TempDir makes its folder on construction and deletes it with its contents on
 * destruction; a failed creation shows only as an empty Path.
 */
#pragma once
// Helpers of the caption tests: hand-made tag streams and a private temporary folder.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "captions/caption_file.h"

namespace tv::test {

// Builds a caption file byte by byte, also damaged ones.
class Stream {
 public:
  explicit Stream(const CaptionHeader& header = {}) { PutCaptionHeader(m_bytes, header); }
  // The 0 picks the private int constructor, which writes no header.
  static Stream Raw() { return Stream(0); }

  Stream& Tag(uint32_t tag) { PutTag(m_bytes, tag); return *this; }
  Stream& Str(std::string_view text) { PutStringField(m_bytes, text); return *this; }
  Stream& Int(int32_t v) { PutIntField(m_bytes, v); return *this; }
  Stream& Id(int32_t v) { PutIdField(m_bytes, v); return *this; }
  Stream& Time(double t) { PutTimeField(m_bytes, t); return *this; }
  Stream& Bytes(std::string_view b) { m_bytes.append(b); return *this; }
  // A caption unit with its two times and texts.
  Stream& Caption(double start, double end, std::string_view en, std::string_view ko) {
    return Tag(FU_BEGIN_CAPTION_UNIT).Time(start).Time(end).Str(en).Str(ko).Tag(FU_END_CAPTION_UNIT);
  }
  // Drop must not exceed the bytes written so far, as the unsigned subtraction would wrap.
  Stream& Cut(size_t drop) {
    m_bytes.resize(m_bytes.size() - drop);
    return *this;
  }
  const std::string& Get() const { return m_bytes; }

 private:
  explicit Stream(int) {}
  std::string m_bytes;
};

inline CaptionHeader RoleNamingHeader() {
  CaptionHeader h;
  h.RoleMode = 1;
  return h;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tv-captions-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the real name.
    m_path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace tv::test
