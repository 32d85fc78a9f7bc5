// The role-play screen's script view: which slot, name and text each entry shows, and
// what one painted entry looks like (grabs of the real list, checked by pixels).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "captions/caption_data.h"
#include "captions/caption_file.h"
#include "learning/caption_list_box.h"

using tv::CCaptionListBox;

namespace {

// Builds small caption models, shows them in a real CCaptionListBox and checks both what the list
// answers and the pixels it paints. MakeModel writes a caption file in memory and loads it, the
// fixture hands the result to the list, and SetRoles then decides which characters the learner
// plays. Painting tests grab one entry and use Ink to find the box around the pixels of a given
// colour. The application object is created on the first call and shared by all later ones, as it
// must exist before any widget.
QApplication& App() {
  static int argc = 1;
  static char name[] = "caption_list_box_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Caption texts are stored as CP949 while this source is UTF-8, so both the model and the expected
// texts pass through here.
std::string Cp949(const char* utf8) {
  std::string out;
  EXPECT_TRUE(tv::Utf8ToCp949(utf8, &out));
  return out;
}

const char* const KOREAN = "좋은 아침이야. 잘 잤니?";

// Captions 0, 1 and 2 are spoken by Mina, Leo and a character without a name; caption 3
// by nobody. Further captions, when asked for, by Mina.
std::unique_ptr<tv::CCaptionData> MakeModel(int captions = 4) {
  tv::CaptionFileContent c;
  c.Header.MovieId = 0x00420001;
  // Caption i runs from 1 + 5i to 4 + 5i: caption 2 from 11.0 to 14.0. The number in its English
  // text counts from 1.
  for (int i = 0; i < captions; ++i)
    c.Captions.push_back({-1, 1.0 + 5 * i, 4.0 + 5 * i, {"Good morning, Leo. Line " + std::to_string(i + 1) + ".", Cp949(KOREAN)}});
  c.RoleBase = {{0, "Mina"}, {1, "Leo"}, {2, ""}};
  tv::CaptionFileRolePlay mina{0, "", {0}}, leo{1, "", {1}}, nameless{2, "", {2}};
  // Starting at 4 leaves caption 3 in no character's list, which is what makes it spoken by
  // nobody.
  for (int i = 4; i < captions; ++i) mina.Captions.push_back(i);
  c.RolePlays = {mina, leo, nameless};
  const std::string bytes = tv::BuildCaptionFile(c);
  tv::MemoryByteSource source(bytes);
  auto model = std::make_unique<tv::CCaptionData>();
  model->LoadFromSource(source);
  return model;
}

class CaptionListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_model = MakeModel();
    // Sizes in pixels, not points, keep the measured ink independent of the screen's resolution.
    QFont label(QStringLiteral("arial"));
    label.setPixelSize(13);
    label.setBold(true);
    QFont text(QStringLiteral("arial"));
    text.setPixelSize(15);
    m_list.Setup(nullptr, 126, QColor(), QColor());
    m_list.SetFonts(label, text);
    ASSERT_TRUE(m_list.SetCaptionData(m_model.get()));
    m_list.resize(320, 300);
    m_list.show();
    QCoreApplication::processEvents();
  }

  // Slot k takes roles[k] and names[k]. Only the length of roles is passed on, so names must be at
  // least as long.
  void SetRoles(std::vector<int> roles, std::vector<std::string> names) {
    ASSERT_TRUE(m_list.SetRoles(int(roles.size()), roles.data(), names.data()));
  }

  // Pending events are handled first, so that scrolling and layout have settled before the entry's
  // place is asked for. The result has no transparency, which lets pixels be compared exactly with
  // opaque colours.
  QImage Grab(int row) {
    QCoreApplication::processEvents();
    const QRect r = m_list.visualRect(m_list.model()->index(row, 0));
    EXPECT_EQ(r.height(), 126);
    return m_list.viewport()->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
  }

  // The application comes before the first widget.
  struct AppFirst {
    AppFirst() { App(); }
  } m_app;
  // Declared before m_list: members are destroyed in reverse order, so the list goes before the
  // captions it shows.
  std::unique_ptr<tv::CCaptionData> m_model;
  CCaptionListBox m_list;
};

