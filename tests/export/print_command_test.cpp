// The print command end to end on the user interface thread: the options dialog, Qt's
// save dialog, the page written in place, and the print job with a stand-in helper that
// shows what the page setup was while it printed and holds the job open until told.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/dialog_result.h"
#include "export/html_page.h"
#include "export/print_command.h"
#include "export/print_job.h"
#include "export/print_option_dlg.h"
#include "export/print_page_setup.h"
#include "platform/msgbox.h"
#include "platform/registry.h"

#include "print_test_util.h"
#include "qt_wait.h"
#include "temp_dir.h"

namespace tv {
namespace {

const QString WRITE_FAILED = QString::fromUtf8("작업에 실패하였습니다.");
const QString BUSY = QString::fromUtf8("현재 프린트 작업이 종료 될때까지 기다려 주십시요.");
const QString PRINT_FAILED_KEY = QString::fromUtf8("프린트 실패.");
const QString SAVED = QString::fromUtf8("저장되었습니다");

// Keeps the user's hive as it was while printing and its arguments, then waits for
// the file "release" (or exits at once when "no-wait" exists) with the code in "exit".
const char* const HELPER_SCRIPT = R"(#!/bin/sh
dir=$TV_HELPER_DIR
cp "$TALVENOR_REGISTRY_DIR/HKEY_CURRENT_USER.reg" "$dir/seen.reg" 2>/dev/null
printf '%s\n' "$@" > "$dir/args.tmp" && mv "$dir/args.tmp" "$dir/args"
while [ ! -e "$dir/release" ] && [ ! -e "$dir/no-wait" ]; do sleep 0.01; done
rm -f "$dir/release"
code=0
[ -e "$dir/exit" ] && code=$(cat "$dir/exit")
exit $code
)";

class PrintCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    tv_test::PrintTestApp();
    setenv("TALVENOR_REGISTRY_DIR", m_registry.Path().c_str(), 1);
    setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    setenv("TV_HELPER_DIR", m_helperDir.Path().c_str(), 1);
    const std::string helper = m_helperDir / "helper.sh";
    std::ofstream(helper) << HELPER_SCRIPT;
    ::chmod(helper.c_str(), 0755);
    setenv("TALVENOR_PRINT_HELPER", helper.c_str(), 1);
    tv_test::WritePrintPicture(m_skin.Path());
    SetMessageBoxHandler([this](const MsgBoxRequest& box) {
      m_boxes.push_back(box);
      return MsgAnswer::Ok;
    });
  }
  void TearDown() override {
    // A job left running by a failed check is let go before the next test.
    std::ofstream(m_helperDir / "no-wait");
    tv_test::WaitFor([] { return !CPrintJob::IsBusy(); }, 10000);
    SetMessageBoxHandler(nullptr);
    unsetenv("TALVENOR_PRINT_HELPER");
  }

  static void MakePageSetupKey(RegHive hive, std::initializer_list<std::pair<const char*, const char*>> values) {
    RegKey key;
    ASSERT_EQ(key.Create(hive, PAGE_SETUP_KEY), REG_ERROR_SUCCESS);
    for (const auto& [name, value] : values) ASSERT_EQ(key.SetString(name, value), REG_ERROR_SUCCESS);
  }
  static std::string PageSetupValue(const char* name) {
    RegKey key;
    char buffer[600] = {};
    if (key.Open(RegHive::CurrentUser, PAGE_SETUP_KEY) != REG_ERROR_SUCCESS) return "<no key>";
    if (key.QueryString(name, buffer, sizeof buffer) != REG_ERROR_SUCCESS) return "<no value>";
    return buffer;
  }

  // Acts on each modal window as it opens: the options dialog, then the save dialog.
  struct Steps {
    std::function<void(CPrintOptionDlg&)> options;
    std::function<void(QFileDialog&)> save;
  };
  void RunCommand(const CCaptionData& film, const Steps& steps, std::string install = {}) {
    bool optionsDone = false, saveDone = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* d = qobject_cast<CPrintOptionDlg*>(modal); d && !optionsDone) {
        optionsDone = true;
        steps.options(*d);
        if (d->isVisible()) d->done(IDCANCEL);
      } else if (auto* f = qobject_cast<QFileDialog*>(modal); f && !saveDone) {
        saveDone = true;
        steps.save(*f);
        if (f->isVisible()) f->reject();
      } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        ADD_FAILURE() << "unexpected question: " << box->text().toStdString();
        box->reject();
      }
    });
    poll.start();
    RunPrintCommand(nullptr, film, m_skin.Path(), install.empty() ? m_install.Path() : install);
  }
  static void Click(CPrintOptionDlg& d, int hit) {
    QTest::mouseClick(&d, Qt::LeftButton, {}, CPrintOptionDlg::PrintHitRects()[size_t(hit)].Center());
  }
  static void ChooseRange(CPrintOptionDlg& d, int from, int to) {
    QTest::mouseClick(d.RangeBox(), Qt::LeftButton, {}, d.RangeBox()->rect().center());
    d.ToEdit()->selectAll();
    d.ToEdit()->insert(QString::number(to));
    d.FromEdit()->selectAll();
    d.FromEdit()->insert(QString::number(from));
  }
  static std::function<void(QFileDialog&)> SaveAs(const std::string& path) {
    return [path](QFileDialog& f) {
      // As the learner would: the name typed, then Save.
      f.selectFile(QString::fromStdString(path));
      QMetaObject::invokeMethod(&f, "accept");
    };
  }
  bool WaitForJob() { return tv_test::WaitFor([] { return !CPrintJob::IsBusy(); }, 10000); }
  bool WaitForHelper() {
    return tv_test::WaitFor([this] { return std::filesystem::exists(m_helperDir / "args"); }, 10000);
  }
  void Release() { std::ofstream(m_helperDir / "release"); }
  std::vector<QString> Texts() const {
    std::vector<QString> t;
    for (const MsgBoxRequest& b : m_boxes) t.push_back(b.text);
    return t;
  }

  TempDir m_registry, m_skin, m_install, m_helperDir, m_saveDir;
  std::vector<MsgBoxRequest> m_boxes;
  CCaptionData m_film = tv_test::MakeFilm(6);
};

