// The default skin "ani" as the build draws it: every screen loads into the player's
// controls, every button has three looks, the layout is sane, and the secondary
// dialogs' buttons sit at their hit rectangles. Each screen is also rendered the way
// the main window shows it and saved under <build>/test-artefacts/skin/ for review.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTextEdit>

#include <cstdlib>
#include <map>
#include <memory>

#include "skin/level_meter.h"
#include "skin/screen_table.h"
#include "skin/skin.h"
#include "skin/skin_controls.h"
#include "skin_test_util.h"

namespace {

// Without TALVENOR_BUILD_DIR the paths are relative to the working directory, so the skin is
// looked for in ./skin/ani and the pictures go to ./test-artefacts/skin.
std::string BuildDir() {
  const char* d = std::getenv("TALVENOR_BUILD_DIR");
  return d ? d : ".";
}
std::string SkinDir() { return BuildDir() + "/skin/ani"; }

// The main window as far as painting goes: the current screen's main picture.
class Window : public skintest::RecordingWindow {
 public:
  // Not owned. It stays null until SetUp assigns it, so paintEvent has to cope with a window that
  // has no skin yet.
  tv::CSkin* skin = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Paints just the background picture; the placed windows and skin controls are child widgets
    // and paint themselves on top. With no skin or no current screen nothing is drawn.
    if (tv::SkinScreen* s = skin ? skin->GetCurrentScreen() : nullptr) s->main.DrawAt(p, 0, 0);
  }
};

class AniSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    skintest::App();
    m_window = std::make_unique<Window>();
    m_window->skin = &m_skin;
    m_skin.SetOwner(m_window.get());
    m_skin.SetScreenSize(QSize(1024, 768));
    // The skin receives the address of m_code, not its value, so a test can change the current
    // code later just by assigning to the member.
    m_skin.SetScreenCodeSource(&m_code);
    for (const tv::SkinScreenEntry& s : tv::SkinScreenTable()) {
      for (int id : s.placedWindows) {
        // Several screens place the same window, as 1000 shows. One widget per id is shared
        // between them; without this check a later screen would replace the map entry and leave
        // the earlier widget behind as a stray child.
        if (m_windows.count(id)) continue;
        QWidget* w = nullptr;
        if (id == 1000) {
          w = new QWidget(m_window.get());
          w->setAutoFillBackground(true);
          QPalette pal;
          pal.setColor(QPalette::Window, Qt::black);
          w->setPalette(pal);
        } else if (id == 1008) {
          auto* list = new QListWidget(m_window.get());
          list->addItems({"001  Hello there!", "002  Where are we going?", "003  Let's find out."});
          w = list;
        } else if (id == 1037 || id == 1039) {
          auto* edit = new QTextEdit(m_window.get());
          edit->setPlainText(id == 1037 ? "Where ____ we going?" : "");
          w = edit;
        } else if (id == 1049) {
          w = new QLineEdit(m_window.get());
        } else {
          auto* combo = new QComboBox(m_window.get());
          combo->addItem("전체");
          w = combo;
        }
        m_windows[id] = w;
      }
      for (const tv::SkinControlEntry& c : s.controls) {
        tv::CSkinStatic* w = nullptr;
        // The meters are tested by id before the kind is looked at. The table lists them as plain
        // statics, so otherwise they would become CSkinStatic and the cast to CLevelMeter in
        // FillSamples would be invalid.
        if (c.id == 1086 || c.id == 1094) w = new tv::CLevelMeter(m_window.get());
        else if (c.kind == tv::SkinKind::Button) w = new tv::CSkinButton(m_window.get());
        else if (c.kind == tv::SkinKind::Slider) w = new tv::CSkinSlider(m_window.get());
        else if (c.kind == tv::SkinKind::Text) w = new tv::CSkinText(m_window.get());
        else w = new tv::CSkinStatic(m_window.get());
        m_controls[c.id] = w;
      }
    }
    // The result is stored rather than asserted here, so each test decides whether it needs the
    // screens. Both lookups test count() before indexing, because operator[] on a map would insert
    // a null entry for an unknown id.
    m_loaded = m_skin.LoadScreens(
        SkinDir(), [&](int id) { return m_windows.count(id) ? m_windows[id] : nullptr; },
        [&](int id) { return m_controls.count(id) ? m_controls[id] : nullptr; });
  }

  // Sample content so the screenshots show the screens as a learner sees them.
  void FillSamples() {
    // The cast is unchecked: an id passed here must be one that SetUp created as CSkinText, which
    // means kind Text in the screen table.
    auto text = [&](int id, const QString& s, int originY, int height, int weight, tv::COLORREF color) {
      auto* t = static_cast<tv::CSkinText*>(m_controls[id]);
      t->SetTextOrigin(0, originY);
      tv::LogFont lf;
      lf.lfHeight = height;
      lf.lfWeight = weight;
      t->SetFont(lf);
      t->SetTextColor(color);
      t->SetFormat(tv::DT_CENTER);
      t->SetText(s);
    };
    for (int id : {1075, 1077, 1137, 1083, 1092, 1098, 1109}) text(id, "The Little Lighthouse", 3, -12, 700, 0);
    for (int id : {1084, 1093, 1099, 1110}) text(id, "김하늘", 3, 13, 700, 0);
    text(1019, "Where are we going?\r\n우리 어디 가는 거야?", 30, 18, 400, 0xFFFFFF);
    text(1085, "Where are we going?\r\n우리 어디 가는 거야?", 10, 18, 400, 0xFFFFFF);
    text(1102, "Where are we going?  우리 어디 가는 거야?", 10, -15, 400, 0xFFFFFF);
    text(1136, "Where are we going?  우리 어디 가는 거야?", 10, -15, 400, 0xFFFFFF);
    text(1047, "Where are we going?", 0, 13, 700, 0);
    text(1128, "우리 어디 가는 거야?", 5, 13, 700, 0);
    text(1044, "Good!", 13, -35, 700, 0xFFFFFF);
    text(1040, "우리 어디 가는 거야?", 5, 13, 700, 0);
    // Has to follow the text() call for 1040, since the helper sets DT_CENTER every time and would
    // undo the left alignment.
    static_cast<tv::CSkinText*>(m_controls[1040])->SetFormat(tv::DT_LEFT);
    text(1051, "80", 20, -35, 700, 0);
    text(1052, "72", 20, -35, 700, 0);
    for (int id : {1111, 1114, 1117}) text(id, "76", 20, -25, 700, 0);
    for (int id : {1113, 1116, 1119}) text(id, "45%", 10, 13, 700, 0);
    // The three score sliders stand at 76 to agree with the "76" written in their text fields
    // above; the others stand at 35 of 100. The "12 : 34" label goes to three of the sliders and
    // the rest get an empty one.
    for (int id : {1030, 1150, 1043, 1068, 1050, 1054, 1149, 1062, 1067, 1073, 1112, 1115, 1118}) {
      auto* s = static_cast<tv::CSkinSlider*>(m_controls[id]);
      s->SetRange(0, 100);
      s->SetPos(id == 1112 || id == 1115 || id == 1118 ? 76 : 35);
      s->SetTextRect(5, 3);
      s->SetText(id == 1030 || id == 1150 || id == 1043 ? "12 : 34" : "");
    }
    static_cast<tv::CSkinButton*>(m_controls[1080])->SetDisplayState(2);
    static_cast<tv::CSkinButton*>(m_controls[1026])->SetDisplayState(2);
    static_cast<tv::CSkinButton*>(m_controls[1125])->SetDisplayState(2);
    static_cast<tv::CSkinButton*>(m_controls[1069])->SetDisplayState(2);
    static_cast<tv::CLevelMeter*>(m_controls[1086])->SetState(2);
    static_cast<tv::CLevelMeter*>(m_controls[1086])->SetLevel(-2700);
  }

  // Members are destroyed in reverse order, so m_window and its child widgets go before m_skin and
  // m_code. The window's skin pointer therefore stays valid for as long as the window exists.
  tv::CSkin m_skin;
  int m_code = 0;
  bool m_loaded = false;
  std::unique_ptr<Window> m_window;
  // Both maps hold plain pointers to children of m_window. Qt deletes them with their parent, so
  // nothing here may delete them.
  std::map<int, QWidget*> m_windows;
  std::map<int, tv::CSkinStatic*> m_controls;
};

// Built from a corner and a size because QRect::right() is left + width - 1. A rectangle at left
// 10 with width 5 covers columns 10 to 14, so a neighbour starting at 15 does not count as
// overlapping.
QRect ToQRect(const tv::SkinRect& r) { return QRect(r.left, r.top, int(r.Width()), int(r.Height())); }

// Sums the absolute red, green and blue changes of every pixel in r and divides by the pixel
// count, giving 0 to 765. A change of 10 in all three channels counts as 30. The loops include
// right() and bottom(), which are the last column and row. r must lie inside both images; an empty
// r gives 0 / 0, a NaN that fails the EXPECT_GT checks.
double MeanDifference(const QImage& a, const QImage& b, const QRect& r) {
  double sum = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / double(r.width() * r.height());
}

