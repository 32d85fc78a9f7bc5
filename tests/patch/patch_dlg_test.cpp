// The patch window driven in this process: its layout, the timer chain at its real
// periods, keys and closing during the run, and the about box.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

#include "patch/about_dlg.h"
#include "patch/dialog_font.h"
#include "patch/patch_dlg.h"
#include "patch_fixture.h"
#include "platform/msgbox.h"

namespace {

using tv::patch::CDialogUnits;

int g_argc = 1;
char g_arg0[] = "patch_tests";
char* g_argv[] = {g_arg0, nullptr};

QApplication& App() {
  static QApplication* app = new QApplication(g_argc, g_argv);
  return *app;
}

const QString kStart = QStringLiteral("Talvenor 애니메이션 - 비스타 패치를 시작합니다 ...");
const QString kSearch = QStringLiteral("Talvenor 애니메이션 - 레지스트리 검색 중 ...");
const QString kCopy = QStringLiteral("Talvenor 애니메이션 - 파일 복사 중 ...");
const QString kDone = QStringLiteral("Talvenor 애니메이션 - 비스타 패치가 완료되었습니다 ...");

// Polls a step from inside the event loops of modal windows until it reports that it
// is done; stops with its scope.
class Poller {
 public:
  explicit Poller(std::function<bool()> step) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this, step] {
      if (step()) m_timer.stop();
    });
    m_timer.start();
  }

 private:
  QTimer m_timer;
};

TEST(DialogUnits, ConvertAsTheTemplatesDo) {
  EXPECT_EQ(tv::patch::MulDiv(35, 12, 8), 53);  // 52.5 rounds up
  EXPECT_EQ(tv::patch::MulDiv(-35, 12, 8), -53);
  EXPECT_EQ(tv::patch::MulDiv(7, 1, 0), -1);
  // Base units 6 x 12: a 9-point fixed-width face at 96 dots per inch.
  CDialogUnits du(6, 12);
  EXPECT_EQ(du.Size(260, 35), QSize(390, 53));
  EXPECT_EQ(du.Rect(27, 14, 206, 8), QRect(41, 21, 309, 12));
}

class PatchDialog : public PatchFixture {
 protected:
  void SetUp() override {
    App();
    PatchFixture::SetUp();
    tv::SetMessageBoxHandler([this](const tv::MsgBoxRequest& r) {
      m_boxes.push_back(r);
      return tv::MsgAnswer::Ok;
    });
  }
  void TearDown() override {
    tv::SetMessageBoxHandler(nullptr);
    PatchFixture::TearDown();
  }
  std::string ModuleFile() const { return Q() + "/talvenor-ani-patch"; }

  std::vector<tv::MsgBoxRequest> m_boxes;
};

TEST_F(PatchDialog, TemplateCaptionFontAndLayout) {
  CTalvenor_Ani_PatchDlg dlg(ModuleFile());
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Talvenor 애니메이션 - Patch"));
  EXPECT_EQ(dlg.StatusText(), kStart);
  EXPECT_EQ(dlg.StatusControl()->objectName(), QStringLiteral("1000"));
  // 굴림체 where it is installed, else the fixed-width Nanum face that stands in for it.
  const QString family = dlg.font().families().value(0);
  EXPECT_TRUE(family == QStringLiteral("굴림체") || family == QStringLiteral("NanumGothicCoding"))
      << family.toStdString();
  EXPECT_EQ(dlg.font().pointSize(), 9);
  CDialogUnits du = CDialogUnits::FromFont(dlg.font());
  EXPECT_GT(du.BaseX(), 3);
  EXPECT_GT(du.BaseY(), 8);
  EXPECT_EQ(dlg.size(), du.Size(260, 35));
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());  // a modal frame: not resizable
  EXPECT_EQ(dlg.StatusControl()->geometry(), du.Rect(27, 14, 206, 8));
  EXPECT_TRUE(dlg.windowFlags() & Qt::WindowCloseButtonHint);

  // The text is painted inside its control, in the Korean face (no empty boxes).
  QImage shot = dlg.grab().toImage();
  if (const char* dir = std::getenv("TALVENOR_PATCH_SHOTS")) shot.save(QString(dir) + "/patch.png");
  QRect text = dlg.StatusControl()->geometry();
  QRgb background = shot.pixel(1, 1);
  int inked = 0, strayInk = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) != background) (text.contains(x, y) ? inked : strayInk)++;
  EXPECT_GT(inked, 200);
  EXPECT_EQ(strayInk, 0);
}

