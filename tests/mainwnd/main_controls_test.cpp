// The main window's control table against the skin's screen table: every control the
// skin lays out or places exists in the window with a kind the skin can drive, and
// every control the window makes is laid out or placed by some screen of the skin.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "mainwnd/main_controls.h"
#include "skin/screen_table.h"

namespace tv {
namespace {

bool SkinDrives(SkinKind skin, MainControlKind window) {
  switch (skin) {
    case SkinKind::Button: return window == MainControlKind::Button;
    case SkinKind::Slider: return window == MainControlKind::Slider;
    case SkinKind::Text: return window == MainControlKind::Text;
    // A skin static with a picture of its own: the graphs and the level meters.
    case SkinKind::Static: return window == MainControlKind::Static || window == MainControlKind::LevelMeter;
  }
  return false;
}

// Ordinary widgets the skin only places.
bool IsPlacedWindow(MainControlKind window) {
  switch (window) {
    case MainControlKind::MediaPlayer:
    case MainControlKind::CaptionList:
    case MainControlKind::Combo:
    case MainControlKind::RichEdit:
    case MainControlKind::Edit: return true;
    default: return false;
  }
}

TEST(MainControls, AgreeWithTheSkinsScreenTable) {
  std::map<int, MainControlKind> window;
  for (const MainControlDef& c : MainControlTable())
    EXPECT_TRUE(window.emplace(c.id, c.kind).second) << "control " << c.id << " twice in the window's table";

  std::set<int> used;
  for (const SkinScreenEntry& screen : SkinScreenTable()) {
    SCOPED_TRACE(screen.code);
    for (const SkinControlEntry& c : screen.controls) {
      used.insert(c.id);
      auto it = window.find(c.id);
      ASSERT_NE(it, window.end()) << "skin control " << c.id << " has no control in the window";
      EXPECT_TRUE(SkinDrives(c.kind, it->second)) << "control " << c.id << " is of another kind in the window";
    }
    for (int id : screen.placedWindows) {
      used.insert(id);
      auto it = window.find(id);
      ASSERT_NE(it, window.end()) << "placed window " << id << " has no control in the window";
      EXPECT_TRUE(IsPlacedWindow(it->second)) << "placed window " << id << " is a skin control in the window";
    }
  }
  for (const auto& [id, kind] : window) EXPECT_TRUE(used.count(id)) << "control " << id << " is on no screen of the skin";
}

}  // namespace
}  // namespace tv
