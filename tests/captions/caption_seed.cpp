// Writes a few caption files into the folder given as the last argument, as the
// fuzzer's starting corpus.
#include <string>

#include "captions/caption_file.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[argc - 1];
  tv::CaptionFileContent c;
  c.Header.MovieId = 0x00420001;
  c.Header.ScoreSlotCount = 3;
  c.Title = "Seed";
  c.Languages = {0, 1};
  c.Captions = {{-1, 1.0, 3.0, {"Hello.", "\xBE\xC8\xB3\xE7.\r\n"}}, {-1, 4.0, 6.0, {"", ""}}};
  c.RolePlays = {{0, "Ann", {0}}, {1, "Bob", {1, 0}}};
  c.RoleBase = {{0, "Ann"}, {1, "Bob"}};
  c.Scenes = {{0, 1, "Scene"}};
  c.PracticeSentences = {1};
  bool ok = tv::WriteCaptionFile(dir + "/ids.c42", c);
  c.Header.RoleMode = 1;
  c.RoleBase.clear();
  ok = ok && tv::WriteCaptionFile(dir + "/naming.c42", c);
  return ok ? 0 : 1;
}