TEST_F(PatchDialog, TheChainRunsAtItsPeriodsAndEnterOrEscapeChangeNothing) {
  SetProgramPath(tv::RegHive::CurrentUser, Inst());
  CTalvenor_Ani_PatchDlg dlg(ModuleFile());
  const QRect layout = CDialogUnits::FromFont(dlg.font()).Rect(27, 14, 206, 8);
  struct Seen {
    qint64 ms;
    QString text;
  };
  std::vector<Seen> seen;
  QElapsedTimer clock;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (seen.empty() || seen.back().text != dlg.StatusText()) {
      seen.push_back({clock.elapsed(), dlg.StatusText()});
      // Every text is shown whole, on the template's line.
      QLabel* label = dlg.StatusControl();
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
      EXPECT_LE(label->geometry().right(), dlg.width());
      EXPECT_EQ(label->height(), layout.height());
      EXPECT_EQ(label->pos(), layout.topLeft());
    }
  });
  // Enter and Escape in every phase of the run, before and after each step.
  QTimer keys;
  keys.setInterval(100);
  QSet<QString> pressedDuring;  // the texts shown when keys were pressed
  QObject::connect(&keys, &QTimer::timeout, [&] {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(&dlg, key);
    pressedDuring.insert(dlg.StatusText());
  });
  QTimer::singleShot(4250, &dlg, [&] {
    if (const char* dir = std::getenv("TALVENOR_PATCH_SHOTS"))
      dlg.grab().save(QString(dir) + "/patch-done.png");
  });
  clock.start();
  watch.start();
  keys.start();
  int result = dlg.DoModal();
  qint64 total = clock.elapsed();

  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(m_boxes.empty());
  ExpectPatched(Inst());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].text, kStart);
  EXPECT_EQ(seen[1].text, kSearch);
  EXPECT_EQ(seen[2].text, kCopy);
  EXPECT_EQ(seen[3].text, kDone);
  // 1 s, 1 s, 1 s and half a second. Never early; late only by what a loaded machine
  // may add. The copies and the registry flush hold the window while they run, so the
  // copy step's text is seen only after them: on a machine busy writing to its disc that
  // takes seconds. The period after them is a period again.
  const qint64 expected[] = {0, 2000, 3000, 4000};
  for (size_t i = 1; i < 4; ++i) EXPECT_GE(seen[i].ms, expected[i] - 5) << i;
  EXPECT_LT(seen[1].ms, expected[1] + 1500);
  EXPECT_LT(seen[2].ms, expected[2] + 5000);
  EXPECT_GE(seen[3].ms - seen[2].ms, 1000 - 5);
  EXPECT_LT(seen[3].ms - seen[2].ms, 1000 + 1500);
  EXPECT_GE(total, 4495);
  EXPECT_LT(total, 12000);
  for (const QString& text : {kStart, kSearch, kCopy, kDone})
    EXPECT_TRUE(pressedDuring.contains(text)) << text.toStdString();
}