TEST_F(PrintCommand, SavingNamesTheFileAndReplacesWithoutAsking) {
  struct Case {
    const char* chosen;
    const char* written;
  } cases[] = {
      {"notes", "notes.htm"},
      {"notes.txt", "notes.txt"},
      {"it's my notes", "it's my notes.htm"},
      {"-dash", "-dash.htm"},
      {"자막 모음", "자막 모음.htm"},
  };
  for (const Case& c : cases) {
    const std::string target = m_saveDir / c.written;
    std::ofstream(target) << "an older file";
    RunCommand(m_film, {[](CPrintOptionDlg& d) {
                          ChooseRange(d, 2, 4);
                          Click(d, CPrintOptionDlg::HIT_SAVE);
                        },
                        SaveAs(m_saveDir / c.chosen)});
    EXPECT_EQ(tv_test::ReadAll(target), BuildCaptionPage(m_film, {2, 4, true, true})) << c.chosen;
  }
  // Each save is confirmed to the learner.
  EXPECT_EQ(Texts(), std::vector<QString>(std::size(cases), SAVED));
  EXPECT_FALSE(std::filesystem::exists(m_install / "cap.htm"));
  EXPECT_FALSE(std::filesystem::exists(m_helperDir / "args")) << "saving prints nothing";
  // Only the pages themselves are in the folder: no temporary file is left.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(m_saveDir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 5);
}

