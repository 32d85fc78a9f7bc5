/*
 * Turns the slot array of learners' names into the bytes of the list file and back. Each record
 * carries its own slot number, so gaps between slots survive a save and a load.
 */
#include "users/user_list_file.h"

#include <algorithm>

#include "base/byte_io.h"

namespace tv {

bool ParseUserList(std::string_view bytes, UserNames& names) {
  ByteReader in(bytes);
  std::string magic;
  if (!in.ReadBytes(USER_LIST_MAGIC_SIZE, magic) ||
      magic != std::string_view(USER_LIST_MAGIC, USER_LIST_MAGIC_SIZE))
    return false;
  int32_t count = 0;
  if (!in.ReadI32(count)) return true;  // ends before the count: no records
  // A negative count stays negative, so the loop does not run; a count of 250 is cut to 100.
  int32_t records = std::min(count, int32_t(MAX_USERS));
  for (int32_t r = 0; r < records; ++r) {
    int32_t slot = 0;
    uint32_t length = 0;
    if (!in.ReadI32(slot) || !in.ReadU32(length)) break;
    // Checked before the name is read and the slot is used as an index.
    if (length > MAX_USER_NAME_BYTES || slot < 0 || slot >= MAX_USERS) break;
    std::string name;
    if (!in.ReadBytes(length, name)) break;
    // If a slot occurs twice, the later record wins.
    names[size_t(slot)] = std::move(name);
  }
  return true;
}

std::string FormatUserList(const UserNames& names) {
  int32_t count = int32_t(std::count_if(names.begin(), names.end(),
                                        [](const std::string& n) { return !n.empty(); }));
  ByteWriter out;
  out.PutBytes(std::string_view(USER_LIST_MAGIC, USER_LIST_MAGIC_SIZE));
  out.PutI32(count);
  for (int slot = 0; slot < MAX_USERS; ++slot) {
    const std::string& name = names[size_t(slot)];
    if (name.empty()) continue;
    out.PutI32(slot);
    out.PutU32(uint32_t(name.size()));
    out.PutBytes(name);
  }
  return out.Take();
}

}  // namespace tv
