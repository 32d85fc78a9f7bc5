// The role selection dialog driven as a learner would: clicks at the picture's OK and
// Cancel, clicks and double clicks on the list, typing a new name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "captions/caption_data.h"
#include "captions/caption_file.h"
#include "dialogs/dialog_result.h"
#include "learning/role_select_dlg.h"
#include "platform/msgbox.h"
#include "qt_modal.h"
#include "skin/bmp_writer.h"
#include "main_dlg_fixture.h"
#include "temp_dir.h"

using tv::CRoleNameDlg;
using tv::CRoleSelectDlg;

namespace {

// An ani skin folder holding other/roleplay.bmp, the default skin's size.
void WriteRolePicture(const std::string& skin) {
  constexpr int W = 284, H = 340;
  // One value per pixel, all the same colour; EncodeBmp24 gets W * H of them.
  std::vector<uint32_t> pixels(size_t(W) * H, 0x203040);
  std::filesystem::create_directories(skin + "/other");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a dialog can read it.
  std::ofstream(skin + "/other/roleplay.bmp", std::ios::binary) << tv::EncodeBmp24(W, H, pixels);
}

// A film whose character i has 20 - i lines, the characters given in reverse order of
// lines so that the model's ordering shows.
std::unique_ptr<tv::CCaptionData> FilmWith(int characters) {
  // Characters are built from the highest number down. FilmWith(3) yields role plays 2, 1, 0 with
  // 18, 19 and 20 lines, while the role base ends up as 0, 1, 2. The count must stay at 20 or
  // below for each character to have a line.
  tv::CaptionFileContent c;
  c.Header.MovieId = 0x00420001;
  int caption = 0;
  for (int r = characters - 1; r >= 0; --r) {
    // Inserting at the front keeps entry r of the role base at place r although r counts down.
    c.RoleBase.insert(c.RoleBase.begin(), {r, "Char" + std::to_string(r)});
    tv::CaptionFileRolePlay rp{r, "", {}};
    for (int k = 0; k < 20 - r; ++k) {
      c.Captions.push_back({-1, 1.0 * caption, 1.0 * caption + 0.5, {"Line.", ""}});
      // The running index gives each caption to exactly one character; caption n starts at n and
      // ends at n + 0.5, so none overlap.
      rp.Captions.push_back(caption++);
    }
    c.RolePlays.push_back(rp);
  }
  // The model is filled through the file format and its loader, so its ordering is the one a real
  // film gets.
  const std::string bytes = tv::BuildCaptionFile(c);
  tv::MemoryByteSource source(bytes);
  auto model = std::make_unique<tv::CCaptionData>();
  model->LoadFromSource(source);
  return model;
}

using tv_test::WhenModal;

// Typing as a keyboard with an input method would: one key event per character.
void Type(QWidget* w, const QString& text) {
  // The key code is 0 and the character travels in the event's text. sendEvent handles the event
  // before it returns and takes no ownership, so events on the stack are fine.
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

// Shared state of the tests: a skin folder of its own for each test, the texts of the message
// boxes in order of appearance, and the roles left by the last Run.
class RoleSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tv::test::App();  // the one application of this program
    setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    WriteRolePicture(m_skin.Path());
    // Answers at once, so no box waits for a user. The handler holds this, which is why TearDown
    // has to remove it before the fixture goes.
    tv::SetMessageBoxHandler([this](const tv::MsgBoxRequest& box) {
      m_boxes.push_back(box.text);
      return tv::MsgAnswer::Ok;
    });
  }
  void TearDown() override { tv::SetMessageBoxHandler(nullptr); }

  // Opens the dialog on the film and runs steps inside it (the last one ends it).
  int Run(const tv::CCaptionData& film, std::function<void(CRoleSelectDlg*)> inside) {
    CRoleSelectDlg dialog(nullptr, m_skin.Path());
    dialog.SetCaptionData(&film);
    // Must be arranged before DoModal, which returns only after the steps have ended the dialog.
    WhenModal<CRoleSelectDlg>(inside);
    const int r = dialog.DoModal();
    // Copied out because the dialog is destroyed when Run returns.
    m_result = dialog.Result();
    return r;
  }