// The save dialog opens in the learner's documents folder with the film's title as the
// name; taking it as offered saves there.
TEST_F(PrintCommand, SaveDialogOffersTheTitleInTheDocumentsFolder) {
  TempDir home;
  const char* oldHome = getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.Path().c_str(), 1);
  const std::string documents = home / "Documents";
  std::filesystem::create_directories(documents);
  const CCaptionData film = tv_test::MakeFilm(3, tv_test::Cp949("토끼와 거북/2부"));
  QString folder, offered;
  RunCommand(film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_SAVE); },
                    [&](QFileDialog& f) {
                      folder = f.directory().absolutePath();
                      offered = f.selectedFiles().value(0);
                      QMetaObject::invokeMethod(&f, "accept");
                    }});
  setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(folder.toStdString(), documents);
  EXPECT_EQ(offered.toStdString(), documents + "/토끼와 거북_2부.htm");
  const std::string saved = documents + "/토끼와 거북_2부.htm";
  EXPECT_EQ(tv_test::ReadAll(saved), BuildCaptionPage(film, {1, 3, true, true}));
  EXPECT_EQ(Texts(), std::vector<QString>{SAVED});
}

TEST_F(PrintCommand, CancelOrAFolderThatCannotBeWritten) {
  // Cancel in either dialog: nothing is written.
  RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_CANCEL); }, {}});
  RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_SAVE); },
                      [](QFileDialog& f) { f.reject(); }});
  EXPECT_TRUE(std::filesystem::is_empty(m_saveDir.Path()));
  EXPECT_TRUE(m_boxes.empty());
  // Folders under /proc take no new files, not even from root.
  RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_SAVE); },
                      SaveAs("/proc/self/fdinfo/notes")});
  EXPECT_EQ(Texts(), std::vector<QString>{WRITE_FAILED});
  m_boxes.clear();
  RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_PRINT); }, {}}, "/proc");
  EXPECT_EQ(Texts(), std::vector<QString>{WRITE_FAILED});
  EXPECT_FALSE(CPrintJob::IsBusy()) << "nothing is printed";
  EXPECT_FALSE(std::filesystem::exists(m_helperDir / "args"));
}

TEST_F(PrintCommand, PrintingBlanksTheHeaderAndFooterAndPutsThemBack) {
  MakePageSetupKey(RegHive::CurrentUser, {});  // the key without values
  RunCommand(m_film, {[](CPrintOptionDlg& d) {
                        ChooseRange(d, 3, 3);
                        Click(d, CPrintOptionDlg::HIT_PRINT);
                      },
                      {}});
  const std::string page = m_install / "cap.htm";
  EXPECT_EQ(tv_test::ReadAll(page), BuildCaptionPage(m_film, {3, 3, true, true}));
  ASSERT_TRUE(WaitForHelper());
  EXPECT_TRUE(CPrintJob::IsBusy());
  // The helper was given the page as one argument after "--", with no shell between.
  EXPECT_EQ(tv_test::ReadAll(m_helperDir / "args"), "--\n" + page + "\n");
  const std::string seen = tv_test::ReadAll(m_helperDir / "seen.reg");
  EXPECT_NE(seen.find("\"header\" = string \" \""), std::string::npos) << seen;
  EXPECT_NE(seen.find("\"footer\" = string \" \""), std::string::npos) << seen;

  // A second request while the first prints: refused, but its page is written.
  std::filesystem::remove(m_helperDir / "args");
  RunCommand(m_film, {[](CPrintOptionDlg& d) {
                        ChooseRange(d, 5, 6);
                        Click(d, CPrintOptionDlg::HIT_PRINT);
                      },
                      {}});
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, BUSY);
  EXPECT_EQ(m_boxes[0].caption, "Talvenor");
  EXPECT_EQ(m_boxes[0].icon, MsgIcon::Information);
  EXPECT_EQ(tv_test::ReadAll(page), BuildCaptionPage(m_film, {5, 6, true, true}));

  Release();
  ASSERT_TRUE(WaitForJob());
  EXPECT_EQ(PageSetupValue("header"), "&w&bPage &p of &P");
  EXPECT_EQ(PageSetupValue("footer"), "&u&b&d");
  EXPECT_FALSE(std::filesystem::exists(m_helperDir / "args")) << "the refused request printed nothing";

  // Once the job has ended, Print works again; the learner's own values come back.
  MakePageSetupKey(RegHive::CurrentUser, {{"header", "mine &p"}, {"footer", ""}});
  RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_PRINT); }, {}});
  ASSERT_TRUE(WaitForHelper());
  Release();
  ASSERT_TRUE(WaitForJob());
  EXPECT_EQ(PageSetupValue("header"), "mine &p");
  EXPECT_EQ(PageSetupValue("footer"), "");
  tv_test::Spin(50);
  EXPECT_EQ(m_boxes.size(), 1u) << "no message from a good print";
}

