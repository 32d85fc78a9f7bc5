// The login dialog driven as a learner would: clicks at the picture's rectangles,
// typing into the edit, clicks and double clicks on the list.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "dialogs/dialog_result.h"
#include "dialogs/login_command.h"
#include "dialogs/login_dlg.h"
#include "platform/msgbox.h"
#include "skin/bmp_writer.h"
#include "users/user_list.h"

#include "temp_dir.h"

using tv::CLoginDlg;
using tv::CUserList;

namespace {

constexpr int PICTURE_WIDTH = 428;  // a multiple of 4, as the skin's pictures are
constexpr int PICTURE_HEIGHT = 320;
constexpr uint32_t FACE = 0x203040, BUTTON = 0xd0c020;

QApplication& App() {
  static int argc = 1;
  static char name[] = "dialogs_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// An ani skin folder holding other/login.bmp: a plain face with the four buttons.
void WriteLoginPicture(const std::string& skin) {
  std::vector<uint32_t> pixels(size_t(PICTURE_WIDTH) * PICTURE_HEIGHT, FACE);
  for (const tv::HitRect& r : CLoginDlg::LoginHitRects())
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) pixels[size_t(y) * PICTURE_WIDTH + size_t(x)] = BUTTON;
  std::filesystem::create_directories(skin + "/other");
  std::ofstream(skin + "/other/login.bmp", std::ios::binary)
      << tv::EncodeBmp24(PICTURE_WIDTH, PICTURE_HEIGHT, pixels);
}

std::string Cp949Of(const char* utf8) {
  std::string out;
  EXPECT_TRUE(tv::Utf8ToCp949(utf8, &out));
  return out;
}

class LoginDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    setenv("TALVENOR_REGISTRY_DIR", m_registry.Path().c_str(), 1);
    setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    WriteLoginPicture(m_skin.Path());
    m_users.SetUserFolder(m_userDir.Path());
    tv::SetMessageBoxHandler([this](const tv::MsgBoxRequest& box) {
      m_boxes.push_back(box);
      return tv::MsgAnswer::Ok;
    });
  }
  void TearDown() override { tv::SetMessageBoxHandler(nullptr); }

  void AddUsers(std::initializer_list<const char*> names) {
    for (const char* n : names) ASSERT_TRUE(m_users.AddUser(n));
  }

  // Runs the dialog modally; the script acts inside its event loop. A dialog still
  // open when the script ends is closed with -1, so "stays open" can be asserted.
  int Run(const std::function<void(CLoginDlg&)>& script, std::string skin = {}) {
    CLoginDlg dialog(nullptr, skin.empty() ? m_skin.Path() : skin);
    EXPECT_TRUE(dialog.SetUserList(&m_users));
    QTimer::singleShot(0, &dialog, [&] {
      script(dialog);
      if (dialog.isVisible()) dialog.done(-1);
    });
    return dialog.DoModal();
  }

  static void Click(CLoginDlg& d, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(&d, button, {}, p);
  }
  static void ClickArea(CLoginDlg& d, int hit) {
    Click(d, CLoginDlg::LoginHitRects()[size_t(hit)].Center());
  }
  static void Type(CLoginDlg& d, const QString& text) {
    d.NameEdit()->setFocus();
    // One key event per character, carrying its text, as an input method delivers it.
    for (QChar c : text)
      QTest::sendKeyEvent(QTest::Click, d.NameEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  static void Retype(CLoginDlg& d, const QString& text) {
    d.NameEdit()->selectAll();
    if (text.isEmpty())
      QTest::keyClick(d.NameEdit(), Qt::Key_Backspace);
    else
      Type(d, text);
  }
  static QStringList Entries(CLoginDlg& d) {
    QStringList texts;
    for (int i = 0; i < d.ListBox()->count(); ++i) texts << d.ListBox()->item(i)->text();
    return texts;
  }
  static int Selected(CLoginDlg& d) {
    QList<QListWidgetItem*> items = d.ListBox()->selectedItems();
    return items.isEmpty() ? -1 : d.ListBox()->row(items.first());
  }
  static QPoint EntryPoint(CLoginDlg& d, int row) {
    return d.ListBox()->visualItemRect(d.ListBox()->item(row)).center();
  }
  // What the window system delivers for a double click: a click, then the double
  // click's own press and release.
  static void DoubleClickEntry(CLoginDlg& d, int row) {
    QTest::mouseClick(d.ListBox()->viewport(), Qt::LeftButton, {}, EntryPoint(d, row));
    QTest::mouseDClick(d.ListBox()->viewport(), Qt::LeftButton, {}, EntryPoint(d, row));
  }

  TempDir m_registry, m_skin, m_userDir;
  CUserList m_users;
  std::vector<tv::MsgBoxRequest> m_boxes;
};

}  // namespace

