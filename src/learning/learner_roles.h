#pragma once
// The characters the learner plays in role-play: up to ten pairs of role number and
// the name the learner gave them (CP949 bytes).

#include <array>
#include <string>

namespace tv {

struct LearnerRoles {
  static constexpr int MAX_ROLES = 10;
  int count = 0;
  std::array<int, MAX_ROLES> roles{};
  std::array<std::string, MAX_ROLES> names{};

  void Clear() { *this = LearnerRoles(); }
};

}  // namespace tv
