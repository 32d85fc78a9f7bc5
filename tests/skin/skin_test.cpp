/*
 * Drives the skin loader and screen switcher end to end, using real widgets and skin folders
 * written to a temporary directory. A fixture joins three parts: a folder of small pictures and
 * button.ini files, a set of widgets found by id, and the skin object that reads the first and
 * places the second. Tests usually damage or rewrite files, load, select a screen, then check
 * geometry, visibility or the messages recorded by the owner window. Loading has to come before
 * selecting, and the selected code is stored outside the skin, which reads it through a pointer.
 * Posted messages become visible once Deliver has run the event queue.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "skin/button_ini.h"
#include "skin/level_meter.h"
#include "skin/screen_table.h"
#include "skin/skin.h"
#include "skin/skin_controls.h"
#include "screen_contract.h"
#include "skin_test_util.h"
#include "temp_dir.h"

namespace {

using skintest::Deliver;
using tv::SkinRect;

// Delivers a mouse move straight to the widget, with no button held, so hover handling runs before
// this returns. The real pointer is not moved.
void Move(QWidget* w, QPoint pos) {
  QMouseEvent e(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void Write(const std::string& path, const std::string& bytes) {
  // ofstream does not create folders, so the parent path is made first; the same helper can then
  // fill a new skin folder or overwrite one file in it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are on disk before a
  // test loads them. Binary mode keeps picture bytes unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
}

// One control per table entry, made as its kind, plus the placed windows; all
// children of one owner window.
class Dialog {
 public:
  Dialog() {
    m_owner = std::make_unique<skintest::RecordingWindow>();
    for (const tv::SkinScreenEntry& s : tv::SkinScreenTable()) {
      for (int id : s.placedWindows)
        if (!m_windows.count(id)) m_windows[id] = new QWidget(m_owner.get());
      for (const tv::SkinControlEntry& c : s.controls) {
        // All four kinds share this base class, which is what the skin's control lookup hands
        // back. Tests cast down again when they need button behaviour.
        tv::CSkinStatic* w = nullptr;
        switch (c.kind) {
          case tv::SkinKind::Button: w = new tv::CSkinButton(m_owner.get()); break;
          case tv::SkinKind::Slider: w = new tv::CSkinSlider(m_owner.get()); break;
          case tv::SkinKind::Text: w = new tv::CSkinText(m_owner.get()); break;
          case tv::SkinKind::Static: w = new tv::CLevelMeter(m_owner.get()); break;
        }
        m_controls[c.id] = w;
      }
    }
  }
  // Checks count first because operator[] on the map would insert a null entry for an unknown id.
  // The caller gets null instead.
  QWidget* Window(int id) { return m_windows.count(id) ? m_windows[id] : nullptr; }
  tv::CSkinStatic* Control(int id) { return m_controls.count(id) ? m_controls[id] : nullptr; }
  skintest::RecordingWindow* Owner() { return m_owner.get(); }

 private:
  // Owns the window, and through Qt's parent and child rule the widgets as well. The maps below
  // hold plain pointers that must not be deleted separately.
  std::unique_ptr<skintest::RecordingWindow> m_owner;
  std::map<int, QWidget*> m_windows;
  std::map<int, tv::CSkinStatic*> m_controls;
};

// A skin folder: every screen with small pictures and a button.ini whose rectangles
// are numbered so each is recognisable: control i of a screen at (i*10, i*5, i*10+8, i*5+4).
class SkinFolder {
 public:
  SkinFolder() {
    for (const tv::SkinScreenEntry& s : tv::SkinScreenTable()) WriteScreen(s.code, Rects(s.code), " ");
  }
  // Builds the list in file order: the window rectangle first, then one numbered rectangle for
  // each remaining entry. Entry 3, for example, is {30, 15, 38, 19}, 8 wide and 4 high. The code
  // must be in the screen table, since the lookup result is used without a null check.
  static std::vector<SkinRect> Rects(int code) {
    const tv::SkinScreenEntry* s = tv::FindSkinScreen(code);
    std::vector<SkinRect> r{{0, 0, 1024, 768}};
    for (size_t i = 1; i < s->RectCount(); ++i) r.push_back({int(i) * 10, int(i) * 5, int(i) * 10 + 8, int(i) * 5 + 4});
    return r;
  }
  // Rewrites the three pictures as well as button.ini, so it also restores a screen whose files a
  // test has removed. The separator follows each number, the last one included.
  void WriteScreen(int code, const std::vector<SkinRect>& rects, const char* separator) {
    const std::string folder = m_dir / tv::CSkin::GetScreenFolder(code);
    for (const char* name : {"main.bmp", "over.bmp", "down.bmp"}) Write(folder + "/" + name, skintest::SolidBmp(64, 48, 0x102030));
    std::string text;
    for (const SkinRect& r : rects)
      text += std::to_string(r.left) + separator + std::to_string(r.top) + separator + std::to_string(r.right) +
              separator + std::to_string(r.bottom) + separator;
    Write(folder + "/button.ini", text);
  }
  // Replaces the layout text alone and leaves the pictures in place, so a failed load can be put
  // down to the text.
  void WriteIni(int code, const std::string& text) {
    Write(m_dir / (tv::CSkin::GetScreenFolder(code) + "/button.ini"), text);
  }
  void Remove(int code, const char* name) {
    std::filesystem::remove(m_dir / (tv::CSkin::GetScreenFolder(code) + "/" + name));
  }
  const std::string& Path() const { return m_dir.Path(); }

 private:
  TempDir m_dir;
};

// GoogleTest builds a new fixture for each test, so damaged files and selected screens do not
// carry over from one test to the next.
class SkinFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    skintest::App();
    m_skin.SetOwner(m_dialog.Owner());
    m_skin.SetScreenSize(QSize(1024, 768));
    // The skin is given the address, not the value, so later writes to m_screenCode are what it
    // sees as the current screen.
    m_skin.SetScreenCodeSource(&m_screenCode);
  }
  bool LoadAll() {
    return m_skin.LoadScreens(
        m_folder.Path(), [&](int id) { return m_dialog.Window(id); }, [&](int id) { return m_dialog.Control(id); });
  }
  // SelectScreen, then store the code as the main window does.
  bool Select(int code) {
    // On failure the stored code stays as it was, so it still names the last screen that was
    // selected successfully.
    if (!m_skin.SelectScreen(code)) return false;
    m_screenCode = code;
    return true;
  }

  // Members are destroyed in reverse order, so the skin goes before the widgets it points to. Keep
  // m_dialog declared ahead of m_skin.
  Dialog m_dialog;
  SkinFolder m_folder;
  tv::CSkin m_skin;
  int m_screenCode = 0;
};

// The n-th rectangle of a button.ini goes to the n-th control of the contract (ids
// written out in screen_contract.h, not taken from the table the skin reads).
TEST_F(SkinFixture, LoadsEveryScreenAndBindsInLayoutOrder) {
  ASSERT_TRUE(LoadAll());
  for (const skintest::ContractScreen& e : skintest::ScreenContract()) {
    SCOPED_TRACE(e.folder);
    tv::SkinScreen* s = m_skin.GetScreen(e.code);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->main.IsLoaded());
    ASSERT_EQ(s->Controls.size(), e.controls.size());
    ASSERT_EQ(s->PlacedWindows.size(), e.placedWindows.size());
    if (e.code == tv::SCREEN_MOVIEFS) continue;  // fixed rectangles, below
    const std::vector<SkinRect> rects = SkinFolder::Rects(e.code);
    for (size_t i = 0; i < e.placedWindows.size(); ++i) {
      EXPECT_EQ(s->PlacedWindows[i].first, m_dialog.Window(e.placedWindows[i]));
      // Index 0 is the window's own rectangle, so placed windows start at 1.
      EXPECT_EQ(s->PlacedWindows[i].second, rects[1 + i]);
    }
    for (size_t i = 0; i < e.controls.size(); ++i) {
      tv::CSkinStatic* control = m_dialog.Control(e.controls[i].id);
      ASSERT_NE(control, nullptr) << e.controls[i].id;
      EXPECT_EQ(s->Controls[i], control) << e.controls[i].id;
      EXPECT_EQ(control->GetId(), e.controls[i].Bound());
      EXPECT_EQ(control->GetOwner(), m_dialog.Owner());
      // Controls follow the placed windows in the file. With two placed windows, control 0 would
      // take rects[3].
      EXPECT_EQ(control->GetRect(), rects[1 + e.placedWindows.size() + i]) << e.controls[i].id;
    }
  }
  EXPECT_EQ(m_skin.GetScreen(99), nullptr);
  EXPECT_EQ(tv::CSkin::GetScreenFolder(40), "pron");
  EXPECT_EQ(tv::CSkin::GetScreenFolder(41), "");
}

TEST_F(SkinFixture, AutomaticModeButtonsPostEachOthersCommand) {
  ASSERT_TRUE(LoadAll());
  ASSERT_TRUE(Select(tv::SCREEN_PRON));
  auto* on = static_cast<tv::CSkinButton*>(m_dialog.Control(1097));
  // The point lies inside the button's 8 by 4 face. The command is posted rather than sent, so
  // Deliver must run before the owner's record is read.
  QTest::mouseClick(on, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  Deliver();
  const auto commands = m_dialog.Owner()->Of(tv::WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  // Button 1097 reports 1069: the number in the message is the bound id, which can differ from the
  // id used to look the control up.
  EXPECT_EQ(commands[0].wParam, 1069u);
}

TEST_F(SkinFixture, ButtonIniSeparatorsAndLength) {
  const std::vector<SkinRect> rects = SkinFolder::Rects(tv::SCREEN_MOVIE);
  // 22 rectangles of four integers each: the window plus 21 placed windows and controls. The cases
  // below depend on this total.
  ASSERT_EQ(rects.size() * 4, 88u);
  std::vector<SkinRect> oneLine, perLine;
  m_folder.WriteScreen(tv::SCREEN_MOVIE, rects, " ");
  ASSERT_TRUE(LoadAll());
  for (tv::CSkinStatic* c : m_skin.GetScreen(20)->Controls) oneLine.push_back(c->GetRect());
  m_folder.WriteScreen(tv::SCREEN_MOVIE, rects, "\n");
  ASSERT_TRUE(LoadAll());
  for (tv::CSkinStatic* c : m_skin.GetScreen(20)->Controls) perLine.push_back(c->GetRect());
  EXPECT_EQ(oneLine, perLine);
  EXPECT_EQ(m_skin.GetScreen(20)->WindowRect, rects[0]);

  struct Case {
    const char* name;
    std::string ini;
  } bad[] = {
      {"87 integers", [&] {
         std::string s = tv::FormatButtonIni(rects);
         return s.substr(0, s.rfind(' '));
       }()},
      {"text", "0 0 1024 768 twenty"},
      {"empty", ""},
  };
  // A good load came before these cases, so the check on loaded also proves that a failed reload
  // clears the earlier success.
  for (const Case& c : bad) {
    m_folder.WriteIni(tv::SCREEN_MOVIE, c.ini);
    EXPECT_FALSE(LoadAll()) << c.name;
    EXPECT_FALSE(m_skin.GetScreen(20)->loaded) << c.name;
  }
  m_folder.Remove(tv::SCREEN_MOVIE, "button.ini");
  EXPECT_FALSE(LoadAll());
}

TEST_F(SkinFixture, WindowPlacement) {
  struct Case {
    SkinRect window;
    QSize screen;
    QRect placed;
  } cases[] = {
      {{100, 50, 900, 650}, {1024, 768}, {112, 84, 800, 600}},
      {{0, 0, 1024, 768}, {1024, 768}, {0, 0, 1024, 768}},
      {{30, 40, 1130, 740}, {1024, 768}, {30, 40, 1100, 700}},  // wider: its own place
      {{0, 0, 800, 900}, {1024, 768}, {112, 0, 800, 900}},      // taller: at the top
  };
  // A window that fits is centred: 800 x 600 on 1024 x 768 gives (1024 - 800) / 2 = 112 and (768 -
  // 600) / 2 = 84. The 1100-wide window keeps its left and top of 30 and 40, while the 900-high
  // one is centred across and starts at 0.
  for (const Case& c : cases) {
    std::vector<SkinRect> rects = SkinFolder::Rects(tv::SCREEN_MAIN);
    rects[0] = c.window;
    m_folder.WriteScreen(tv::SCREEN_MAIN, rects, " ");
    m_skin.SetScreenSize(c.screen);
    ASSERT_TRUE(LoadAll());
    // Selecting the current screen again does nothing, so the stored code is reset; otherwise the
    // second case onwards would keep the first case's geometry.
    m_screenCode = 0;
    ASSERT_TRUE(Select(tv::SCREEN_MAIN));
    EXPECT_EQ(m_dialog.Owner()->geometry(), c.placed);
  }
}

TEST_F(SkinFixture, FullScreenFilmHasFixedRectangles) {
  m_skin.SetScreenSize(QSize(1280, 1024));
  // These values would give plainly different places if they were used. The expected layout comes
  // from the screen size instead: a 60-pixel bar at the bottom and 1024 - 60 = 964 rows of film
  // above it.
  m_folder.WriteIni(tv::SCREEN_MOVIEFS, "1 2 3 4 5 6 7 8 9 10 11 12");
  ASSERT_TRUE(LoadAll());
  ASSERT_TRUE(Select(tv::SCREEN_MOVIEFS));
  EXPECT_EQ(m_skin.GetScreen(70)->WindowRect, (SkinRect{0, 0, 1280, 1024}));
  EXPECT_EQ(m_dialog.Owner()->geometry(), QRect(0, 0, 1280, 1024));
  EXPECT_EQ(m_dialog.Window(1000)->geometry(), QRect(0, 0, 1280, 964));
  EXPECT_EQ(m_dialog.Control(1102)->geometry(), QRect(0, 964, 1280, 60));
  // The file must still hold its twelve integers.
  m_folder.WriteIni(tv::SCREEN_MOVIEFS, "1 2 3 4 5 6 7 8 9 10 11");
  EXPECT_FALSE(LoadAll());
}

TEST_F(SkinFixture, SelectingScreens) {
  ASSERT_TRUE(LoadAll());
  // Qt reports a child as not visible while its window is hidden, so without this the visibility
  // checks could not tell shown controls from hidden ones.
  m_dialog.Owner()->show();
  // The first screen hides the controls of every other screen.
  ASSERT_TRUE(Select(tv::SCREEN_MAIN));
  for (const tv::SkinScreenEntry& e : tv::SkinScreenTable())
    for (const tv::SkinControlEntry& c : e.controls)
      EXPECT_EQ(m_dialog.Control(c.id)->isVisible(), e.code == tv::SCREEN_MAIN) << c.id;
  for (int id : {1000, 1008, 1090, 1049}) EXPECT_FALSE(m_dialog.Window(id)->isVisible()) << id;

  ASSERT_TRUE(Select(tv::SCREEN_MOVIE));
  EXPECT_FALSE(m_dialog.Control(1075)->isVisible());
  EXPECT_TRUE(m_dialog.Control(1030)->isVisible());
  EXPECT_TRUE(m_dialog.Window(1000)->isVisible());
  // Window 1000 takes the first rectangle after the window's, {10, 5, 18, 9}. Right and bottom are
  // exclusive, so the size is 18 - 10 = 8 by 9 - 5 = 4.
  EXPECT_EQ(m_dialog.Window(1000)->geometry(), QRect(10, 5, 8, 4));
  // The controls end up above the placed windows, later ones above earlier ones.
  const QObjectList& kids = m_dialog.Owner()->children();
  // Qt keeps siblings in stacking order in the children list, so a higher index means drawn on top
  // and first to receive the mouse.
  EXPECT_GT(kids.indexOf(m_dialog.Control(1082)), kids.indexOf(m_dialog.Control(1009)));
  EXPECT_GT(kids.indexOf(m_dialog.Control(1009)), kids.indexOf(m_dialog.Window(1000)));

  // Selecting it again changes nothing.
  m_dialog.Control(1030)->hide();
  // The hidden control and the moved window act as markers: a repeated layout would show the one
  // and move the other back.
  m_dialog.Owner()->move(5, 5);
  ASSERT_TRUE(Select(tv::SCREEN_MOVIE));
  EXPECT_FALSE(m_dialog.Control(1030)->isVisible());
  EXPECT_EQ(m_dialog.Owner()->pos(), QPoint(5, 5));

  // An unknown code fails with the old screen hidden.
  EXPECT_FALSE(m_skin.SelectScreen(33));
  EXPECT_FALSE(m_dialog.Control(1009)->isVisible());
  EXPECT_FALSE(m_dialog.Window(1000)->isVisible());
}

// Loading the skin reads no screen's pixels; a screen's pictures are read when they are
// drawn and let go when another screen is selected.
TEST_F(SkinFixture, PicturesAreReadWhenTheirScreenIsShown) {
  ASSERT_TRUE(LoadAll());
  // True if at least one of the screen's three pictures has its pixels in memory.
  auto decoded = [&](int code) {
    tv::SkinScreen* s = m_skin.GetScreen(code);
    return s->main.IsDecoded() || s->over.IsDecoded() || s->down.IsDecoded();
  };
  for (const tv::SkinScreenEntry& e : tv::SkinScreenTable()) EXPECT_FALSE(decoded(e.code)) << e.code;
  ASSERT_TRUE(Select(tv::SCREEN_MAIN));
  QImage canvas(64, 48, QImage::Format_RGB32);
  {
    // The inner block ends the painter before the canvas is read. Drawing is the step that causes
    // the decode; selecting the screen alone does not.
    QPainter p(&canvas);
    m_skin.GetCurrentScreen()->main.DrawAt(p, 0, 0);
  }
  // An RGB32 pixel comes back with its top byte set to 0xFF, so it is masked off before comparing
  // colours.
  EXPECT_EQ(canvas.pixel(5, 5) & 0xFFFFFFu, 0x102030u);
  EXPECT_TRUE(m_skin.GetScreen(tv::SCREEN_MAIN)->main.IsDecoded());
  ASSERT_TRUE(Select(tv::SCREEN_MOVIE));
  EXPECT_FALSE(decoded(tv::SCREEN_MAIN));
  for (const tv::SkinScreenEntry& e : tv::SkinScreenTable()) EXPECT_FALSE(decoded(e.code)) << e.code;
}

TEST_F(SkinFixture, ClearHoverTellsAllButOne) {
  ASSERT_TRUE(LoadAll());
  ASSERT_TRUE(Select(tv::SCREEN_MOVIE));
  auto* play = static_cast<tv::CSkinButton*>(m_dialog.Control(1005));
  auto* pause = static_cast<tv::CSkinButton*>(m_dialog.Control(1006));
  auto* mainButton = static_cast<tv::CSkinButton*>(m_dialog.Control(1001));
  Move(play, QPoint(1, 1));
  Move(pause, QPoint(1, 1));
  Move(mainButton, QPoint(1, 1));  // not on the current screen
  ASSERT_EQ(play->GetMouseState(), 1);
  // The button passed in is spared, and so is the one on the main screen, because clearing reaches
  // the current screen's controls. Passing null below spares none of the current ones.
  m_skin.ClearHover(pause);
  Deliver();
  EXPECT_EQ(play->GetMouseState(), 0);
  EXPECT_EQ(pause->GetMouseState(), 1);
  EXPECT_EQ(mainButton->GetMouseState(), 1);
  m_skin.ClearHover(nullptr);
  Deliver();
  EXPECT_EQ(pause->GetMouseState(), 0);
}

TEST_F(SkinFixture, MissingOverOrDownPicturesDoNotFailTheScreen) {
  m_folder.Remove(tv::SCREEN_MOVIE, "over.bmp");
  ASSERT_TRUE(LoadAll());
  EXPECT_FALSE(m_skin.GetScreen(20)->over.IsLoaded());
  EXPECT_TRUE(m_skin.GetScreen(20)->down.IsLoaded());
  EXPECT_TRUE(m_skin.FailedFile().empty());
}

// main.bmp is the screen itself: without it the window would be black with blind
// buttons. A picture larger than its screen needs is refused (from its header) so a
// forged skin cannot cost hundreds of megabytes.
TEST_F(SkinFixture, BadMainPictureFailsTheSkinAndIsNamed) {
  struct Case {
    const char* name;
    int screen;
    const char* file;
    std::string bytes;  // empty: the file is removed
    bool fails;
  };
  // 1100 is over the 1024 width of the screen while 700 is under its 768 height, so the width
  // alone causes the refusal.
  const std::string big = skintest::SolidBmp(1100, 700, 0x336699);
  // The cut picture keeps its header, which promises 1024 * 768 * 3 = 2359296 bytes of pixels, but
  // the file ends after 4000. The last case differs in its outcome: a refused down.bmp leaves the
  // skin usable.
  const Case cases[] = {
      {"main.bmp missing", tv::SCREEN_SCORE, "main.bmp", "", true},
      {"main.bmp cut short", tv::SCREEN_ROLE, "main.bmp", skintest::SolidBmp(1024, 768, 0x112233).substr(0, 4000), true},
      {"main.bmp not a picture", tv::SCREEN_MAIN, "main.bmp", "GIF89a", true},
      {"main.bmp wider than the screen needs", tv::SCREEN_DICT, "main.bmp", big, true},
      {"down.bmp wider than the screen needs", tv::SCREEN_PRON, "down.bmp", big, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps the damage to one file, so FailedFile has a single right
    // answer.
    SkinFolder folder;
    const std::string path = folder.Path() + "/" + tv::CSkin::GetScreenFolder(c.screen) + "/" + c.file;
    if (c.bytes.empty()) folder.Remove(c.screen, c.file);
    else Write(path, c.bytes);
    EXPECT_EQ(m_skin.LoadScreens(
                  folder.Path(), [&](int id) { return m_dialog.Window(id); }, [&](int id) { return m_dialog.Control(id); }),
              !c.fails);
    // The same skin object is loaded again in each case, so the passing case at the end also shows
    // that an earlier failure's path is cleared.
    EXPECT_EQ(m_skin.FailedFile(), c.fails ? path : "");
    if (!c.fails) {
      EXPECT_FALSE(m_skin.GetScreen(c.screen)->down.IsLoaded());
    }
  }
}

TEST_F(SkinFixture, ScorePicturesAreNeeded) {
  auto windows = [&](int id) { return m_dialog.Window(id); };
  auto controls = [&](int id) { return m_dialog.Control(id); };
  tv::CDib up, down;
  // The screens themselves are complete here, so the missing score pictures cause the failure.
  // They are then added one at a time to show that both are required.
  EXPECT_FALSE(m_skin.LoadSkin(m_folder.Path(), windows, controls, up, down));  // none yet
  Write(m_folder.Path() + "/pron/score_up.bmp", skintest::SolidBmp(24, 86, 0xFFFFFF));
  EXPECT_FALSE(m_skin.LoadSkin(m_folder.Path(), windows, controls, up, down));
  Write(m_folder.Path() + "/pron/score_down.bmp", skintest::SolidBmp(24, 86, 0xFF8800));
  EXPECT_TRUE(m_skin.LoadSkin(m_folder.Path(), windows, controls, up, down));
  EXPECT_EQ(down.GetSize(), QSize(24, 86));
  // Both score pictures now exist, so this failure comes from the layout: three integers do not
  // make even one rectangle.
  m_folder.WriteIni(tv::SCREEN_SCORE, "1 2 3");
  EXPECT_FALSE(m_skin.LoadSkin(m_folder.Path(), windows, controls, up, down));
}

TEST_F(SkinFixture, UnknownControlFailsTheSkin) {
  // The lookup returns null for one id that the table lists, and that single gap is enough to fail
  // the whole load.
  EXPECT_FALSE(m_skin.LoadScreens(
      m_folder.Path(), [&](int id) { return m_dialog.Window(id); },
      [&](int id) { return id == 1104 ? nullptr : m_dialog.Control(id); }));
  EXPECT_FALSE(m_skin.LoadScreen(12, m_folder.Path(), {}, {}));
}

}  // namespace

int main(int argc, char** argv) {
  // The fixture creates widgets in its constructor, ahead of SetUp, and Qt needs the application
  // object before the first widget. It therefore has to exist before the tests run.
  skintest::App();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