TEST_F(PrintCommand, WithoutTheUsersPageSetupKeyNothingIsPrinted) {
  MakePageSetupKey(RegHive::LocalMachine, {{"header", "machine"}});
  RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_PRINT); }, {}});
  ASSERT_TRUE(WaitForJob());
  ASSERT_TRUE(tv_test::WaitFor([this] { return !m_boxes.empty(); }, 5000));
  EXPECT_EQ(m_boxes[0].text, PRINT_FAILED_KEY);
  EXPECT_EQ(m_boxes[0].icon, MsgIcon::Warning);
  EXPECT_FALSE(std::filesystem::exists(m_helperDir / "args"));
  EXPECT_EQ(PageSetupValue("header"), "<no key>");
  EXPECT_TRUE(std::filesystem::exists(m_install / "cap.htm")) << "the page was written before";
}

TEST_F(PrintCommand, HelperOutcomesAndARefusedRestore) {
  MakePageSetupKey(RegHive::CurrentUser, {{"header", "h"}, {"footer", "f"}});
  std::ofstream(m_helperDir / "no-wait");
  struct Case {
    const char* name;
    std::string helper;
    int exitCode;
    std::vector<QString> messages;
  } cases[] = {
      {"printed", "", 0, {}},
      {"no printer", "", 4, {QString::fromUtf8("프린터를 찾을 수 없습니다.\r\n\r\n프린터가 설치되어 있는지 확인해 주십시요.")}},
      {"print failed", "", 5, {QString::fromUtf8("인쇄에 실패하였습니다.")}},
      // A print action that cannot be started is not reported.
      {"no helper", m_helperDir / "missing", 0, {}},
  };
  for (const Case& c : cases) {
    m_boxes.clear();
    std::ofstream(m_helperDir / "exit") << c.exitCode;
    if (!c.helper.empty()) setenv("TALVENOR_PRINT_HELPER", c.helper.c_str(), 1);
    RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_PRINT); }, {}});
    ASSERT_TRUE(WaitForJob()) << c.name;
    tv_test::Spin(50);
    EXPECT_EQ(Texts(), c.messages) << c.name;
    EXPECT_EQ(PageSetupValue("header"), "h") << c.name;
    EXPECT_EQ(PageSetupValue("footer"), "f") << c.name;
  }
  setenv("TALVENOR_PRINT_HELPER", (m_helperDir / "helper.sh").c_str(), 1);

  // The store refuses the restore while the page prints: said after printing.
  std::filesystem::remove(m_helperDir / "no-wait");
  std::filesystem::remove(m_helperDir / "exit");
  std::filesystem::remove(m_helperDir / "args");
  m_boxes.clear();
  RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_PRINT); }, {}});
  ASSERT_TRUE(WaitForHelper());
  const std::string lock = RegHiveFile(RegHive::CurrentUser) + ".lock";
  std::filesystem::remove(lock);
  std::filesystem::create_directory(lock);
  Release();
  ASSERT_TRUE(WaitForJob());
  ASSERT_TRUE(tv_test::WaitFor([this] { return !m_boxes.empty(); }, 5000));
  EXPECT_EQ(Texts(), std::vector<QString>{QStringLiteral("RegSetValueEx() failed for header.")});
  EXPECT_EQ(PageSetupValue("header"), " ") << "left blank";
  std::filesystem::remove(lock);
}

