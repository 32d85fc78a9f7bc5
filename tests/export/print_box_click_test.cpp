// The print job's message box while the main window runs as a modal dialog, on a real X
// server: the learner's click goes through Xvfb (xdotool), so Qt's blocking of windows
// outside a modal one applies as it does on a desktop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "export/print_job.h"
#include "export/print_page_setup.h"
#include "platform/msgbox.h"
#include "platform/registry.h"

#include "print_test_util.h"
#include "qt_wait.h"
#include "temp_dir.h"
#include "xvfb_server.h"

namespace tv {
namespace {

const QString NO_PRINTER =
    QString::fromUtf8("프린터를 찾을 수 없습니다.\r\n\r\n프린터가 설치되어 있는지 확인해 주십시요.");

QMessageBox* ShownBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) return b;
  return nullptr;
}

// xdotool moves the pointer of the X server and clicks there, as a mouse would.
bool RealClick(const QPoint& global) {
  return QProcess::execute(QStringLiteral("xdotool"),
                           {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                            QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

TEST(PrintBoxOnX, AnsweredByARealClickWhileTheMainWindowIsModal) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool missing";
  CXvfb xvfb;
  if (!xvfb.Start("1024x768x24")) GTEST_SKIP() << xvfb.Error();
  ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "print_box_click_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  TempDir registry, helperDir, install;
  ::setenv("TALVENOR_REGISTRY_DIR", registry.Path().c_str(), 1);
  const std::string log = helperDir / "boxes.jsonl";
  ::setenv("TALVENOR_MSGBOX_LOG", log.c_str(), 1);
  ::unsetenv("TALVENOR_MSGBOX_ANSWERS");
  {
    RegKey key;
    ASSERT_EQ(key.Create(RegHive::CurrentUser, PAGE_SETUP_KEY), REG_ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("header", "h"), REG_ERROR_SUCCESS);
  }
  // The helper finds no printer.
  const std::string helper = helperDir / "helper.sh";
  std::ofstream(helper) << "#!/bin/sh\nexit " << PRINT_HELPER_NO_PRINTER << "\n";
  ::chmod(helper.c_str(), 0755);
  ::setenv("TALVENOR_PRINT_HELPER", helper.c_str(), 1);

  // The main window runs modally, as the player's does; the print starts from inside it.
  QDialog main;
  main.resize(1024, 768);
  main.move(0, 0);
  bool clicked = false, answered = false;
  QString shownText;
  QTimer::singleShot(0, &main, [&] {
    std::ofstream(install / "cap.htm") << "<html></html>";
    CPrintJob().Start(install / "cap.htm");
    QMessageBox* box = nullptr;
    if (!tv_test::WaitFor([&] { return (box = ShownBox()) != nullptr; }, 10000)) {
      main.reject();
      return;
    }
    shownText = box->text();
    if (!QTest::qWaitForWindowExposed(box)) ADD_FAILURE() << "the box was never shown";
    tv_test::Spin(200);  // mapped and placed by the server
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    clicked = ok && RealClick(ok->mapToGlobal(ok->rect().center()));
    answered = tv_test::WaitFor([] { return ShownBox() == nullptr; }, 5000);
    main.reject();
  });
  main.exec();

  ASSERT_FALSE(shownText.isEmpty()) << "no box appeared";
  EXPECT_EQ(shownText, QString(NO_PRINTER).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  ASSERT_TRUE(clicked) << "xdotool failed";
  EXPECT_TRUE(answered) << "the click did not reach the box";
  const std::string line = tv_test::ReadAll(log);
  EXPECT_NE(line.find("\"answer\":\"OK\""), std::string::npos) << line;
  EXPECT_NE(line.find("프린터를 찾을 수 없습니다."), std::string::npos) << line;
  ASSERT_TRUE(tv_test::WaitFor([] { return !CPrintJob::IsBusy(); }, 5000));
  ::unsetenv("TALVENOR_MSGBOX_LOG");
}

}  // namespace
}  // namespace tv