TEST_F(PatchDialog, ClosingBeforeTheCopiesLeavesEveryFileAsItWas) {
  SetProgramPath(tv::RegHive::CurrentUser, Inst());
  struct Case {
    const char* name;
    int closeAtMs;
    std::function<void(CTalvenor_Ani_PatchDlg&)> close;
    QString textAtClose;
  } cases[] = {
      {"close box before the search", 500, [](CTalvenor_Ani_PatchDlg& d) { d.close(); }, kStart},
      {"window menu after the search", 2500,
       [](CTalvenor_Ani_PatchDlg& d) { d.OnSysCommand(CTalvenor_Ani_PatchDlg::SC_CLOSE); }, kSearch},
  };
  const auto before = Snapshot(Inst());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTalvenor_Ani_PatchDlg dlg(ModuleFile());
    QString textAtClose;
    QTimer::singleShot(c.closeAtMs, &dlg, [&] {
      textAtClose = dlg.StatusText();
      c.close(dlg);
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_EQ(textAtClose, c.textAtClose);
    // Wait past the whole chain: no timer of the closed window may still fire.
    QTest::qWait(5000 - c.closeAtMs);
    EXPECT_EQ(dlg.StatusText(), c.textAtClose);
    EXPECT_EQ(Snapshot(Inst()), before);
    EXPECT_TRUE(m_boxes.empty());
  }
}

TEST_F(PatchDialog, WindowMenuCommandsSixteenToThirtyOneOpenTheAboutBox) {
  CTalvenor_Ani_PatchDlg dlg(ModuleFile());
  for (unsigned id : {15u, 16u, 23u, 31u, 32u}) {
    SCOPED_TRACE(id);
    bool opened = false;
    QString title, version, publisher, ok;
    Poller poller([&] {
      auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
      if (!about) return false;
      opened = true;
      title = about->windowTitle();
      version = about->VersionText()->text();
      publisher = about->PublisherText()->text();
      ok = about->OkButton()->text();
      QMetaObject::invokeMethod(about->OkButton(), &QPushButton::click, Qt::QueuedConnection);
      return true;
    });
    dlg.OnSysCommand(id);
    QTest::qWait(30);
    bool expected = id >= 16 && id <= 31;
    EXPECT_EQ(opened, expected);
    if (expected) {
      EXPECT_EQ(title, QStringLiteral("Talvenor_Ani_Patch 정보"));
      EXPECT_EQ(version, QStringLiteral("Talvenor_Ani_Patch 버전 1.0"));
      EXPECT_FALSE(publisher.isEmpty());
      EXPECT_EQ(ok, QStringLiteral("확인"));
    }
  }
}

TEST_F(PatchDialog, TheContextMenuAndItsShortcutsOfferTheAboutBox) {
  CTalvenor_Ani_PatchDlg dlg(ModuleFile());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  const QString aboutItem = QStringLiteral("Talvenor_Ani_Patch 정보(&A)...");
  struct Case {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"right click", [&] {
         QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), dlg.mapToGlobal(QPoint(10, 10)));
         QApplication::sendEvent(&dlg, &event);
       }},
      {"Alt+Space", [&] { QTest::keyClick(&dlg, Qt::Key_Space, Qt::AltModifier); }},
      {"Shift+F10", [&] { QTest::keyClick(&dlg, Qt::Key_F10, Qt::ShiftModifier); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shortcuts go to the active window; the last about box may have taken that away.
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QStringList items;
    QString aboutTitle;
    int stage = 0;
    Poller poller([&] {
      if (stage == 0) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return false;
        for (QAction* a : menu->actions()) items << a->text();
        QAction* about = menu->findChild<QAction*>(QStringLiteral("aboutAction"));
        if (!about) about = menu->actions().value(menu->actions().size() - 1);
        menu->setActiveAction(about);
        stage = 1;
        // Queued: the about box runs its own loop, in which this poller must go on.
        QMetaObject::invokeMethod(menu, [menu] { QTest::keyClick(menu, Qt::Key_Return); },
                                  Qt::QueuedConnection);
        return false;
      }
      auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
      if (!box) return false;
      aboutTitle = box->windowTitle();
      QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
      return true;
    });
    c.open();
    QTest::qWait(50);
    EXPECT_TRUE(items.contains(aboutItem)) << items.join('|').toStdString();
    EXPECT_EQ(aboutTitle, QStringLiteral("Talvenor_Ani_Patch 정보"));
  }
  dlg.reject();
}

}  // namespace