// Quitting while a page prints: the end of the program waits a little, then puts the
// learner's header and footer back although the helper still runs.
TEST_F(PrintCommand, TheEndOfTheProgramPutsBackWhatAPrintStillRunningBlanked) {
  MakePageSetupKey(RegHive::CurrentUser, {{"header", "mine &p"}, {"footer", "foot"}});
  RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_PRINT); }, {}});
  ASSERT_TRUE(WaitForHelper());
  EXPECT_EQ(PageSetupValue("header"), " ");
  QElapsedTimer clock;
  clock.start();
  CPrintJob::FinishAtExit(300);
  EXPECT_GE(clock.elapsed(), 290) << "waited for the job first";
  EXPECT_TRUE(CPrintJob::IsBusy()) << "the helper still prints";
  EXPECT_EQ(PageSetupValue("header"), "mine &p");
  EXPECT_EQ(PageSetupValue("footer"), "foot");

  // The job ending later changes nothing more and says nothing.
  MakePageSetupKey(RegHive::CurrentUser, {{"header", "changed since"}});
  Release();
  ASSERT_TRUE(WaitForJob());
  tv_test::Spin(50);
  EXPECT_EQ(PageSetupValue("header"), "changed since");
  EXPECT_TRUE(m_boxes.empty());

  // A job that ends within the limit is waited for, and restores by itself.
  MakePageSetupKey(RegHive::CurrentUser, {{"header", "h2"}, {"footer", "f2"}});
  std::filesystem::remove(m_helperDir / "args");
  RunCommand(m_film, {[](CPrintOptionDlg& d) { Click(d, CPrintOptionDlg::HIT_PRINT); }, {}});
  ASSERT_TRUE(WaitForHelper());
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Release();
  });
  CPrintJob::FinishAtExit(5000);
  later.join();
  EXPECT_FALSE(CPrintJob::IsBusy());
  EXPECT_EQ(PageSetupValue("header"), "h2");
  EXPECT_EQ(PageSetupValue("footer"), "f2");
}

// Shown for real, the worker's box has no owner and is not modal: another window stays
// usable while it is up, and the box is logged when it is answered.
TEST_F(PrintCommand, TheWorkersBoxBlocksNoWindow) {
  SetMessageBoxHandler(nullptr);
  const std::string log = m_helperDir / "boxes.jsonl";
  setenv("TALVENOR_MSGBOX_LOG", log.c_str(), 1);
  QWidget window;
  window.show();
  CPrintJob().Start(m_install / "cap.htm");  // no PageSetup key: the job fails at once
  QMessageBox* box = nullptr;
  ASSERT_TRUE(tv_test::WaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    return box != nullptr;
  }, 10000));
  EXPECT_EQ(box->text(), PRINT_FAILED_KEY);
  EXPECT_EQ(box->windowTitle(), "Talvenor");
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->parentWidget(), nullptr);
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(QApplication::modalWindow());
  EXPECT_TRUE(window.isEnabled());
  EXPECT_TRUE(tv_test::ReadAll(log).empty()) << "logged once answered";
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  ASSERT_TRUE(tv_test::WaitFor([&] { return !tv_test::ReadAll(log).empty(); }, 5000));
  const std::string line = tv_test::ReadAll(log);
  EXPECT_NE(line.find("\"answer\":\"OK\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"caption\":\"Talvenor\""), std::string::npos) << line;
  unsetenv("TALVENOR_MSGBOX_LOG");
}

}  // namespace
}  // namespace tv