// Gives the smallest box around all matching pixels, or an empty one if none match. Matches at (3,
// 10) and (8, 12) give left 3, width 6 and height 3.
QRect Ink(const QImage& img, const QRect& area, const std::function<bool(QColor)>& is) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (is(img.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// Black ink and its darker edges pass. The caption colours do not: red sums to 255 and the orange
// 196, 97, 0 to 293.
bool Dark(QColor c) { return c.red() + c.green() + c.blue() < 200; }
// Compares the sum of the three channel differences. Red and the orange are 59 + 97 = 156 apart,
// so at the default tolerance neither is taken for the other.
auto Near(QColor want, int tolerance = 60) {
  return [=](QColor c) {
    return std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) <
           tolerance;
  };
}
// An exact comparison, so even the faintest smoothed edge of a letter counts as ink.
auto NotColour(QColor bg) {
  return [=](QColor c) { return c != bg; };
}

// The areas leave out row 0, whose black line would count as dark ink. That line, 29 rows of label
// and header and 96 rows of text make up the 126 of an entry.
const QRect LABEL_AREA(0, 1, 65, 29);
QRect HeaderArea(const QImage& img) { return QRect(65, 1, img.width() - 65, 29); }
QRect TextArea(const QImage& img) { return QRect(0, 30, img.width(), 96); }

}  // namespace

TEST_F(CaptionListBoxTest, SlotsNamesAndRoleLimits) {
  // A slot is a place in this list, not the character's number: Mina is character 0 but sits in
  // slot 1.
  SetRoles({1, 0}, {"Leo", "Me"});
  EXPECT_EQ(m_list.GetRoleCount(), 2);
  struct Case {
    int caption, slot;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{{0, 1, "Me"}, {1, 0, "Leo"}, {2, -1, ""}, {3, -1, ""}, {4, -1, ""}, {-1, -1, ""}}) {
    EXPECT_EQ(m_list.GetRoleSlot(c.caption), c.slot) << c.caption;
    EXPECT_EQ(m_list.GetRoleDisplayName(c.caption), c.name) << c.caption;
  }

  // Refused: nothing changes.
  const int roles[1] = {2};
  const std::string names[1] = {"X"};
  EXPECT_FALSE(m_list.SetRoles(0, roles, names));
  EXPECT_FALSE(m_list.SetRoles(1, nullptr, names));
  EXPECT_FALSE(m_list.SetRoles(1, roles, nullptr));
  EXPECT_EQ(m_list.GetRoleCount(), 2);
  EXPECT_EQ(m_list.GetRoleSlot(0), 1);

  // Forty roles keep the first thirty: Mina in slot 29 stays, Leo in slot 30 is cut.
  std::array<int, 40> many;
  std::array<std::string, 40> manyNames;
  // The fillers from 1000 up match no character of the model, so only slots 29 and 30 can be
  // found.
  for (int i = 0; i < 40; ++i) many[size_t(i)] = 1000 + i;
  many[29] = 0;
  many[30] = 1;
  ASSERT_TRUE(m_list.SetRoles(40, many.data(), manyNames.data()));
  EXPECT_EQ(m_list.GetRoleCount(), 30);
  EXPECT_EQ(m_list.GetRoleSlot(0), 29);
  EXPECT_EQ(m_list.GetRoleSlot(1), -1);
}

TEST_F(CaptionListBoxTest, EntryTextFollowsTheLanguages) {
  const std::string english = "Good morning, Leo. Line 1.", korean = Cp949(KOREAN);
  struct Case {
    bool english, korean;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{true, true, english + "\r\n\r\n" + korean},
                                         {true, false, english},
                                         {false, true, korean},
                                         {false, false, ""}}) {
    m_list.ShowLanguage(0, c.english);
    m_list.ShowLanguage(1, c.korean);
    EXPECT_EQ(m_list.GetEntryText(0), c.text) << c.english << c.korean;
  }
  // Both languages are still off from the last case, so text would appear if this call switched
  // one on.
  m_list.ShowLanguage(2, true);  // no such language
  EXPECT_EQ(m_list.GetEntryText(0), "");
  EXPECT_EQ(m_list.GetEntryText(7), "");
}

