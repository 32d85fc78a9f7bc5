// Start-up cost of the skin: decoding one full-window picture, and loading every
// screen of the generated default skin (24 pictures and 8 layouts) into controls.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "skin/dib.h"
#include "skin/dib_data.h"
#include "skin/level_meter.h"
#include "skin/screen_table.h"
#include "skin/skin.h"
#include "skin/skin_controls.h"

namespace {

// Without TALVENOR_BUILD_DIR the skin is looked for below the working folder.
std::string SkinDir() {
  const char* d = std::getenv("TALVENOR_BUILD_DIR");
  return std::string(d ? d : ".") + "/skin/ani";
}

void BM_DecodeWindowPicture(benchmark::State& state) {
  const std::string path = SkinDir() + "/movie/main.bmp";
  for (auto _ : state) {
    // A new picture each time round, so each iteration reads and decodes the file again.
    tv::CDib dib;
    if (!dib.Load(path)) {
      // Google Benchmark needs the loop left after SkipWithError, hence the return.
      state.SkipWithError("no generated skin; set TALVENOR_BUILD_DIR");
      return;
    }
    benchmark::DoNotOptimize(dib.GetSize());
  }
}
BENCHMARK(BM_DecodeWindowPicture)->Unit(benchmark::kMillisecond);

// The windows and controls are made once, before the timed loop, so only the loading is measured.
// They are children of owner, which deletes them; the maps just find them by id.
void BM_LoadWholeSkin(benchmark::State& state) {
  QWidget owner;
  std::map<int, QWidget*> windows;
  std::map<int, tv::CSkinStatic*> controls;
  for (const tv::SkinScreenEntry& s : tv::SkinScreenTable()) {
    for (int id : s.placedWindows)
      if (!windows.count(id)) windows[id] = new QWidget(&owner);
    // A button stands in for each kind of control, as the loader only asks for a CSkinStatic
    // pointer.
    for (const tv::SkinControlEntry& c : s.controls) controls[c.id] = new tv::CSkinButton(&owner);
  }
  for (auto _ : state) {
    tv::CSkin skin;
    tv::CDib up, down;
    skin.SetOwner(&owner);
    if (!skin.LoadSkin(
            SkinDir(), [&](int id) { return windows[id]; }, [&](int id) { return controls[id]; }, up, down)) {
      state.SkipWithError("no generated skin; set TALVENOR_BUILD_DIR");
      return;
    }
  }
}
BENCHMARK(BM_LoadWholeSkin)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when QApplication is built, so this comes first; the widgets in turn
  // need the application, hence a main of its own.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
