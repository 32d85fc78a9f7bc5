// The main window's control table against the skin's screen table: every control the
// skin lays out or places exists in the window with a kind the skin can drive, and
// every control the window makes is laid out or placed by some screen of the skin.
// The window's screen table against the skin's: one screen per skin screen, and what
// each shows of the film and of the engine's listening is on that skin screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "main_dlg_fixture.h"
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

using ScreenTableTest = test::MainDlgFixture;

TEST_F(ScreenTableTest, EverySkinScreenHasItsScreenAndShowsItsOwnControls) {
  ASSERT_TRUE(Start());
  std::map<int, MainControlKind> window;
  for (const MainControlDef& c : MainControlTable()) window.emplace(c.id, c.kind);
  int screens = 0;
  m_dlg->ForEachScreen([&](CScreen&) { ++screens; });
  EXPECT_EQ(screens, int(SkinScreenTable().size()));
  for (const SkinScreenEntry& skin : SkinScreenTable()) {
    SCOPED_TRACE(skin.code);
    CScreen* screen = m_dlg->ScreenOf(skin.code);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->ScreenCode(), skin.code);
    const ScreenView& v = screen->View();
    struct Shown {
      int id;
      MainControlKind kind;
    };
    const Shown shown[] = {{v.captionText, MainControlKind::Text}, {v.seek[0], MainControlKind::Slider},
                           {v.play, MainControlKind::Button},      {v.pause, MainControlKind::Button},
                           {v.indicator, MainControlKind::Text},   {v.meter, MainControlKind::LevelMeter}};
    for (const Shown& c : shown) {
      if (!c.id) continue;
      const bool onScreen = std::any_of(skin.controls.begin(), skin.controls.end(),
                                        [&](const SkinControlEntry& e) { return e.id == c.id; });
      EXPECT_TRUE(onScreen) << "control " << c.id << " is not on the screen that shows it";
      EXPECT_EQ(window[c.id], c.kind) << "control " << c.id;
    }
    // The toggles and a second time slider may be another film screen's twins.
    for (int id : {v.englishToggle, v.koreanToggle}) {
      if (id) {
        EXPECT_EQ(window[id], MainControlKind::Button) << "toggle " << id;
      }
    }
    if (v.seek[1]) {
      EXPECT_EQ(window[v.seek[1]], MainControlKind::Slider) << "slider " << v.seek[1];
    }
  }
}

}  // namespace
}  // namespace tv