TEST_F(CaptionListBoxTest, SelectionAndScrolling) {
  EXPECT_EQ(m_list.GetCurSel(), -1);
  EXPECT_TRUE(m_list.SelectCaption(3));
  EXPECT_EQ(m_list.GetCurSel(), 3);
  EXPECT_FALSE(m_list.SelectCaption(4));  // beyond the last entry
  EXPECT_EQ(m_list.GetCurSel(), 3);
  SetRoles({0}, {"Mina"});
  EXPECT_TRUE(m_list.SelectCaption(0));
  EXPECT_EQ(m_list.GetSelectedRoleSlot(), 0);
  // The result is false as for 4 above, but -1 clears the selection where 4 left it alone.
  EXPECT_FALSE(m_list.SelectCaption(-1));
  EXPECT_EQ(m_list.GetCurSel(), -1);
  EXPECT_EQ(m_list.GetSelectedRoleSlot(), -1);

  EXPECT_FALSE(m_list.SetCaptionData(nullptr));
  EXPECT_EQ(m_list.GetCount(), 4);
  auto longer = MakeModel(10);
  // An entry is selected so that the reset by the new captions can be seen.
  m_list.SelectCaption(2);
  ASSERT_TRUE(m_list.SetCaptionData(longer.get()));
  EXPECT_EQ(m_list.GetCount(), 10);
  EXPECT_EQ(m_list.GetCurSel(), -1);
  // The chosen entry comes to the top.
  for (int row : {5, 1, 7}) {
    // Rows 5, 1 and 7 scroll both down and back up. With ten entries of 126 pixels in a view of
    // about 300, the scroll range ends near 960; row 7 begins at 882 and can still reach the top,
    // row 8 at 1008 could not.
    ASSERT_TRUE(m_list.SelectCaption(row));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_list.visualRect(m_list.model()->index(row, 0)).top(), 0) << row;
  }
  // The local model would be destroyed before the fixture's list, so it moves into the member.
  // This comes after the list has switched, as the assignment frees the earlier model.
  m_model = std::move(longer);
}

TEST_F(CaptionListBoxTest, DoubleClickReportsTheEntry) {
  QSignalSpy spy(&m_list, &CCaptionListBox::EntryDoubleClicked);
  const QPoint p = m_list.visualRect(m_list.model()->index(1, 0)).center();
  QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, p);
  QTest::mouseDClick(m_list.viewport(), Qt::LeftButton, {}, p);
  // One report for both actions: the plain click selects but reports nothing.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(m_list.GetCurSel(), 1);
}