TEST_F(LoginDialog, MissingPictureShowsTheSkinMessageAndReturnsZero) {
  bool ran = false;
  EXPECT_EQ(Run([&](CLoginDlg&) { ran = true; }, m_skin.Path() + "/nothing"), 0);
  EXPECT_FALSE(ran);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, QString::fromUtf8("스킨 이미지 오류입니다.\r\n\r\nTalvenor를 다시 설치하십시요."));
  EXPECT_EQ(m_boxes[0].caption, "Talvenor");
  EXPECT_EQ(m_boxes[0].buttons, tv::MsgButtons::Ok);
}

TEST_F(LoginDialog, WindowsFormSkinPathAndTheFace) {
  std::string skin = m_skin.Path();
  for (char& c : skin) if (c == '/') c = '\\';
  Run([&](CLoginDlg& d) {
    EXPECT_EQ(d.size(), QSize(PICTURE_WIDTH, PICTURE_HEIGHT));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowTitleHint);
    QImage face = d.grab().toImage();
    EXPECT_EQ(face.pixel(2, 300) & 0xffffff, FACE);
    EXPECT_EQ(face.pixel(204, 223) & 0xffffff, BUTTON);
    EXPECT_EQ(face.pixel(390, 293) & 0xffffff, BUTTON);
    // The controls sit over the face, clear of the button areas.
    for (const tv::HitRect& r : CLoginDlg::LoginHitRects()) {
      QRect area(r.left, r.top, r.right - r.left, r.bottom - r.top);
      EXPECT_FALSE(d.ListBox()->geometry().intersects(area));
      EXPECT_FALSE(d.NameEdit()->geometry().intersects(area));
    }
  }, skin);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LoginDialog, ListIsSortedIgnoringLetterCase) {
  AddUsers({"banana", "cherry", "Apple", "apple pie", "Banana"});
  ASSERT_TRUE(m_users.AddUser(Cp949Of("김민")));
  Run([&](CLoginDlg& d) {
    EXPECT_EQ(Entries(d), (QStringList{"Apple", "apple pie", "banana", "Banana", "cherry",
                                       QString::fromUtf8("김민")}));
    EXPECT_EQ(Selected(d), -1);
  });
}

TEST_F(LoginDialog, EmptyNameDoesNothing) {
  AddUsers({"Ara"});
  int result = Run([&](CLoginDlg& d) {
    for (int hit : {CLoginDlg::HIT_ADD, CLoginDlg::HIT_REMOVE, CLoginDlg::HIT_LOGIN})
      ClickArea(d, hit);
    EXPECT_EQ(Entries(d), QStringList{"Ara"});
  });
  EXPECT_EQ(result, -1) << "still open";
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_FALSE(m_users.HasCurrentUser());
}

