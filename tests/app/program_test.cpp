// The real talvenor-ani program, started as a learner would start it, with its message
// boxes answered by the automation variables.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>

#include "app_fixture.h"

namespace {

class Program : public AppFixture {
 protected:
  // answers nullptr: boxes are shown and wait for a learner, so the process keeps running.
  pid_t Launch(const char* answers, const char* qtOption = nullptr, const char* qtValue = nullptr) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("TALVENOR_MSGBOX_LOG", Log().c_str(), 1);
      if (answers) ::setenv("TALVENOR_MSGBOX_ANSWERS", answers, 1);
      else ::unsetenv("TALVENOR_MSGBOX_ANSWERS");
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 2);  // Qt's offscreen chatter
      std::string exe = std::string(std::getenv("TALVENOR_BUILD_DIR")) + "/src/app/talvenor-ani";
      ::execl(exe.c_str(), exe.c_str(), qtOption, qtValue, nullptr);
      ::_exit(127);
    }
    return pid;
  }
  // Exit status, or -1 when it is still running after the timeout.
  static int WaitFor(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  static void Kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // The process holds a flock: it is past the single-instance check for good.
  static bool HoldsLock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    std::string needle = " " + std::to_string(pid) + " ";
    while (std::getline(locks, line))
      if (line.find("FLOCK") != std::string::npos && line.find(needle) != std::string::npos) return true;
    return false;
  }
  static bool WaitForLock(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
      if (HoldsLock(pid)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Log() { return m_dir / "boxes.jsonl"; }
  std::vector<nlohmann::json> Boxes() {
    std::vector<nlohmann::json> out;
    std::ifstream in(Log());
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
    return out;
  }
};

// The player reads no command line, and Qt is not given it either: a platform named
// there is not looked for.
TEST_F(Program, QtIsGivenNoArguments) {
  pid_t pid = Launch("", "-platform", "no-such-platform");
  EXPECT_EQ(WaitFor(pid, 20), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Program, NoProgramPathEndsWithoutAWord) {
  pid_t pid = Launch("");
  EXPECT_EQ(WaitFor(pid, 20), 0);
  EXPECT_TRUE(Boxes().empty());
  tv::RegKey key;
  EXPECT_EQ(key.Open(tv::RegHive::CurrentUser, "Software\\Vantrel\\Talvenor_Ani"), tv::REG_ERROR_SUCCESS);
}

TEST_F(Program, DiscPromptAnsweredFromTheScriptThenCancelled) {
  SetPlayerValue("Program Path", m_dir / "install");
  pid_t pid = Launch("OK,OK");
  EXPECT_EQ(WaitFor(pid, 20), 0);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  const char* answers[] = {"OK", "OK", "Cancel"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes[i]["caption"], "Talvenor");
    EXPECT_EQ(boxes[i]["text"],
              "CD-ROM에 학습 CD 타이틀을 삽입하신 후 확인 버튼을 눌러주세요.\r\n취소버튼을 누르시면 종료됩니다.");
    EXPECT_EQ(boxes[i]["buttons"], "OKCANCEL");
    EXPECT_EQ(boxes[i]["answer"], answers[i]);
  }
}

TEST_F(Program, SecondStartIsRefusedWhileTheFirstRunsAndAcceptedAfterItDies) {
  SetPlayerValue("Program Path", m_dir / "install");
  MapDrive('E', true);
  // The first start goes as far as the main dialog, whose first box waits for a learner.
  pid_t first = Launch(nullptr);
  ASSERT_TRUE(WaitForLock(first));
  EXPECT_EQ(WaitFor(first, 1), -1) << "the main dialog should keep the first start running";

  pid_t second = Launch("");
  EXPECT_EQ(WaitFor(second, 20), 0);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"], "Talvenor가 이미 실행 중입니다.");
  EXPECT_EQ(boxes[0]["buttons"], "OK");

  Kill(first);  // a crash: nobody releases the lock but the kernel
  pid_t third = Launch(nullptr);
  ASSERT_TRUE(WaitForLock(third));
  EXPECT_EQ(WaitFor(third, 1), -1);
  Kill(third);
  EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
