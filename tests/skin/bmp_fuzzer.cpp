// libFuzzer target: the BMP reader and its conversion to pixels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "skin/dib_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tv::CDibData dib;
  if (dib.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size))) {
    const auto px = dib.ToArgb32();
    if (px.size() != size_t(dib.PaddedWidth()) * size_t(dib.Height())) __builtin_trap();
  }
  return 0;
}