  static void Click(CRoleSelectDlg* d, int hit) {
    QTest::mouseClick(d, Qt::LeftButton, {}, CRoleSelectDlg::RoleHitRects()[size_t(hit)].Center());
  }
  static void ClickEntry(CRoleSelectDlg* d, int row) {
    QListWidget* list = d->ListBox();
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  static QStringList Entries(CRoleSelectDlg* d) {
    QStringList out;
    for (int i = 0; i < d->ListBox()->count(); ++i) out << d->ListBox()->item(i)->text();
    return out;
  }

  TempDir m_skin;
  std::vector<QString> m_boxes;
  tv::LearnerRoles m_result;
};

TEST_F(RoleSelectTest, TenCharactersAtMostMostLinesFirst) {
  struct Case {
    int characters, shown;
  };
  // Above the limit of ten, below it, and a film without characters.
  for (const Case& c : {Case{14, 10}, Case{3, 3}, Case{0, 0}}) {
    SCOPED_TRACE(c.characters);
    auto film = FilmWith(c.characters);
    QStringList shown;
    const int r = Run(*film, [&](CRoleSelectDlg* d) {
      // Read while the dialog is open; the list box is gone once Run returns.
      shown = Entries(d);
      Click(d, CRoleSelectDlg::HIT_CANCEL);
    });
    EXPECT_EQ(r, tv::IDCANCEL);
    QStringList want;
    // Char0 has the most lines, 20, then Char1 with 19. Of 14 characters, Char10 to Char13 (10
    // down to 7 lines) drop out.
    for (int i = 0; i < c.shown; ++i) want << QString("Char%1").arg(i);
    EXPECT_EQ(shown, want);
    EXPECT_EQ(m_result.count, 0);
  }
}

TEST_F(RoleSelectTest, ChoosingNeedsOneCharacterAndKeepsListOrder) {
  auto film = FilmWith(4);
  const int r = Run(*film, [&](CRoleSelectDlg* d) {
    Click(d, CRoleSelectDlg::HIT_OK);  // nothing chosen yet
    EXPECT_TRUE(d->isVisible());
    // Row 3 is clicked before row 1, yet the result below lists Char1 first.
    ClickEntry(d, 3);
    ClickEntry(d, 1);
    ClickEntry(d, 2);
    ClickEntry(d, 2);  // a second click takes it back
    Click(d, CRoleSelectDlg::HIT_OK);
  });
  EXPECT_EQ(r, tv::IDOK);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], QStringLiteral("등장인물 1명 이상 선택하시기 바랍니다."));
  ASSERT_EQ(m_result.count, 2);
  // The index is the place in the model's own order, the same as the list row.
  EXPECT_EQ(m_result.roles[0], film->GetRolePlayRole(1));
  EXPECT_EQ(m_result.names[0], "Char1");
  EXPECT_EQ(m_result.roles[1], film->GetRolePlayRole(3));
  EXPECT_EQ(m_result.names[1], "Char3");
}

TEST_F(RoleSelectTest, RenamingACharacter) {
  auto film = FilmWith(3);
  std::string korean;
  // The result holds names in CP949, so the expected bytes are converted the same way.
  ASSERT_TRUE(tv::Utf8ToCp949("미나", &korean));
  struct Typing {
    QString text;
    QString kept;    // what the edit holds
    bool accepted;   // OK closes the name dialog
  };
  const std::vector<Typing> typings = {
      {QStringLiteral("Abcdefghijk"), QStringLiteral("Abcdefghij"), true},  // an 11th character refused
      {QStringLiteral("Zoeก"), QStringLiteral("Zoeก"), false},             // not storable in CP949
      {QStringLiteral("미나"), QStringLiteral("미나"), true},
  };
  QString shownAtSecondRename;
  const int r = Run(*film, [&](CRoleSelectDlg* d) {
    QListWidget* list = d->ListBox();
    for (size_t k = 0; k < typings.size(); ++k) {
      const Typing& t = typings[k];
      // Arranged before the double click, which does not return until the name dialog closes. k is
      // captured by value, the rest by reference, as these locals outlive the steps.
      WhenModal<CRoleNameDlg>([&, k](CRoleNameDlg* names) {
        EXPECT_EQ(names->windowTitle(), QStringLiteral("역활 놀이 이름 입력"));
        if (k == 1) shownAtSecondRename = names->NameEdit()->text();
        names->NameEdit()->clear();
        Type(names->NameEdit(), t.text);
        EXPECT_EQ(names->NameEdit()->text(), t.kept);
        QTest::mouseClick(names->OkButton(), Qt::LeftButton);
        if (!t.accepted) {
          EXPECT_TRUE(names->isVisible());
          // A refused name leaves the dialog open, so it has to be cancelled for the double click
          // to return.
          QTest::mouseClick(names->CancelButton(), Qt::LeftButton);
        }
      });
      const QPoint p = list->visualItemRect(list->item(1)).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, p);
    }
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("미나"));
    // A click toggles a row, and each round clicks this one several times; after the renaming it
    // must still be chosen, or OK would have no character.
    EXPECT_TRUE(list->item(1)->isSelected());
    Click(d, CRoleSelectDlg::HIT_OK);
  });
  EXPECT_EQ(shownAtSecondRename, QStringLiteral("Abcdefghij")) << "the name typed last comes back";
  // The refused 11th character raises no box.
  ASSERT_EQ(m_boxes.size(), 1u) << "the unstorable name";
  EXPECT_EQ(r, tv::IDOK);
  ASSERT_EQ(m_result.count, 1);
  EXPECT_EQ(m_result.roles[0], film->GetRolePlayRole(1));
  EXPECT_EQ(m_result.names[0], korean);
}

TEST_F(RoleSelectTest, MissingPictureEndsWithZero) {
  // SetUp has just written the picture. Run is not used here, since no dialog opens for its steps
  // to act in.
  std::filesystem::remove(m_skin / "other/roleplay.bmp");
  auto film = FilmWith(2);
  CRoleSelectDlg dialog(nullptr, m_skin.Path());
  dialog.SetCaptionData(film.get());
  EXPECT_EQ(dialog.DoModal(), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], QStringLiteral("스킨 이미지 오류입니다.\r\n\r\nTalvenor를 다시 설치하십시요."));
}

}  // namespace
