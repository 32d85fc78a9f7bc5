// Hive files can be edited by hand: parsing any text must be safe, and what the
// formatter writes must parse back to the same content.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tv::RegHiveData hive;
  if (!tv::ParseHiveText(text, &hive, nullptr)) return 0;
  std::string written = tv::FormatHiveText(hive, tv::RegHive::CurrentUser);
  tv::RegHiveData again;
  if (!tv::ParseHiveText(written, &again, nullptr)) std::abort();
  if (tv::FormatHiveText(again, tv::RegHive::CurrentUser) != written) std::abort();
  return 0;
}
