// Writes seed inputs for the skin fuzz targets: skin_fuzz_seeds bmp|ini FOLDER.
#include <fstream>
#include <string>
#include <vector>

#include "skin/bmp_writer.h"
#include "skin/button_ini.h"

namespace {
// The stream opens and closes within the statement, and a path that cannot be opened leaves no
// file and no error.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string kind = argv[1], dir = argv[2];
  if (kind == "bmp") {
    // Pixel counts must match the dimensions: 5 x 3 is 15 and 7 x 2 is 14.
    Put(dir + "/rgb24", tv::EncodeBmp24(5, 3, std::vector<uint32_t>(15, 0x336699)));
    Put(dir + "/pal8", tv::EncodeBmp8(7, 2, std::vector<uint8_t>(14, 1), {0x000000, 0xFFFFFF}));
    tv::BmpHeaderFields f;
    f.width = 3;
    f.height = 3;
    Put(dir + "/headers", tv::EncodeBmpHeaders(f, 54));
  } else {
    // 22 is one main rectangle, one placed window and twenty controls, as screen 20 has.
    Put(dir + "/screen20", std::string(1, char(22)) +
                               tv::FormatButtonIni(std::vector<tv::SkinRect>(22, tv::SkinRect{0, 0, 1024, 768})));
    // Eight numbers make two rectangles of four.
    Put(dir + "/signs", std::string(1, char(2)) + "-1 +2\t3\n4 2147483647 -2147483648 0 9");
  }
  return 0;
}
