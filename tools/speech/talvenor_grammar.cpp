// talvenor-grammar: builds a film part's speech grammar ("cap0n.grm") from its caption
// file, and shows what a grammar holds.
//   talvenor-grammar build CAPTIONFILE -o FILE.grm
//   talvenor-grammar show FILE.grm

#include "board/grammar.h"
#include "captions/caption_data.h"
#include "captions/caption_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: talvenor-grammar build CAPTIONFILE -o FILE.grm\n"
               "       talvenor-grammar show FILE.grm\n");
  return 2;
}

int Build(const std::string& captions, const std::string& out) {
  struct stat st {};
  if (stat(captions.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "talvenor-grammar: %s: cannot open the caption file\n", captions.c_str());
    return 1;
  }
  // The reader reports damaged files on standard error and ends the tool with code 1.
  tv::SetCaptionMessageHandler([](const std::string& text) {
    std::fprintf(stderr, "talvenor-grammar: %s\n", text.c_str());
  });
  tv::CCaptionData data;
  data.Load(captions);
  std::vector<std::string> sentences;
  for (int32_t i = 0; i < data.GetCaptionCount(); ++i)
    sentences.push_back(tv::board::NormalizeSentence(data.GetCaptionText(i, 0)));
  std::string error;
  if (!tv::board::SaveGrammarFile(out, sentences, &error)) {
    std::fprintf(stderr, "talvenor-grammar: %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  std::printf("%s: %zu sentences\n", out.c_str(), sentences.size());
  return 0;
}

int Show(const std::string& path) {
  std::vector<std::string> sentences;
  std::string error;
  if (!tv::board::LoadGrammarFile(path, &sentences, &error)) {
    std::fprintf(stderr, "talvenor-grammar: %s\n", error.c_str());
    return 1;
  }
  for (size_t i = 0; i < sentences.size(); ++i) std::printf("%zu\t%s\n", i, sentences[i].c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "build") == 0 && std::strcmp(argv[3], "-o") == 0)
    return Build(argv[2], argv[4]);
  if (argc == 3 && std::strcmp(argv[1], "show") == 0) return Show(argv[2]);
  return Usage();
}
