#pragma once
// "userlist.lst": the names of the learners by slot (layout in docs/users.md).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

constexpr int MAX_USERS = 100;
constexpr size_t MAX_USER_NAME_BYTES = 254;  // the longest name the reader takes back
constexpr char USER_LIST_MAGIC[] = "QV_USER_LIST_100";
constexpr size_t USER_LIST_MAGIC_SIZE = sizeof USER_LIST_MAGIC - 1;
// Nothing beyond 100 records of the longest names is ever read.
constexpr size_t USER_LIST_MAX_READ =
    USER_LIST_MAGIC_SIZE + 4 + size_t(MAX_USERS) * (8 + MAX_USER_NAME_BYTES);

using UserNames = std::array<std::string, MAX_USERS>;

// Stores the records of the file into their slots (other slots are left as they are).
// False only for a foreign magic; a short file, a name longer than 254 bytes or a slot
// outside 0..99 ends the records early.
bool ParseUserList(std::string_view bytes, UserNames& names);

// Magic, count, then every non-empty slot in ascending order.
std::string FormatUserList(const UserNames& names);

}  // namespace tv
