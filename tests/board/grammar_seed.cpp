// Writes seed grammars for the fuzzer into the folder given as the last argument.

#include "board/grammar.h"

#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string dir = argv[argc - 1];
  bool ok = tv::board::SaveGrammarFile(dir + "/two.grm", {"hello world", "don't go"}, nullptr) &&
            tv::board::SaveGrammarFile(dir + "/empty.grm", {}, nullptr) &&
            tv::board::SaveGrammarFile(dir + "/blank.grm", {"", "twenty one"}, nullptr);
  return ok ? 0 : 1;
}