TEST_F(LoginDialog, AddAndTheSelectionAfterIt) {
  AddUsers({"Ab", "Abc", "B"});
  Run([&](CLoginDlg& d) {
    Type(d, "A");
    ClickArea(d, CLoginDlg::HIT_ADD);
    EXPECT_EQ(Entries(d), (QStringList{"A", "Ab", "Abc", "B"}));
    // The search starts at the second entry: "Ab" is chosen, not "A" itself.
    EXPECT_EQ(Selected(d), 1);
    EXPECT_EQ(d.NameEdit()->text(), "A") << "the edit keeps the typed name";
    // Same bytes again: nothing changes, not even the selection.
    ClickArea(d, CLoginDlg::HIT_ADD);
    EXPECT_EQ(Entries(d).size(), 4);
    EXPECT_EQ(Selected(d), 1);
    // Another letter case is another learner.
    Retype(d, "b");
    ClickArea(d, CLoginDlg::HIT_ADD);
    EXPECT_EQ(Entries(d), (QStringList{"A", "Ab", "Abc", "B", "b"}));
    EXPECT_EQ(Selected(d), 3) << "first entry from the second on that begins with b";
    Retype(d, "zz");
    ClickArea(d, CLoginDlg::HIT_ADD);
    EXPECT_EQ(Selected(d), 5) << "the only match, \"zz\" itself";
  });
  EXPECT_EQ(m_users.GetUserCount(), 6);
  EXPECT_FALSE(m_users.HasCurrentUser()) << "Add does not log in";
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LoginDialog, AddWithAHundredUsersDoesNothing) {
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(m_users.AddUser("u" + std::to_string(i)));
  Run([&](CLoginDlg& d) {
    Type(d, "newcomer");
    ClickArea(d, CLoginDlg::HIT_ADD);
    EXPECT_EQ(Entries(d).size(), 100);
    EXPECT_FALSE(Entries(d).contains("newcomer"));
  });
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LoginDialog, NamesThatCouldNotBeReadBackAreRefused) {
  struct Case {
    QString name;
    const char* messageStart;
  } cases[] = {
      {QString::fromUtf8("Emoji 😀"), "이 이름에는 저장할 수 없는"},
      {QString(255, 'n'), "이름이 너무 깁니다."},
      {QString(128, QChar(0xAC00)), "이름이 너무 깁니다."},  // 128 syllables = 256 bytes
  };
  for (const Case& c : cases) {
    m_boxes.clear();
    Run([&](CLoginDlg& d) {
      d.NameEdit()->setText(c.name);
      ClickArea(d, CLoginDlg::HIT_ADD);
      EXPECT_EQ(Entries(d).size(), 0);
    });
    ASSERT_EQ(m_boxes.size(), 1u) << c.name.toStdString();
    EXPECT_TRUE(m_boxes[0].text.startsWith(QString::fromUtf8(c.messageStart))) << m_boxes[0].text.toStdString();
  }
  // The longest names that fit are taken, as CP949.
  Run([&](CLoginDlg& d) {
    d.NameEdit()->setText(QString(127, QChar(0xAC00)));
    ClickArea(d, CLoginDlg::HIT_ADD);
    Retype(d, QString::fromUtf8("김 민"));
    ClickArea(d, CLoginDlg::HIT_ADD);
  });
  EXPECT_EQ(m_users.GetUserName(0).size(), 254u);
  EXPECT_EQ(m_users.GetUserName(1), Cp949Of("김 민"));
}

TEST_F(LoginDialog, TypingSelectsAnEqualEntryOnly) {
  AddUsers({"Mina", "mina", "Jun"});
  Run([&](CLoginDlg& d) {
    Type(d, "min");
    EXPECT_EQ(Selected(d), -1) << "a prefix selects nothing";
    Type(d, "a");
    EXPECT_EQ(d.ListBox()->item(Selected(d))->text(), "mina") << "letter case counts";
    Retype(d, "Mina");
    EXPECT_EQ(d.ListBox()->item(Selected(d))->text(), "Mina");
    Type(d, "x");
    EXPECT_EQ(d.ListBox()->item(Selected(d))->text(), "Mina") << "no match keeps the selection";
  });
}

TEST_F(LoginDialog, ClickingAnEntryPutsItIntoTheEdit) {
  AddUsers({"Jun", "Ara"});
  Run([&](CLoginDlg& d) {
    QTest::mouseClick(d.ListBox()->viewport(), Qt::LeftButton, {}, EntryPoint(d, 1));
    EXPECT_EQ(d.NameEdit()->text(), "Jun");
    EXPECT_EQ(Selected(d), 1);
  });
}