TEST_F(CaptionListBoxTest, PaintedEntry) {
  // Mina keeps her own name, so her label is the slot number, while Leo is played as "Me" and gets
  // that name. The characters of rows 2 and 3 have no slot.
  SetRoles({0, 1}, {"Mina", "Me"});
  struct Case {
    const char* what;
    int row;
    bool selected;
    int labelMin, labelMax;  // width of the label's ink
    QColor text;             // the caption's colour
    bool header;             // the character's name and number drawn
  };
  const QColor black(0, 0, 0);
  const std::vector<Case> cases = {
      {"slot number for the character's own name", 0, false, 2, 10, QColor(255, 0, 0), true},
      {"the learner's name for the character", 1, true, 14, 40, QColor(196, 97, 0), true},
      {"a character the learner does not play", 2, false, 20, 40, black, false},
      {"a caption of nobody", 3, true, 20, 40, black, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_list.SelectCaption(c.selected ? c.row : -1);
    const QImage img = Grab(c.row);
    // The entry's first row is the list's black; then label box, header and text area.
    EXPECT_EQ(img.pixelColor(2, 0), black);
    EXPECT_EQ(img.pixelColor(2, 4), c.selected ? QColor(201, 193, 191) : QColor(169, 187, 255));
    EXPECT_EQ(img.pixelColor(67, 4), c.selected ? QColor(225, 212, 191) : QColor(207, 217, 255));
    const QColor textBg = c.selected ? QColor(255, 236, 191) : QColor(255, 255, 255);
    EXPECT_EQ(img.pixelColor(2, 32), textBg);
    EXPECT_EQ(img.pixelColor(img.width() - 1, 125), textBg);

    const QRect label = Ink(img, LABEL_AREA, Dark);
    // The limits below mean nothing for an empty box, so the test stops here if no label was
    // drawn.
    ASSERT_FALSE(label.isEmpty());
    EXPECT_GE(label.width(), c.labelMin);
    EXPECT_LE(label.width(), c.labelMax);
    // The label box covers columns 0 to 64, so its middle is 32.
    EXPECT_NEAR((label.left() + label.right()) / 2.0, 32, 3) << "centred in the label box";
    EXPECT_GE(label.top(), 9) << "8 pixels below the label box's top";

    const QRect header = Ink(img, HeaderArea(img), Dark);
    EXPECT_EQ(!header.isEmpty(), c.header);
    if (c.header) {
      EXPECT_LE(header.left(), 65 + 5 + 2) << "the name from the left";
      EXPECT_GE(header.right(), img.width() - 4) << "the number at the right";
    }

    const QRect area = TextArea(img);
    const QRect coloured = Ink(img, area, Near(c.text));
    EXPECT_FALSE(coloured.isEmpty());
    if (c.text != black) {
      EXPECT_TRUE(Ink(img, area, Dark).isEmpty()) << "no black text";
    } else {
      // The wider tolerance also catches red letters whose edges are blended with the background.
      EXPECT_TRUE(Ink(img, area, Near(QColor(255, 0, 0), 120)).isEmpty()) << "no red text";
    }
    EXPECT_GE(coloured.left(), 5);
    // The text area begins at row 30, and the text keeps five pixels from its top and left edges.
    EXPECT_GE(coloured.top(), 35);
  }
}

TEST_F(CaptionListBoxTest, PaintedLanguages) {
  // Rows 35 to 56, enough for one line of the 15-pixel font. With both languages on, the second
  // follows a blank line and falls below it.
  const QRect oneLine(0, 35, 320, 22);
  struct Case {
    bool english, korean;
    bool ink;
    bool withinFirstLine;  // nothing below the first line
  };
  int lastTop = -1;
  for (const Case& c : std::vector<Case>{{true, false, true, true}, {false, true, true, true},
                                         {true, true, true, false}, {false, false, false, true}}) {
    SCOPED_TRACE(testing::Message() << "english " << c.english << " korean " << c.korean);
    m_list.ShowLanguage(0, c.english);
    m_list.ShowLanguage(1, c.korean);
    const QImage img = Grab(0);
    // The background is sampled at (2, 32), inside the text area but outside the five-pixel
    // margins, where no letter can cover it.
    const QRect text = Ink(img, TextArea(img), NotColour(img.pixelColor(2, 32)));
    EXPECT_EQ(!text.isEmpty(), c.ink);
    if (text.isEmpty()) continue;
    EXPECT_EQ(oneLine.contains(text), c.withinFirstLine) << text.top() << ".." << text.bottom();
    // Korean alone begins on the first line, as English does.
    if (lastTop >= 0) {
      // Latin and Korean letters differ in height, so the tops may differ by a few pixels.
      EXPECT_NEAR(text.top(), lastTop, 4);
    }
    lastTop = text.top();
    // The label and header are drawn whatever the languages.
    EXPECT_FALSE(Ink(img, LABEL_AREA, Dark).isEmpty());
  }
}

TEST_F(CaptionListBoxTest, BlackBelowTheLastEntry) {
  auto one = MakeModel(1);
  ASSERT_TRUE(m_list.SetCaptionData(one.get()));
  QCoreApplication::processEvents();
  const QImage img = m_list.viewport()->grab().toImage();
  // The single entry ends at row 125, so row 200 is empty list. The white at row 60 shows that the
  // black does not cover the entry itself.
  EXPECT_EQ(img.pixelColor(10, 200), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(10, 60), QColor(255, 255, 255));
  m_model = std::move(one);
}