TEST_F(AniSkin, EveryScreenLoadsAndIsLaidOutSanely) {
  ASSERT_TRUE(m_loaded) << "skin not found or incomplete in " << SkinDir();
  for (const tv::SkinScreenEntry& e : tv::SkinScreenTable()) {
    tv::SkinScreen* s = m_skin.GetScreen(e.code);
    ASSERT_TRUE(s->main.IsLoaded() && s->over.IsLoaded() && s->down.IsLoaded()) << e.folder;
    EXPECT_EQ(s->main.GetSize(), QSize(1024, 768)) << e.folder;
    const QRect window(QPoint(0, 0), s->main.GetSize());
    // Placed windows come first and the controls after them, which is how to read the index in a
    // failure: on "movie", with one placed window, #0 is window 1000 and #1 is the first control.
    std::vector<QRect> rects;
    for (auto& [w, r] : s->PlacedWindows) rects.push_back(ToQRect(r));
    for (tv::CSkinStatic* c : s->Controls) rects.push_back(ToQRect(c->GetRect()));
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_TRUE(window.contains(rects[i])) << e.folder << " #" << i;
      EXPECT_GT(rects[i].width(), 0) << e.folder << " #" << i;
      // Starting at i + 1 compares each pair once and never a rectangle with itself.
      for (size_t j = i + 1; j < rects.size(); ++j)
        EXPECT_FALSE(rects[i].intersects(rects[j])) << e.folder << " #" << i << " overlaps #" << j;
    }
  }
}

TEST_F(AniSkin, EveryButtonHasThreeLooks) {
  ASSERT_TRUE(m_loaded);
  for (const tv::SkinScreenEntry& e : tv::SkinScreenTable()) {
    tv::SkinScreen* s = m_skin.GetScreen(e.code);
    const QImage main = s->main.Image(), over = s->over.Image(), down = s->down.Image();
    for (size_t i = 0; i < e.controls.size(); ++i) {
      // Relies on the screen's Controls being in the same order as the table's controls, so that
      // index i means the same control in both.
      const QRect r = ToQRect(s->Controls[i]->GetRect());
      if (e.controls[i].kind == tv::SkinKind::Button) {
        // The limits are sums over three channels: 8 is under 3 levels per channel and 20 under 7.
        // The pressed look must differ from the normal one more strongly than the hover look does.
        EXPECT_GT(MeanDifference(main, over, r), 8.0) << e.folder << " " << e.controls[i].id;
        EXPECT_GT(MeanDifference(main, down, r), 20.0) << e.folder << " " << e.controls[i].id;
        EXPECT_GT(MeanDifference(over, down, r), 8.0) << e.folder << " " << e.controls[i].id;
      } else if (e.controls[i].kind == tv::SkinKind::Slider) {
        // Sliders are compared between the main and down pictures alone, so a slider whose over
        // picture equals its main one still passes.
        EXPECT_GT(MeanDifference(main, down, r), 20.0) << e.folder << " " << e.controls[i].id;
      }
    }
  }
  // The level meters: lit (over) and unlit (down) bars differ.
  for (int code : {tv::SCREEN_ROLE, tv::SCREEN_PRON}) {
    tv::SkinScreen* s = m_skin.GetScreen(code);
    const QRect r = ToQRect(m_controls[code == tv::SCREEN_ROLE ? 1086 : 1094]->GetRect());
    EXPECT_GT(MeanDifference(s->over.Image(), s->down.Image(), r), 20.0);
  }
}

TEST_F(AniSkin, ScoreBarsAreTallEnoughForTheWordGraph) {
  tv::CDib up, down;
  ASSERT_TRUE(up.Load(SkinDir() + "/pron/score_up.bmp"));
  ASSERT_TRUE(down.Load(SkinDir() + "/pron/score_down.bmp"));
  EXPECT_GE(up.GetSize().height(), 83);  // the fullest bar: 5 * 16 + 3 rows
  EXPECT_EQ(up.GetSize(), down.GetSize());
  ASSERT_TRUE(m_loaded);
  const tv::SkinRect graph = m_controls[1048]->GetRect();
  // With bars at the 83-row minimum the graph has to be at least 107 rows high. The next check
  // divides its width into ten slots, each of which must hold a whole bar.
  EXPECT_GE(graph.Height(), up.GetSize().height() + 24);  // bars plus the label gap
  EXPECT_GE(graph.Width() / 10, up.GetSize().width());
}

