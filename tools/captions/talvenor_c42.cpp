// talvenor-c42: the caption file tool for content authors.
//   talvenor-c42 dump FILE...              loads each file in turn into one model (as the
//                                          player loads the parts of a film in one run)
//                                          and prints the model as one JSON line per file
//   talvenor-c42 build SOURCE.json -o FILE.c42   writes a caption file from that JSON
#include <cstdio>
#include <iostream>
#include <string>

#include "base/file_util.h"
#include "caption_json.h"

namespace {

constexpr size_t MAX_JSON_SIZE = size_t(256) << 20;

int Usage() {
  std::fputs(
      "usage: talvenor-c42 dump FILE...\n"
      "       talvenor-c42 build SOURCE.json -o FILE.c42\n",
      stderr);
  return 2;
}

int Dump(int argc, char** argv) {
  if (argc < 3) return Usage();
  tv::CCaptionData model;
  for (int i = 2; i < argc; ++i) {
    model.Load(argv[i]);
    std::string line = tv::CaptionModelToJson(argv[i], model)
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Build(int argc, char** argv) {
  if (argc != 5 || std::string(argv[3]) != "-o") return Usage();
  const std::string source = argv[2], target = argv[4];
  std::string text;
  if (!tv::ReadFileBytes(source, text, MAX_JSON_SIZE)) {
    std::fprintf(stderr, "talvenor-c42: cannot read %s\n", source.c_str());
    return 1;
  }
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    std::fprintf(stderr, "talvenor-c42: %s is not valid JSON\n", source.c_str());
    return 1;
  }
  tv::CaptionFileContent content;
  std::string error;
  if (!tv::CaptionContentFromJson(doc, &content, &error)) {
    std::fprintf(stderr, "talvenor-c42: %s: %s\n", source.c_str(), error.c_str());
    return 1;
  }
  if (!tv::WriteCaptionFile(target, content, &error)) {
    std::fprintf(stderr, "talvenor-c42: cannot write %s: %s\n", target.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "dump") return Dump(argc, argv);
  if (command == "build") return Build(argc, argv);
  return Usage();
}