TEST_F(LoginDialog, Remove) {
  AddUsers({"Ara", "Bo", "Cy"});
  Run([&](CLoginDlg& d) {
    // A name that is not listed: nothing removed, the edit emptied, no selection.
    QTest::mouseClick(d.ListBox()->viewport(), Qt::LeftButton, {}, EntryPoint(d, 0));
    Retype(d, "Nobody");
    EXPECT_EQ(Selected(d), 0);
    ClickArea(d, CLoginDlg::HIT_REMOVE);
    EXPECT_EQ(Entries(d), (QStringList{"Ara", "Bo", "Cy"}));
    EXPECT_EQ(d.NameEdit()->text(), "");
    EXPECT_EQ(Selected(d), -1);
    // A listed one goes; its slot is free and the others stay where they were.
    QTest::mouseClick(d.ListBox()->viewport(), Qt::LeftButton, {}, EntryPoint(d, 1));
    ClickArea(d, CLoginDlg::HIT_REMOVE);
    EXPECT_EQ(Entries(d), (QStringList{"Ara", "Cy"}));
    EXPECT_EQ(d.NameEdit()->text(), "");
    // "bo" differs in case from nothing left; removing it changes nothing.
    Type(d, "ara");
    ClickArea(d, CLoginDlg::HIT_REMOVE);
    EXPECT_EQ(Entries(d), (QStringList{"Ara", "Cy"}));
  });
  EXPECT_EQ(m_users.GetUserName(1), "");
  EXPECT_EQ(m_users.FindUser("Cy"), 2);
}

TEST_F(LoginDialog, LogInNeedsAListedName) {
  AddUsers({"Ara"});
  int result = Run([&](CLoginDlg& d) {
    Type(d, "Newbie");
    ClickArea(d, CLoginDlg::HIT_LOGIN);
    EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QString::fromUtf8("로그인에 실패하였습니다. 다시 시도해 주십시요."));
    EXPECT_EQ(m_boxes[0].caption, "Talvenor");
    ClickArea(d, CLoginDlg::HIT_ADD);
    ClickArea(d, CLoginDlg::HIT_LOGIN);
  });
  EXPECT_EQ(result, tv::IDOK);
  EXPECT_EQ(m_users.GetCurrentUserName(), "Newbie");
  EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(LoginDialog, DoubleClickLogsInAtOnce) {
  AddUsers({"Ara", "Bo"});
  int result = Run([&](CLoginDlg& d) {
    DoubleClickEntry(d, 1);
  });
  EXPECT_EQ(result, tv::IDOK);
  EXPECT_EQ(m_users.GetCurrentUserName(), "Bo");
}

TEST_F(LoginDialog, RectanglesAreTestedExactlyOnRelease) {
  AddUsers({"Ara"});
  int result = Run([&](CLoginDlg& d) {
    Type(d, "Bo");
    Click(d, {287, 230});  // right edge of Add lies outside
    Click(d, {250, 243});  // so does its bottom edge
    Click(d, {203, 222}, Qt::RightButton);
    EXPECT_EQ(Entries(d), QStringList{"Ara"});
    // A press inside and release elsewhere is no click; the release decides.
    QTest::mousePress(&d, Qt::LeftButton, {}, {250, 230});
    QTest::mouseRelease(&d, Qt::LeftButton, {}, {10, 300});
    EXPECT_EQ(Entries(d), QStringList{"Ara"});
    Click(d, {203, 222});  // top-left corner is inside
    EXPECT_EQ(Entries(d), (QStringList{"Ara", "Bo"}));
    Click(d, {333, 261});  // Cancel
  });
  EXPECT_EQ(result, tv::IDCANCEL);
}

TEST_F(LoginDialog, EscapeCancels) {
  EXPECT_EQ(Run([&](CLoginDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }), tv::IDCANCEL);
  int result = Run([&](CLoginDlg& d) {
    Type(d, "Ara");
    QTest::keyClick(d.NameEdit(), Qt::Key_Return);  // no default button: nothing happens
  });
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(m_users.HasCurrentUser());
}

