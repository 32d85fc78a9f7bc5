// libFuzzer target: the button.ini reader. The first byte picks how many rectangles
// are wanted, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "skin/button_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t count = data[0] % 32;
  std::vector<tv::SkinRect> rects;
  const bool ok = tv::ParseButtonIni(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), count, rects);
  if (ok != (rects.size() == count) && ok) __builtin_trap();
  for (const tv::SkinRect& r : rects) (void)(r.Width() + r.Height());
  return 0;
}