// The dialogs' buttons are drawn where the dialogs test for clicks.
TEST_F(AniSkin, DialogButtonsSitAtTheirHitRectangles) {
  struct Case {
    const char* picture;
    // QRect built from two points includes both corners, so 203 to 286 is 84 columns wide.
    // Dialogs() below lists the same rectangles with right and bottom one larger.
    std::vector<QRect> hits;  // left, top, right, bottom as the dialogs give them
  } cases[] = {
      {"login", {QRect(QPoint(203, 222), QPoint(286, 242)), QRect(QPoint(317, 222), QPoint(400, 242)),
                 QRect(QPoint(226, 261), QPoint(283, 293)), QRect(QPoint(333, 261), QPoint(390, 293))}},
      {"config", {QRect(QPoint(199, 275), QPoint(390, 297)), QRect(QPoint(137, 321), QPoint(192, 354)),
                  QRect(QPoint(245, 321), QPoint(299, 354))}},
      {"print", {QRect(QPoint(277, 252), QPoint(334, 285)), QRect(QPoint(163, 252), QPoint(225, 285)),
                 QRect(QPoint(384, 252), QPoint(441, 285))}},
      {"roleplay", {QRect(QPoint(91, 280), QPoint(147, 313)), QRect(QPoint(199, 280), QPoint(255, 313))}},
  };
  for (const Case& c : cases) {
    tv::CDib dib;
    ASSERT_TRUE(dib.Load(SkinDir() + "/other/" + c.picture + ".bmp")) << c.picture;
    const QImage img = dib.Image();
    const QRect all(QPoint(0, 0), dib.GetSize());
    for (const QRect& hit : c.hits) {
      ASSERT_TRUE(all.contains(hit)) << c.picture;
      // Inside, at the middle of the left edge, is the button; a few pixels left of
      // it the dialog background.
      const QRgb inside = img.pixel(hit.left() + 3, hit.center().y());
      // For the first login button the samples are at columns 206 and 197 of row 232. The
      // contains() check covers the hit rectangle but not this point, so a new case needs a left
      // edge of at least 6.
      const QRgb outside = img.pixel(hit.left() - 6, hit.center().y());
      const int diff = std::abs(qRed(inside) - qRed(outside)) + std::abs(qGreen(inside) - qGreen(outside)) +
                       std::abs(qBlue(inside) - qBlue(outside));
      EXPECT_GT(diff, 30) << c.picture << " at " << hit.left() << "," << hit.top();
    }
  }
  // The print dialog's own push buttons (from y 301) lie outside its picture.
  tv::CDib print;
  ASSERT_TRUE(print.Load(SkinDir() + "/other/print.bmp"));
  // A height of 301 means rows 0 to 300, so a control starting at y 301 is just below the picture.
  EXPECT_LE(print.GetSize().height(), 301);
}

// The dialogs' own controls, placed in dialog units (base units 7 x 12), fall inside
// their picture and clear of its buttons; the print dialog's push buttons fall outside.
struct DialogControl {
  // Position and size in dialog units; Du() turns them into pixels.
  int x, y, w, h;
  const char* kind;  // list, edit, check, static, spin, hidden
};
// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height. Multiplying first keeps the fraction until the integer division drops it: the login edit
// {125, 126, 96, 12} becomes x 218, y 189, 168 wide and 18 high, ending at row 206, above the
// buttons that start at 222.
QRect Du(const DialogControl& c) { return QRect(c.x * 7 / 4, c.y * 12 / 8, c.w * 7 / 4, c.h * 12 / 8); }

struct DialogCase {
  const char* picture;
  // In picture pixels, unlike controls, which are in dialog units.
  std::vector<QRect> hits;
  std::vector<DialogControl> controls;
};

std::vector<DialogCase> Dialogs() {
  // Takes right and bottom as exclusive edges and subtracts one for QRect's inclusive corner, so
  // R(203, 222, 287, 243) covers columns 203 to 286.
  auto R = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };
  return {
      {"login",
       {R(203, 222, 287, 243), R(317, 222, 401, 243), R(226, 261, 284, 294), R(333, 261, 391, 294)},
       {{8, 28, 97, 134, "list"}, {125, 126, 96, 12, "edit"}}},
      {"config",
       {R(199, 275, 391, 298), R(137, 321, 193, 355), R(245, 321, 300, 355)},
       {{68, 38, 8, 8, "check"}, {68, 62, 8, 8, "check"}, {68, 86, 8, 8, "check"}, {57, 158, 114, 13, "static"}}},
      {"print",
       {R(277, 252, 335, 286), R(163, 252, 226, 286), R(384, 252, 442, 286)},
       {{169, 36, 8, 8, "check"}, {50, 36, 8, 8, "check"}, {46, 121, 8, 8, "check"}, {165, 121, 8, 8, "check"},
        {168, 138, 25, 12, "edit"}, {193, 137, 10, 14, "spin"}, {217, 138, 25, 12, "edit"}, {242, 137, 10, 14, "spin"},
        {6, 201, 50, 14, "hidden"}, {62, 201, 50, 14, "hidden"}, {122, 201, 50, 14, "hidden"}}},
      {"roleplay", {R(91, 280, 148, 314), R(199, 280, 256, 314)}, {{8, 23, 142, 154, "list"}}},
  };
}

