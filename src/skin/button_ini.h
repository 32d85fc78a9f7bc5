#pragma once
// The layout file of a skin screen, "button.ini": decimal integers separated by white
// space, taken four at a time as rectangles (left, top, right, bottom). No names, no
// sections, no comments; anything after the rectangles a screen needs is not read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct SkinRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  // Width and height without overflow; absurd rectangles give absurd but defined values.
  int64_t Width() const { return int64_t(right) - left; }
  int64_t Height() const { return int64_t(bottom) - top; }
  bool operator==(const SkinRect&) const = default;
};

// Largest button.ini read: a real one is a few hundred bytes.
constexpr size_t MAX_BUTTON_INI_SIZE = size_t(1) << 20;

// Reads `count` rectangles from the text, as the C library's "%d" would: white space is
// skipped, an optional sign, then digits. Fails when the text runs out first, when
// something other than an integer stands where one is wanted (the reader would make no
// progress), or when a number does not fit 32 bits.
bool ParseButtonIni(std::string_view text, size_t count, std::vector<SkinRect>& out);

// The same from the file at path (missing, unreadable or oversized files fail).
bool ReadButtonIni(const std::string& path, size_t count, std::vector<SkinRect>& out);

// The text of a button.ini holding these rectangles, one rectangle per line.
std::string FormatButtonIni(const std::vector<SkinRect>& rects);

}  // namespace tv
