// The print options driven as a learner would: clicks at the picture's areas, the
// boxes, typing into the number edits and stepping the spin buttons.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_result.h"
#include "export/print_option_dlg.h"
#include "export/print_spin_button.h"
#include "platform/msgbox.h"

#include "print_test_util.h"
#include "temp_dir.h"

namespace tv {
namespace {

// Opens the real print options dialog again and again and plays the learner inside it with mouse
// clicks and keys. Run starts the dialog modally, lets a script act from a timer within the
// dialog's event loop, and copies the dialog's answers into the fixture once it has closed. A
// script checks what is shown while the dialog is open; the test then checks the result, the
// copied answers and the recorded message boxes. The cases cover the choice of languages, the
// limits on the caption numbers and how the edits and spin buttons keep the first number from
// passing the last.
const QString NUMBER_TEXT = QString::fromUtf8("양의 정수를 입력하십시오.");
const QString LANGUAGE_TEXT = QString::fromUtf8("최소한 1개의 언어를 선택하셔야 합니다.");
// Expected when the range is refused on printing or saving, as with 1..0 for a film without
// captions.
const QString RANGE_TEXT = QString::fromUtf8("캡션 범위 설정이 잘못되었습니다.");

// Holds the skin picture the dialog needs and what the last Run left behind. The message boxes add
// up over several runs, so tests that look at one run clear them first.
class PrintOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    tv_test::PrintTestApp();
    setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    tv_test::WritePrintPicture(m_skin.Path());
    // Boxes are answered at once; a real one would wait for a click inside the running script.
    SetMessageBoxHandler([this](const MsgBoxRequest& box) {
      m_boxes.push_back(box.text);
      return MsgAnswer::Ok;
    });
  }
  // The handler refers to this fixture and must not outlive it.
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  // Runs the dialog for captions 1..max; the script acts inside it. Still open: -1.
  int Run(unsigned max, const std::function<void(CPrintOptionDlg&)>& script, std::string skin = {}) {
    CPrintOptionDlg dialog(nullptr, skin.empty() ? m_skin.Path() : skin);
    dialog.SetCaptionRange(1, max);
    // The dialog is the timer's context object. If DoModal returns without running an event loop,
    // as it may for a missing picture, the timer dies with the dialog and the script is not called
    // on a dialog that is gone.
    QTimer::singleShot(0, &dialog, [&] {
      script(dialog);
      // Closes a dialog that the script left open, since DoModal would otherwise never return. A
      // dialog already closed by the script is left alone, so its own result is kept.
      if (dialog.isVisible()) dialog.done(-1);
    });
    const int result = dialog.DoModal();
    // Copied whatever the result was, so after a cancel these are just the dialog's last values.
    m_from = dialog.m_nFrom;
    m_to = dialog.m_nTo;
    m_english = dialog.m_bEnglish;
    m_korean = dialog.m_bKorean;
    m_save = dialog.IsSaveToFile();
    return result;
  }

  // Clicks the middle of an area of the picture. The HIT_ value is the index into the dialog's own
  // table, so the tests follow when an area moves.
  static void ClickArea(CPrintOptionDlg& d, int hit) {
    QTest::mouseClick(&d, Qt::LeftButton, {}, CPrintOptionDlg::PrintHitRects()[size_t(hit)].Center());
  }
  static void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center()); }
  // Key by key: every key is a change of the text.
  static void Retype(QLineEdit* edit, const QString& text) {
    // With the whole text selected, the first key replaces it. Typing an empty text would change
    // nothing, so Backspace empties the edit instead.
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Backspace);
    else
      QTest::keyClicks(edit, text);
  }
  // Pasted over the whole text: one change.
  static void Paste(QLineEdit* edit, const QString& text) {
    // QLineEdit's insert replaces the selection in one step, so the dialog's rules see the
    // finished number and none of its beginnings.
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Backspace);
    else
      edit->insert(text);
  }
  static void Spin(CSpinButton* spin, int direction) {
    // A positive direction means the up arrow, and zero or less the down arrow.
    const QRect arrow = direction > 0 ? spin->UpArrowRect() : spin->DownArrowRect();
    QTest::mouseClick(spin, Qt::LeftButton, {}, arrow.center());
  }
  // What the learner sees: both numbers, both spin positions.
  static std::vector<int> Shown(CPrintOptionDlg& d) {
    // An edit without a number counts as 0 here, and leading zeros vanish: "007" gives 7. Where
    // the exact text matters, it is compared separately.
    return {d.FromEdit()->text().toInt(), d.ToEdit()->text().toInt(), d.FromSpin()->GetPos(),
            d.ToSpin()->GetPos()};
  }

  TempDir m_skin;
  std::vector<QString> m_boxes;
  unsigned m_from = 0, m_to = 0;
  // The languages start at -1, which is neither off nor on, so values that Run never filled in
  // cannot pass for an answer.
  int m_english = -1, m_korean = -1;
  bool m_save = false;
};

