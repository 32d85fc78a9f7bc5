#pragma once
// Text of files and the screen: caption files, the user list and the HTML page keep
// code page 949 bytes; the screen and the terminal speak UTF-8.

#include <cctype>
#include <string>
#include <string_view>

namespace tv {

// CP949 bytes to UTF-8. Bytes that are not CP949 become U+FFFD, one per bad byte.
std::string Cp949ToUtf8(std::string_view cp949);

// UTF-8 to CP949. Fails (and leaves *out unspecified) when the text holds a character
// CP949 cannot represent or is not valid UTF-8.
bool Utf8ToCp949(std::string_view utf8, std::string* out);

// ASCII letters in one case; other bytes (CP949 lead and trail bytes among them) kept.
inline std::string AsciiLower(std::string_view s) {
  std::string out;
  for (char c : s) out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  return out;
}
inline std::string AsciiUpper(std::string_view s) {
  std::string out;
  for (char c : s) out.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

}  // namespace tv
