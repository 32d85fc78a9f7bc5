#pragma once
// Shared by the print tests: the application object, a plain print.bmp in a private
// ani skin folder, and a small film made by the caption writer.

#include <stdlib.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "captions/caption_data.h"
#include "captions/caption_file.h"
#include "skin/bmp_writer.h"
#include "temp_dir.h"

namespace tv_test {

// Qt's file dialog keeps the folder it last showed in its settings file: the tests keep
// theirs in a folder of their own, so no run starts where another left off.
inline QApplication& PrintTestApp() {
  static TempDir settings;
  static const bool privateSettings = ::setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1) == 0;
  (void)privateSettings;
  static int argc = 1;
  static char name[] = "print_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

constexpr int PRINT_PICTURE_WIDTH = 488;
constexpr int PRINT_PICTURE_HEIGHT = 300;

inline void WritePrintPicture(const std::string& skin) {
  std::vector<uint32_t> pixels(size_t(PRINT_PICTURE_WIDTH) * PRINT_PICTURE_HEIGHT, 0x405060);
  std::filesystem::create_directories(skin + "/other");
  std::ofstream(skin + "/other/print.bmp", std::ios::binary)
      << tv::EncodeBmp24(PRINT_PICTURE_WIDTH, PRINT_PICTURE_HEIGHT, pixels);
}

inline std::string Cp949(const char* utf8) {
  std::string out;
  tv::Utf8ToCp949(utf8, &out);
  return out;
}

// count captions "Line k <b> & c" / "대사 k", spoken in turn by "Ann" and "B&B".
inline tv::CCaptionData MakeFilm(int count, const std::string& title = "Tom & <Jerry>") {
  tv::CaptionFileContent c;
  c.Title = title;
  c.RoleBase.push_back({1, "Ann"});
  c.RoleBase.push_back({2, "B&B"});
  c.RolePlays.push_back({0, "", {}});
  c.RolePlays.push_back({1, "", {}});
  for (int k = 1; k <= count; ++k) {
    c.Captions.push_back({-1, k * 2.0, k * 2.0 + 1.5,
                          {"Line " + std::to_string(k) + " <b> & c", Cp949("대사 ") + std::to_string(k)}});
    c.RolePlays[size_t((k - 1) % 2)].Captions.push_back(k - 1);
  }
  const std::string bytes = tv::BuildCaptionFile(c);
  tv::MemoryByteSource source(bytes);
  tv::CCaptionData data;
  data.LoadFromSource(source);
  return data;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tv_test
