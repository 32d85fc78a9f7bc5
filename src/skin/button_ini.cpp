/*
 * Converts between button.ini text and rectangles. The scanner hands out one integer at a time and
 * the parser groups them by four. A caller gets either the full count of rectangles or an empty
 * vector.
 */
#include "skin/button_ini.h"

#include "base/file_util.h"

namespace tv {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class IntScanner {
 public:
  explicit IntScanner(std::string_view text) : m_text(text) {}

  // No separator is required after the digits: "12-5" yields 12 and then -5, while "1.5" yields 1
  // and then fails at the point. On failure value is left untouched.
  bool Next(int32_t& value) {
    while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    bool negative = false;
    if (m_pos < m_text.size() && (m_text[m_pos] == '-' || m_text[m_pos] == '+')) {
      negative = m_text[m_pos] == '-';
      ++m_pos;
    }
    int64_t v = 0;
    size_t digits = 0;
    while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
      v = v * 10 + (m_text[m_pos] - '0');
      // One more than INT32_MAX passes here because -2147483648 is valid; the positive 2147483648
      // is refused after the sign is applied. Testing at each digit also keeps v far from
      // overflowing.
      if (v > int64_t(INT32_MAX) + 1) return false;  // does not fit
      ++m_pos;
      ++digits;
    }
    if (digits == 0) return false;  // end of text or not a number
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
  }

 private:
  std::string_view m_text;
  size_t m_pos = 0;
};

}  // namespace

bool ParseButtonIni(std::string_view text, size_t count, std::vector<SkinRect>& out) {
  out.clear();
  IntScanner scan(text);
  // Filled apart from out, so a failure halfway leaves no partial list behind.
  std::vector<SkinRect> rects;
  for (size_t i = 0; i < count; ++i) {
    SkinRect r;
    if (!scan.Next(r.left) || !scan.Next(r.top) || !scan.Next(r.right) || !scan.Next(r.bottom))
      return false;
    rects.push_back(r);
  }
  out = std::move(rects);
  return true;
}

bool ReadButtonIni(const std::string& path, size_t count, std::vector<SkinRect>& out) {
  out.clear();
  std::string text;
  if (!ReadFileBytes(path, text, MAX_BUTTON_INI_SIZE)) return false;
  return ParseButtonIni(text, count, out);
}

std::string FormatButtonIni(const std::vector<SkinRect>& rects) {
  std::string s;
  for (const SkinRect& r : rects) {
    s += std::to_string(r.left) + ' ' + std::to_string(r.top) + ' ' + std::to_string(r.right) + ' ' +
         std::to_string(r.bottom) + "\r\n";
  }
  return s;
}

}  // namespace tv