TEST_F(PrintOptions, OpensWithBothLanguagesAndAllCaptions) {
  Run(20, [&](CPrintOptionDlg& d) {
    EXPECT_EQ(d.size(), QSize(tv_test::PRINT_PICTURE_WIDTH, tv_test::PRINT_PICTURE_HEIGHT));
    EXPECT_TRUE(d.EnglishBox()->isChecked());
    EXPECT_TRUE(d.KoreanBox()->isChecked());
    EXPECT_TRUE(d.AllBox()->isChecked());
    EXPECT_FALSE(d.RangeBox()->isChecked());
    EXPECT_EQ(d.FromEdit()->text(), "1");
    EXPECT_EQ(d.ToEdit()->text(), "20");
    EXPECT_EQ(Shown(d), (std::vector<int>{1, 20, 1, 20}));
    // While all captions are chosen the numbers are fixed, so neither edits nor spin buttons take
    // input.
    for (QWidget* w : std::initializer_list<QWidget*>{d.FromEdit(), d.ToEdit(), d.FromSpin(), d.ToSpin()})
      EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(d.FromSpin()->Lower(), 1);
    EXPECT_EQ(d.ToSpin()->Upper(), 20);
  });
  EXPECT_TRUE(m_boxes.empty());

  // Without its picture the dialog gives 0, which differs from the -1 of a dialog the script left
  // open, and tells the learner with one box.
  EXPECT_EQ(Run(20, [](CPrintOptionDlg&) {}, m_skin.Path() + "/none"), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], QString::fromUtf8("스킨 이미지 오류입니다.\r\n\r\nTalvenor를 다시 설치하십시요."));
}

