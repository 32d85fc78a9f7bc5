/*
 * Checks message boxes, posted window messages and timers against a live Qt application. The box
 * tests take their answer either from an installed handler, with a JSON log read back line by
 * line, or from a real modal box that a polling timer clicks. The message and timer tests define
 * small QObject receivers that record what arrives once the event loop runs. The tests share one
 * application object, so each calls App() before it touches Qt.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/korean_ui.h"
#include "platform/msgbox.h"
#include "platform/timers.h"
#include "platform/winmsg.h"
#include "temp_dir.h"

namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so these sit at
// namespace scope and not on a stack.
int g_argc = 1;
char g_arg0[] = "platform_qt_tests";
char* g_argv[] = {g_arg0, nullptr};

// Built on the first call and never deleted: Qt allows one application object at a time, and the
// tests share it.
QApplication& App() {
  static QApplication* app = new QApplication(g_argc, g_argv);
  return *app;
}

std::vector<nlohmann::json> ReadLog(const std::string& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

TEST(MessageBox, HandlerAnswersAndEveryBoxIsLoggedWithItsExactText) {
  App();
  TempDir dir;
  std::string log = dir / "boxes.jsonl";
  ::setenv("TALVENOR_MSGBOX_LOG", log.c_str(), 1);
  std::vector<tv::MsgBoxRequest> seen;
  // The handler holds seen by reference, so it has to be removed before this test returns.
  tv::SetMessageBoxHandler([&](const tv::MsgBoxRequest& r) {
    seen.push_back(r);
    return r.buttons == tv::MsgButtons::YesNo ? tv::MsgAnswer::Yes : tv::MsgAnswer::Ok;
  });
  const QString text = QStringLiteral("첫 줄\r\n둘째 줄");
  EXPECT_EQ(tv::ShowMessageBox(nullptr, text), tv::MsgAnswer::Ok);
  EXPECT_EQ(tv::ShowMessageBox(nullptr, QStringLiteral("종료?"), QStringLiteral("Talvenor_Ani"),
                               tv::MsgButtons::YesNo),
            tv::MsgAnswer::Yes);
  tv::SetMessageBoxHandler(nullptr);
  ::unsetenv("TALVENOR_MSGBOX_LOG");

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "Talvenor");
  auto lines = ReadLog(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (nlohmann::json{{"caption", "Talvenor"}, {"text", "첫 줄\r\n둘째 줄"},
                                      {"buttons", "OK"}, {"answer", "OK"}}));
  EXPECT_EQ(lines[1]["caption"], "Talvenor_Ani");
  EXPECT_EQ(lines[1]["buttons"], "YESNO");
  EXPECT_EQ(lines[1]["answer"], "Yes");
}

// The program's Yes/No box, shown for real, has Qt's Korean button texts; the learner's
// answer is the button pressed.
TEST(MessageBox, StandardButtonsSpeakKorean) {
  App();
  ASSERT_TRUE(tv::LoadQtKoreanTranslations(App())) << "package qt6-translations-l10n";
  ::unsetenv("TALVENOR_MSGBOX_ANSWERS");
  QStringList texts;
  QTimer poll;
  poll.setInterval(5);
  // ShowMessageBox blocks until the box is answered, so the click has to come from a timer that
  // fires inside the box's own event loop.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Ticks before the box is up find no modal widget; once texts is filled, later ticks must not
    // click again.
    if (!box || !texts.isEmpty()) return;
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No})
      texts << (box->button(b) ? box->button(b)->text() : QStringLiteral("<none>"));
    box->button(QMessageBox::No)->click();
  });
  poll.start();
  EXPECT_EQ(tv::ShowMessageBox(nullptr, QStringLiteral("종료하시겠습니까?"), tv::kTalvenorCaption,
                               tv::MsgButtons::YesNo),
            tv::MsgAnswer::No);
  ASSERT_EQ(texts.size(), 2);
  // Only the start is compared, which leaves room for a shortcut suffix such as (&Y).
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("예"))) << texts[0].toStdString();
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral("아니요"))) << texts[1].toStdString();
  QMessageBox ok;
  ok.setStandardButtons(QMessageBox::Ok);
  EXPECT_TRUE(ok.button(QMessageBox::Ok)->text().startsWith(QStringLiteral("확인")))
      << ok.button(QMessageBox::Ok)->text().toStdString();
}

TEST(PostedMessages, ArriveInOrderOnTheReceiversThread) {
  App();
  struct Receiver : QObject {
    std::vector<std::tuple<unsigned, uintptr_t, intptr_t>> got;
    void customEvent(QEvent* e) override {
      if (auto* m = tv::AsWinMessage(e)) got.emplace_back(m->Message(), m->WParam(), m->LParam());
    }
  } receiver;
  tv::PostWinMessage(&receiver, tv::WM_COMMAND, 1005, 0);
  // The join makes the second post finish after the first, so the expected order is fixed.
  std::thread([&] { tv::PostWinMessage(&receiver, 0x7EA, 4200, -1); }).join();
  EXPECT_TRUE(receiver.got.empty());  // queued, not called
  QCoreApplication::processEvents();
  ASSERT_EQ(receiver.got.size(), 2u);
  EXPECT_EQ(receiver.got[0], std::make_tuple(tv::WM_COMMAND, uintptr_t(1005), intptr_t(0)));
  EXPECT_EQ(receiver.got[1], std::make_tuple(0x7EAu, uintptr_t(4200), intptr_t(-1)));
}

TEST(Timers, SettingAnIdAgainRestartsItAndKillStopsIt) {
  App();
  struct Owner : QObject {
    tv::CTimerTable timers{this};
    std::vector<int> fired;
    void timerEvent(QTimerEvent* e) override {
      int id = timers.IdOf(e);
      fired.push_back(id);
      // Killing the timer here makes it fire once; left running, a 10 ms period would add many
      // more entries within the 200 ms loop.
      timers.KillTimer(id);
    }
  } owner;
  owner.timers.SetTimer(1001, 5000);
  owner.timers.SetTimer(1001, 10);  // replaces the long period
  owner.timers.SetTimer(1003, 10);
  owner.timers.KillTimer(1003);
  QEventLoop loop;
  // 200 ms is well past the 10 ms period and well short of 5000, so fired would stay empty had the
  // first period survived.
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(owner.fired, std::vector<int>{1001});
  EXPECT_FALSE(owner.timers.IsActive(1001));
}

}  // namespace
