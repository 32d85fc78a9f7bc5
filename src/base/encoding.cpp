#include "base/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace tv {
namespace {

// One iconv descriptor per direction and thread; opening one costs more than
// converting a caption line.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as possible; stops at the first byte that cannot be converted.
  // Returns the iconv errno (0 when everything went through).
  int Run(const char*& in, size_t& inLeft, std::string& out) {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[1024];
    while (inLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      size_t r = iconv(m_cd, const_cast<char**>(&in), &inLeft, &dst, &dstLeft);
      out.append(buffer, dst - buffer);
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        return errno;
      }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    return 0;
  }

 private:
  iconv_t m_cd;
};

}  // namespace

std::string Cp949ToUtf8(std::string_view cp949) {
  thread_local Converter conv("UTF-8", "CP949");
  std::string out;
  out.reserve(cp949.size() * 3 / 2);
  if (!conv.Valid()) {
    for (unsigned char c : cp949) out += c < 0x80 ? std::string(1, char(c)) : "\xEF\xBF\xBD";
    return out;
  }
  const char* in = cp949.data();
  size_t left = cp949.size();
  while (left > 0) {
    if (conv.Run(in, left, out) == 0) break;
    // A bad or truncated sequence: replace one byte and go on after it.
    out += "\xEF\xBF\xBD";
    ++in;
    --left;
  }
  return out;
}

bool Utf8ToCp949(std::string_view utf8, std::string* out) {
  thread_local Converter conv("CP949", "UTF-8");
  out->clear();
  if (!conv.Valid()) return false;
  const char* in = utf8.data();
  size_t left = utf8.size();
  return conv.Run(in, left, *out) == 0 && left == 0;
}

}  // namespace tv
