// Writes a few sound files into a fuzz corpus folder: user lists and score files as
// the player saves them (the score fuzzer's inputs begin with two bytes of N), and
// review records.
#include <fstream>
#include <string>

#include "users/review_record.h"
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
  } else if (kind == "review") {
    tv::CReviewRecord r;
    r.Record(tv::SCORE_MODE_PRON, 2, 20, false, 20000);
    r.Record(tv::SCORE_MODE_PRON, 5, 80, true, 20000);
    r.Record(tv::SCORE_MODE_DICT, 5, 100, true, 20001);
    r.Record(tv::SCORE_MODE_ROLE, 1, 40, false, 20001);
    // The first byte of an input is the fuzzer's own: odd mends the hash.
    write("three", std::string(1, '\0') + tv::FormatReviewFile(r));
    write("empty", std::string(1, '\0') + tv::FormatReviewFile(tv::CReviewRecord()));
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
