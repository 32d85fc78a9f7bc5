// "userlist.lst" is outside input: any bytes must parse without reading outside the
// buffer, and whatever was taken must be written and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "users/user_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tv::UserNames names;
  if (!tv::ParseUserList(bytes, names)) return 0;
  for (const std::string& name : names)
    if (name.size() > tv::MAX_USER_NAME_BYTES) std::abort();
  tv::UserNames again;
  if (!tv::ParseUserList(tv::FormatUserList(names), again) || again != names) std::abort();
  return 0;
}