TEST_F(LoginDialog, PointingHandOverTheButtons) {
  Run([&](CLoginDlg& d) {
    auto moveTo = [&](QPoint p) {
      QMouseEvent move(QEvent::MouseMove, QPointF(p), d.mapToGlobal(QPointF(p)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(&d, &move);
    };
    for (const tv::HitRect& r : CLoginDlg::LoginHitRects()) {
      moveTo({r.left, r.top});
      EXPECT_EQ(d.cursor().shape(), Qt::BitmapCursor);
      EXPECT_EQ(d.cursor().hotSpot(), QPoint(12, 1));
      EXPECT_EQ(d.cursor().pixmap().size(), QSize(32, 32));
      moveTo({r.right, r.top});
      EXPECT_EQ(d.cursor().shape(), Qt::ArrowCursor);
    }
  });
}

// The skin the build generates carries a login picture that holds every button.
TEST_F(LoginDialog, OpensOnTheGeneratedSkin) {
  const char* build = std::getenv("TALVENOR_BUILD_DIR");
  std::string skin = build ? std::string(build) + "/skin/ani" : std::string();
  if (skin.empty() || !std::filesystem::exists(skin + "/other/login.bmp"))
    GTEST_SKIP() << "no generated skin in this build";
  AddUsers({"Ara"});
  int result = Run([&](CLoginDlg& d) {
    for (const tv::HitRect& r : CLoginDlg::LoginHitRects()) {
      EXPECT_LE(r.right, d.width());
      EXPECT_LE(r.bottom, d.height());
    }
    EXPECT_EQ(Entries(d), QStringList{"Ara"});
    ClickArea(d, CLoginDlg::HIT_CANCEL);
  }, skin);
  EXPECT_EQ(result, tv::IDCANCEL);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LoginDialog, SetUserListRefusesNull) {
  CLoginDlg dialog(nullptr, m_skin.Path());
  EXPECT_FALSE(dialog.SetUserList(nullptr));
  EXPECT_TRUE(dialog.SetUserList(&m_users));
}

// The command around the dialog.
struct Film {
  uint32_t GetMovieId() const { return 0x00a10000; }
  uint32_t GetScoreKey() const { return 0x00a1; }
  int32_t GetScoreSlotBase() const { return 0; }
  int32_t GetScoreSlotCount() const { return 4; }
  int32_t GetPracticeCount() const { return 0; }
  int32_t GetPracticeCaption(int32_t) const { return 0; }
};

TEST_F(LoginDialog, SwitchUserCommand) {
  Film film;
  AddUsers({"Ara"});
  ASSERT_TRUE(m_users.SaveUserList());
  const std::string listFile = m_userDir / "userlist.lst";
  auto listBytes = [&] {
    std::ifstream in(listFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = listBytes();

  auto run = [&](const std::function<void(CLoginDlg&)>& script) {
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      script(*d);
      if (d->isVisible()) d->done(tv::IDCANCEL);
    });
    return tv::SwitchUser(nullptr, m_users, m_skin.Path(), &film);
  };

  // Cancel: "Bo" added in memory only; the file stays as it was.
  EXPECT_EQ(run([&](CLoginDlg& d) {
              Type(d, "Bo");
              ClickArea(d, CLoginDlg::HIT_ADD);
              ClickArea(d, CLoginDlg::HIT_CANCEL);
            }),
            tv::IDCANCEL);
  EXPECT_EQ(listBytes(), before);
  EXPECT_FALSE(m_users.HasCurrentUser());

  // The next time "Bo" is offered; logging in saves the list and prepares the record.
  EXPECT_EQ(run([&](CLoginDlg& d) {
              EXPECT_TRUE(Entries(d).contains("Bo"));
              Type(d, "Bo");
              ClickArea(d, CLoginDlg::HIT_LOGIN);
            }),
            tv::IDOK);
  EXPECT_NE(listBytes(), before);
  EXPECT_EQ(m_users.GetCurrentUserName(), "Bo");
  EXPECT_EQ(m_users.GetScoreRecord().SlotCount, 4);
  m_users.RecordScore(tv::SCORE_MODE_DICT, 2, 80);
  m_users.iStudyLevel = 2;

  // Opening the dialog saves Bo's record first, even when it is then cancelled.
  EXPECT_EQ(run([&](CLoginDlg& d) { ClickArea(d, CLoginDlg::HIT_CANCEL); }), tv::IDCANCEL);
  EXPECT_TRUE(std::filesystem::exists(m_userDir / "0100a1.usr"));
  EXPECT_EQ(m_users.iStudyLevel, 2) << "a cancelled log-in keeps the profile";

  // Ara logs in: defaults again, her own (empty) record.
  EXPECT_EQ(run([&](CLoginDlg& d) {
              DoubleClickEntry(d, 0);
            }),
            tv::IDOK);
  EXPECT_EQ(m_users.GetCurrentUserName(), "Ara");
  EXPECT_EQ(m_users.iStudyLevel, 0);
  EXPECT_EQ(m_users.GetScoreRecord().DictAverage, 0);

  // Bo again: his record is read back.
  EXPECT_EQ(run([&](CLoginDlg& d) {
              Type(d, "Bo");
              ClickArea(d, CLoginDlg::HIT_LOGIN);
            }),
            tv::IDOK);
  EXPECT_EQ(m_users.GetScoreRecord().DictAverage, 80);
  EXPECT_EQ(m_users.GetScoreRecord().DictDone[2], 1);

  // Without the picture: result 0, nothing saved, treated as a cancel.
  const std::string saved = listBytes();
  EXPECT_EQ(tv::SwitchUser(nullptr, m_users, m_skin.Path() + "/none", &film), 0);
  EXPECT_EQ(listBytes(), saved);
  EXPECT_EQ(m_users.GetCurrentUserName(), "Bo");
}

// The logged-in learner removed in the dialog, another added into the freed slot, and
// the dialog cancelled: nobody is logged in, and nothing of the removed learner is
// saved under the new name.
TEST_F(LoginDialog, RemovingTheLoggedInLearnerThenCancelling) {
  Film film;
  AddUsers({"Ara"});
  ASSERT_TRUE(m_users.SelectUser("Ara"));
  ASSERT_TRUE(m_users.FinishLogin(&film));
  m_users.RecordScore(tv::SCORE_MODE_ROLE, 1, 90);
  auto run = [&](const std::function<void(CLoginDlg&)>& script) {
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<CLoginDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      script(*d);
      if (d->isVisible()) d->done(tv::IDCANCEL);
    });
    return tv::SwitchUser(nullptr, m_users, m_skin.Path(), &film);
  };
  EXPECT_EQ(run([&](CLoginDlg& d) {
              Type(d, "Ara");
              ClickArea(d, CLoginDlg::HIT_REMOVE);
              Type(d, "Dan");
              ClickArea(d, CLoginDlg::HIT_ADD);
              EXPECT_EQ(Entries(d), QStringList{"Dan"});
              ClickArea(d, CLoginDlg::HIT_CANCEL);
            }),
            tv::IDCANCEL);
  EXPECT_EQ(m_users.FindUser("Dan"), 1) << "Ara's slot keeps her record until her removal is saved";
  EXPECT_FALSE(m_users.HasCurrentUser());
  EXPECT_EQ(m_users.GetCurrentUserName(), "");
  auto readBytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string araRecord = readBytes(m_userDir / "0000a1.usr");
  ASSERT_FALSE(araRecord.empty());
  EXPECT_FALSE(m_users.SaveState(&film));
  EXPECT_EQ(readBytes(m_userDir / "0000a1.usr"), araRecord)
      << "the cancelled removal deletes nothing, and nothing is written over her record";

  // Dan logs in later with a record of his own.
  EXPECT_EQ(run([&](CLoginDlg& d) {
              Type(d, "Dan");
              ClickArea(d, CLoginDlg::HIT_LOGIN);
            }),
            tv::IDOK);
  EXPECT_EQ(m_users.GetCurrentUserName(), "Dan");
  EXPECT_EQ(m_users.GetScoreRecord().RoleCount, 0);
  EXPECT_FALSE(std::filesystem::exists(m_userDir / "0000a1.usr")) << "her removal is saved now";
}