TEST_F(AniSkin, DialogControlsFitAroundTheButtons) {
  const QString out = QString::fromStdString(BuildDir() + "/test-artefacts/skin");
  ASSERT_TRUE(QDir().mkpath(out));
  for (const DialogCase& d : Dialogs()) {
    tv::CDib dib;
    ASSERT_TRUE(dib.Load(SkinDir() + "/other/" + d.picture + ".bmp")) << d.picture;
    const QRect all(QPoint(0, 0), dib.GetSize());
    // A deep copy, so the controls are painted into a buffer of its own and not into pixels shared
    // with the picture.
    QImage shot = dib.Image().copy();
    // Parent of this dialog's sample controls, which are deleted with it at the end of the loop
    // pass. It is never shown itself, so showing the children opens no window on the screen.
    QWidget host;
    host.setFixedSize(all.size());
    for (const DialogControl& c : d.controls) {
      const QRect r = Du(c);
      // Converted to std::string because comparing two const char* would compare addresses rather
      // than text.
      if (std::string(c.kind) == "hidden") {
        // The top edge is enough, since a control starting at or below the picture's height lies
        // wholly outside it. The print buttons at 201 units start at 201 * 12 / 8 = 301. They are
        // skipped afterwards because there is no picture area to draw them in.
        EXPECT_GE(r.top(), all.height()) << d.picture << ": push button at " << r.top() << " shows";
        continue;
      }
      EXPECT_TRUE(all.contains(r)) << d.picture << " " << c.kind << " at " << c.x << "," << c.y;
      for (const QRect& hit : d.hits)
        EXPECT_FALSE(r.intersects(hit)) << d.picture << " " << c.kind << " at " << c.x << "," << c.y;
      QWidget* w = nullptr;
      const std::string kind = c.kind;
      if (kind == "list") {
        auto* list = new QListWidget(&host);
        list->addItems({"Anna", "Ben", "김하늘"});
        w = list;
      } else if (kind == "edit") {
        w = new QLineEdit(QStringLiteral("1"), &host);
      } else if (kind == "check") {
        w = new QCheckBox(&host);
      } else if (kind == "spin") {
        w = new QSpinBox(&host);
      } else {
        auto* label = new QLabel(QStringLiteral("Null Output"), &host);
        label->setAlignment(Qt::AlignCenter);
        w = label;
      }
      w->setGeometry(r);
      w->show();
      // The offset puts the control at its place in the picture; the default would draw every
      // control in the top left corner.
      w->render(&shot, r.topLeft());
    }
    EXPECT_TRUE(shot.save(out + "/other_" + d.picture + ".png"));
  }
}

TEST_F(AniSkin, ScreenshotsForReview) {
  ASSERT_TRUE(m_loaded);
  FillSamples();
  const QString out = QString::fromStdString(BuildDir() + "/test-artefacts/skin");
  // mkpath also succeeds when the folder already exists, so repeated runs overwrite the earlier
  // pictures.
  ASSERT_TRUE(QDir().mkpath(out));
  m_window->show();
  for (const tv::SkinScreenEntry& e : tv::SkinScreenTable()) {
    ASSERT_TRUE(m_skin.SelectScreen(e.code));
    // Updated along with the selected screen, because the skin was given this variable as its
    // screen code source in SetUp.
    m_code = e.code;
    skintest::Deliver();
    // grab() renders the window together with its child widgets, so the picture shows the controls
    // over the background.
    const QImage shot = m_window->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1024, 768)) << e.folder;
    // The length is passed explicitly because data() alone does not promise a terminating zero.
    EXPECT_TRUE(shot.save(out + "/" + QString::fromLatin1(e.folder.data(), int(e.folder.size())) + ".png"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the tests run because Qt widgets cannot be created without an application object.
  skintest::App();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