TEST_F(PrintOptions, PrintSaveAndCancel) {
  // A case names one way to leave the dialog and what should come of it. Saving also ends with
  // IDOK; the save flag tells it from printing.
  struct Case {
    const char* name;
    std::function<void(CPrintOptionDlg&)> act;
    int result;
    bool save;
  } cases[] = {
      {"print", [](CPrintOptionDlg& d) { ClickArea(d, CPrintOptionDlg::HIT_PRINT); }, IDOK, false},
      {"save", [](CPrintOptionDlg& d) { ClickArea(d, CPrintOptionDlg::HIT_SAVE); }, IDOK, true},
      {"cancel", [](CPrintOptionDlg& d) { ClickArea(d, CPrintOptionDlg::HIT_CANCEL); }, IDCANCEL, false},
      {"escape", [](CPrintOptionDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL, false},
      // Enter reaches the default button, which prints as the Print area does.
      {"enter", [](CPrintOptionDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, IDOK, false},
      {"outside every area", [](CPrintOptionDlg& d) { QTest::mouseClick(&d, Qt::LeftButton, {}, {335, 260}); },
       -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(20, c.act), c.result) << c.name;
    // The choices matter once the learner has confirmed; after a cancel, or with the dialog still
    // open, there is nothing to compare.
    if (c.result != IDOK) continue;
    EXPECT_EQ(m_save, c.save) << c.name;
    EXPECT_EQ(m_from, 1u);
    EXPECT_EQ(m_to, 20u);
    EXPECT_EQ(m_english, 1);
    EXPECT_EQ(m_korean, 1);
  }
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PrintOptions, LanguagesAndRangeAreCheckedInThatOrder) {
  // A film without captions: the range 1..0 is always refused.
  for (int hit : {CPrintOptionDlg::HIT_PRINT, CPrintOptionDlg::HIT_SAVE}) {
    m_boxes.clear();
    EXPECT_EQ(Run(0, [&](CPrintOptionDlg& d) {
                // With a highest caption of 0 the last number falls below the first, and this
                // range is left standing as 1..0 until the learner confirms.
                EXPECT_EQ(d.ToEdit()->text(), "0");
                ClickArea(d, hit);
                // A refused range leaves the dialog open, so that Run has to close it and returns
                // -1.
                EXPECT_TRUE(d.isVisible());
              }),
              -1);
    EXPECT_EQ(m_boxes, std::vector<QString>{RANGE_TEXT});
  }
  // Both languages off: that message alone, before the range is looked at.
  m_boxes.clear();
  // The range is wrong here as well, so seeing just the language message proves which check comes
  // first. The area and the Enter key each bring it once, which makes two.
  Run(0, [&](CPrintOptionDlg& d) {
    ClickBox(d.EnglishBox());
    ClickBox(d.KoreanBox());
    ClickArea(d, CPrintOptionDlg::HIT_PRINT);
    QTest::keyClick(&d, Qt::Key_Return);
  });
  EXPECT_EQ(m_boxes, (std::vector<QString>{LANGUAGE_TEXT, LANGUAGE_TEXT}));
  // One language is enough.
  m_boxes.clear();
  EXPECT_EQ(Run(5, [&](CPrintOptionDlg& d) {
              ClickBox(d.EnglishBox());
              ClickArea(d, CPrintOptionDlg::HIT_SAVE);
            }),
            IDOK);
  // English was switched off and Korean left on, and the save area ends the dialog without a
  // message.
  EXPECT_EQ(m_english, 0);
  EXPECT_EQ(m_korean, 1);
  EXPECT_TRUE(m_save);
  EXPECT_TRUE(m_boxes.empty());
}

// Typing into the number edits of a range over captions 1..20. Each case starts from
// the numbers `from`..`to` and puts a text into one edit, pasted (one change) or key by
// key (a change per key: the rules act on every intermediate number).
TEST_F(PrintOptions, TypingClampsAndPulls) {
  // The shown numbers are expected in the edits, in the spin buttons and in the dialog's result
  // alike. The flag numberMessage says whether the case brings the box asking for a positive
  // number.
  struct Case {
    const char* name;
    int from, to;
    bool intoFirst;
    bool keyByKey;
    QString typed;
    int shownFrom, shownTo;
    bool numberMessage;
  } cases[] = {
      {"zero becomes the lowest", 5, 9, true, false, "0", 1, 9, false},
      {"above the highest", 5, 9, false, false, "25", 5, 20, false},
      {"first above the last pulls it up", 5, 9, true, false, "12", 12, 12, false},
      {"first above the highest pulls the last to it", 5, 9, true, false, "99", 20, 20, false},
      {"last below the first pulls it down", 5, 9, false, false, "3", 3, 3, false},
      {"last typed zero", 5, 9, false, false, "0", 1, 1, false},
      {"leading zeros are dropped", 5, 9, true, false, "007", 7, 9, false},
      {"more digits than a number holds", 5, 9, false, false, "99999999999999999999", 5, 20, false},
      {"letters are not taken", 5, 9, true, false, "x", 5, 9, false},
      {"emptied edit", 5, 9, true, false, "", 5, 9, true},
      {"emptied last edit", 5, 9, false, false, "", 5, 9, true},
      // "2" pulls the first down to 2 before "25" is clamped to 20.
      {"typed 25 into the last", 5, 9, false, true, "25", 2, 20, false},
      // "0" is at once rewritten as "1", so "007" arrives as 1, 10, 107.
      {"typed 007 into the first", 5, 9, true, true, "007", 20, 20, false},
      {"typed 15 into the first", 5, 9, true, true, "15", 15, 15, false},
  };
  for (const Case& c : cases) {
    m_boxes.clear();
    Run(20, [&](CPrintOptionDlg& d) {
      // The edits are disabled until a range is chosen, so this click has to come first.
      ClickBox(d.RangeBox());
      // From 1..20, the last number 9 gives 1..9, and the first number 5 then gives 5..9. Neither
      // step pulls the other number along.
      Paste(d.ToEdit(), QString::number(c.to));
      Paste(d.FromEdit(), QString::number(c.from));
      // A wrong start ends the script here, and Run then closes the dialog.
      ASSERT_EQ(Shown(d), (std::vector<int>{c.from, c.to, c.from, c.to})) << c.name;
      QLineEdit* edit = c.intoFirst ? d.FromEdit() : d.ToEdit();
      // Typing 15 into the first number of 5..9 passes through 1..9, and the second key then pulls
      // the last number up to give 15..15. Pasting 99 is cut to 20 first and then pulls the last
      // number to 20.
      if (c.keyByKey)
        Retype(edit, c.typed);
      else
        Paste(edit, c.typed);
      EXPECT_EQ(Shown(d), (std::vector<int>{c.shownFrom, c.shownTo, c.shownFrom, c.shownTo})) << c.name;
      // Compared as text, because the comparison of numbers above would take "007" for 7 and miss
      // zeros that were not dropped.
      EXPECT_EQ(d.FromEdit()->text(), QString::number(c.shownFrom)) << c.name;
      EXPECT_EQ(d.ToEdit()->text(), QString::number(c.shownTo)) << c.name;
      ClickArea(d, CPrintOptionDlg::HIT_PRINT);
    });
    // An emptied edit brings one message and gets its old number back, so the click on print finds
    // a proper range and adds no second message.
    EXPECT_EQ(m_boxes, c.numberMessage ? std::vector<QString>{NUMBER_TEXT} : std::vector<QString>{}) << c.name;
    EXPECT_EQ(m_from, unsigned(c.shownFrom)) << c.name;
    EXPECT_EQ(m_to, unsigned(c.shownTo)) << c.name;
  }
}

TEST_F(PrintOptions, SteppingPullsAndStopsAtTheEnds) {
  // With captions 1..6, typing 3 into both edits leaves the range 3..3, where a step of either
  // number in the wrong direction must move both.
  Run(6, [&](CPrintOptionDlg& d) {
    ClickBox(d.RangeBox());
    Retype(d.FromEdit(), "3");
    Retype(d.ToEdit(), "3");
    Spin(d.FromSpin(), +1);  // the first passes the last: the last comes along
    EXPECT_EQ(Shown(d), (std::vector<int>{4, 4, 4, 4}));
    Spin(d.ToSpin(), -1);  // the last below the first: the first comes along
    Spin(d.ToSpin(), -1);
    // The two steps down went from 4..4 over 3..3 to 2..2.
    EXPECT_EQ(Shown(d), (std::vector<int>{2, 2, 2, 2}));
    Spin(d.ToSpin(), +1);
    // Moving the last number away from the first leaves the first where it is.
    EXPECT_EQ(Shown(d), (std::vector<int>{2, 3, 2, 3}));
    // Arrow keys step a spin button that has the focus.
    d.FromSpin()->setFocus();
    QTest::keyClick(d.FromSpin(), Qt::Key_Down);
    EXPECT_EQ(Shown(d), (std::vector<int>{1, 3, 1, 3}));
    QTest::keyClick(d.FromSpin(), Qt::Key_Down);  // the lowest already
    EXPECT_EQ(Shown(d), (std::vector<int>{1, 3, 1, 3}));
    // Three steps lead from 3 to 6; the other six must change nothing.
    for (int i = 0; i < 9; ++i) Spin(d.ToSpin(), +1);
    EXPECT_EQ(Shown(d), (std::vector<int>{1, 6, 1, 6})) << "never past the highest";
    ClickArea(d, CPrintOptionDlg::HIT_PRINT);
  });
  EXPECT_EQ(m_from, 1u);
  EXPECT_EQ(m_to, 6u);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PrintOptions, AllAfterARangeAndChoosingAgain) {
  Run(20, [&](CPrintOptionDlg& d) {
    // Disabled spin buttons do not step.
    Spin(d.FromSpin(), +1);
    // The click on the disabled button must leave both the numbers and the spin positions alone.
    EXPECT_EQ(Shown(d), (std::vector<int>{1, 20, 1, 20}));
    ClickBox(d.RangeBox());
    EXPECT_TRUE(d.FromEdit()->isEnabled());
    EXPECT_FALSE(d.AllBox()->isChecked());
    // The last number goes first and gives 1..7, then the first makes it 3..7.
    Retype(d.ToEdit(), "7");
    Retype(d.FromEdit(), "3");
    ClickBox(d.RangeBox());  // the chosen box again changes nothing
    EXPECT_TRUE(d.RangeBox()->isChecked());
    EXPECT_TRUE(d.ToSpin()->isEnabled());
    EXPECT_EQ(Shown(d), (std::vector<int>{3, 7, 3, 7}));
    ClickBox(d.AllBox());
    EXPECT_TRUE(d.AllBox()->isChecked());
    EXPECT_FALSE(d.RangeBox()->isChecked());
    // Going back to all captions drops the range 3..7 and restores the full one, rather than just
    // disabling the edits.
    EXPECT_EQ(Shown(d), (std::vector<int>{1, 20, 1, 20}));
    EXPECT_FALSE(d.ToEdit()->isEnabled());
    EXPECT_FALSE(d.FromSpin()->isEnabled());
    // A second click on a chosen box must not clear it, or neither box would be chosen.
    ClickBox(d.AllBox());
    EXPECT_TRUE(d.AllBox()->isChecked());
    ClickBox(d.RangeBox());  // the full range stays
    EXPECT_EQ(Shown(d), (std::vector<int>{1, 20, 1, 20}));
    EXPECT_TRUE(d.FromEdit()->isEnabled());
  });
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PrintOptions, OpensOnTheGeneratedSkin) {
  const char* build = std::getenv("TALVENOR_BUILD_DIR");
  std::string skin = build ? std::string(build) + "/skin/ani" : std::string();
  // The generated skin is a product of the build, so the test is skipped where the build folder is
  // not named or has no print picture.
  if (skin.empty() || !std::filesystem::exists(skin + "/other/print.bmp"))
    GTEST_SKIP() << "no generated skin in this build";
  EXPECT_EQ(Run(12, [&](CPrintOptionDlg& d) {
              // The clickable areas and the controls have fixed places, while the dialog takes its
              // size from the picture. A smaller picture would push some of them out of reach.
              for (const HitRect& r : CPrintOptionDlg::PrintHitRects()) {
                EXPECT_LE(r.right, d.width());
                EXPECT_LE(r.bottom, d.height());
              }
              for (QWidget* w : std::initializer_list<QWidget*>{d.EnglishBox(), d.KoreanBox(), d.AllBox(),
                                                                d.RangeBox(), d.FromEdit(), d.ToSpin()})
                EXPECT_TRUE(d.rect().contains(w->geometry())) << w->objectName().toStdString();
              // A click on the save area has to work with this picture too, and not just with the
              // one the tests draw.
              ClickArea(d, CPrintOptionDlg::HIT_SAVE);
            }, skin),
            IDOK);
  EXPECT_TRUE(m_save);
}

}  // namespace
}  // namespace tv
