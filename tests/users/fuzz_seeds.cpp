// Writes a few sound files into a fuzz corpus folder: user lists and score files as
// the player saves them (the score fuzzer's inputs begin with two bytes of N).
#include <fstream>
#include <string>

#include "users/score_file.h"
#include "users/user_list_file.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string kind = argv[1], dir = argv[argc - 1];
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  };
  if (kind == "userlist") {
    tv::UserNames names;
    names[0] = "Ara";
    names[5] = std::string(254, 'x');
    names[99] = "\xb1\xe8";
    write("three", tv::FormatUserList(names));
    write("empty", tv::FormatUserList(tv::UserNames()));
  } else {
    for (int n : {0, 3, 40}) {
      tv::ScoreRecord r;
      r.SlotCount = n;
      r.RoleDone.assign(size_t(n), 1);
      r.PronDone.assign(size_t(n), 0);
      r.DictDone.assign(size_t(n), 1);
      r.RoleAverage = 77;
      r.DictCount = -2;
      std::string prefix{char(n), char(0)};
      write("n" + std::to_string(n), prefix + tv::FormatScoreFile(r));
    }
  }
  return 0;
}
