// The real talvenor-ani-patch program, copied into a patch folder made by the test and
// started from there, with its own registry store and installation.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "patch_fixture.h"

extern char** environ;

namespace {

const std::string kStart = "Talvenor 애니메이션 - 비스타 패치를 시작합니다 ...";
const std::string kSearch = "Talvenor 애니메이션 - 레지스트리 검색 중 ...";
const std::string kCopy = "Talvenor 애니메이션 - 파일 복사 중 ...";
const std::string kDone = "Talvenor 애니메이션 - 비스타 패치가 완료되었습니다 ...";
const std::string kNotInstalled =
    "Talvenor 애니메이션이 정상적으로 설치되어 있지 않습니다.\n\r작업을 중지합니다.";

std::vector<nlohmann::json> ReadLines(const std::string& file) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

struct PatchRun {
  int status = -1;             // exit status; -1 when it did not end in time
  int32_t tickBefore = 0;      // the tick count around the run
  int32_t tickAfter = 0;
  double seconds = 0;
  std::vector<std::string> texts;  // the texts shown, in order
  std::string copies;              // which copy steps succeeded ("1101")
  std::string result;              // "accepted" or "cancelled"
  std::vector<nlohmann::json> boxes;
};

class PatchProgram : public PatchFixture {
 protected:
  void SetUp() override {
    PatchFixture::SetUp();
    const char* build = std::getenv("TALVENOR_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    // A copy, not a link: the program finds its files beside its own resolved path.
    fs::copy_file(std::string(build) + "/patch/talvenor-ani-patch", Program());
    ::chmod(Program().c_str(), 0755);
  }
  std::string Program() const { return Q() + "/talvenor-ani-patch"; }

  // extraArgs go on the command line (which the patch does not read); asLearner runs
  // it as a user who is not root when the test runs as root.
  PatchRun Start(std::vector<std::string> extraArgs = {}, bool asLearner = false) {
    const std::string patchLog = m_dir + "/patch.jsonl";
    const std::string boxLog = m_dir + "/boxes.jsonl";
    fs::remove(patchLog);
    fs::remove(boxLog);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (kv.rfind("TALVENOR_", 0) != 0 && kv.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(kv);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("TALVENOR_REGISTRY_DIR=" + Reg());
    env.push_back("TALVENOR_MOUNT_TABLE=/dev/null");
    env.push_back("TALVENOR_PATCH_LOG=" + patchLog);
    env.push_back("TALVENOR_MSGBOX_LOG=" + boxLog);
    env.push_back("TALVENOR_MSGBOX_ANSWERS=");  // boxes are answered OK without a window
    std::vector<char*> envp;
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::string program = Program();
    std::vector<char*> argv = {program.data()};
    for (std::string& a : extraArgs) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool dropRoot = asLearner && ::geteuid() == 0;
    if (dropRoot) {
      // The learner reads the patch folder and the store and writes the logs, nothing more.
      for (const std::string& log : {patchLog, boxLog}) WriteFile(log, "", 0666);
      ::chmod(m_dir.c_str(), 0755);
      ::chmod(Reg().c_str(), 0755);
      for (const auto& e : fs::recursive_directory_iterator(Reg())) ::chmod(e.path().c_str(), 0644);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // Qt's offscreen chatter
    PatchRun run;
    run.tickBefore = tv::patch::TickCount();
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = 0;
    if (dropRoot) {
      pid = ::fork();
      if (pid == 0) {
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
      }
      rc = pid > 0 ? 0 : errno;
    } else {
      rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    if (rc != 0) return run;
    for (int i = 0; i < 400; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (run.status < 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.tickAfter = tv::patch::TickCount();
    for (const auto& line : ReadLines(patchLog)) {
      if (line.contains("text")) run.texts.push_back(line["text"]);
      if (line.contains("copies")) run.copies = line["copies"];
      if (line.contains("result")) run.result = line["result"];
    }
    run.boxes = ReadLines(boxLog);
    return run;
  }

  static const std::vector<std::string>& AllTexts() {
    static const std::vector<std::string> texts = {kStart, kSearch, kCopy, kDone};
    return texts;
  }
};

TEST_F(PatchProgram, AValueOnlyInTheUsersHiveIsFoundAfterTheMachineHive) {
  SetProgramPath(tv::RegHive::CurrentUser, Inst());
  PatchRun run = Start();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.result, "accepted");
  EXPECT_EQ(run.texts, AllTexts());
  EXPECT_EQ(run.copies, "1111");
  EXPECT_TRUE(run.boxes.empty());
  ExpectPatched(Inst());
  // The backup is named with the tick count of the moment it was made.
  auto backups = Backups(Inst());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_GE(backups.begin()->first, run.tickBefore);
  EXPECT_LE(backups.begin()->first, run.tickAfter);
  // The machine hive was asked first: its key now exists, created by the search.
  tv::RegKey key;
  EXPECT_EQ(key.Open(tv::RegHive::LocalMachine, tv::patch::PLAYER_KEY), tv::REG_ERROR_SUCCESS);
  // One second, one, one, then half a second.
  EXPECT_GE(run.seconds, 4.5);
  EXPECT_LT(run.seconds, 10.0);
  ExpectNoTemporaries(m_dir);
}

TEST_F(PatchProgram, TheMachineHiveComesFirst) {
  const std::string other = m_dir + "/other";
  MakeInstallation(other);
  SetProgramPath(tv::RegHive::LocalMachine, Inst());
  SetProgramPath(tv::RegHive::CurrentUser, other);
  const auto untouched = Snapshot(other);
  PatchRun run = Start();
  EXPECT_EQ(run.result, "accepted");
  ExpectPatched(Inst());
  EXPECT_EQ(Snapshot(other), untouched);
}

TEST_F(PatchProgram, NoInstallationFolderShowsTheMessageAndChangesNoFile) {
  struct Case {
    const char* name;
    const char* machine;
    const char* user;
  };
  const std::string tooLong = Inst() + "/" + std::string(128, 'x');
  const Case cases[] = {
      {"no value", nullptr, nullptr},
      {"empty values", "", ""},
      {"a value longer than the buffer", tooLong.c_str(), nullptr},
  };
  const auto before = Snapshot(Inst());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearHives();
    if (c.machine) SetProgramPath(tv::RegHive::LocalMachine, c.machine);
    if (c.user) SetProgramPath(tv::RegHive::CurrentUser, c.user);
    PatchRun run = Start();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.result, "cancelled");
    EXPECT_EQ(run.texts, (std::vector<std::string>{kStart, kSearch}));
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0]["caption"], "Talvenor_Ani_Patch");
    EXPECT_EQ(run.boxes[0]["text"], kNotInstalled);
    EXPECT_EQ(run.boxes[0]["buttons"], "OK");
    EXPECT_EQ(Snapshot(Inst()), before);
    EXPECT_GE(run.seconds, 2.0);
    EXPECT_LT(run.seconds, 6.0);
  }
}

TEST_F(PatchProgram, WithoutButtonIniTheOtherTwoAreReplacedAndTheMissingFileIsSaid) {
  SetProgramPath(tv::RegHive::CurrentUser, Inst());
  fs::remove(Q() + "/button.ini");
  PatchRun run = Start();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.result, "failed");
  EXPECT_EQ(run.texts, AllTexts()) << "the program that runs was replaced";
  EXPECT_EQ(run.copies, "1101");
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_NE(run.boxes[0]["text"].get<std::string>().find(Q() + "/button.ini"), std::string::npos)
      << run.boxes[0]["text"];
  EXPECT_EQ(ReadFile(Inst() + "/Talvenor_Ani.exe"), NEW_PLAYER);
  EXPECT_EQ(ReadFile(Inst() + "/audio2.dll"), NEW_DLL);
  EXPECT_EQ(ReadFile(Inst() + "/skin/ani/main/button.ini"), OLD_INI);
}

TEST_F(PatchProgram, RunTwiceKeepsTwoBackupsTheSecondOfThePatchedProgram) {
  SetProgramPath(tv::RegHive::CurrentUser, Inst());
  PatchRun first = Start();
  PatchRun second = Start();
  EXPECT_EQ(first.result, "accepted");
  EXPECT_EQ(second.result, "accepted");
  auto backups = Backups(Inst());
  ASSERT_EQ(backups.size(), 2u);
  auto older = backups.begin(), newer = std::next(backups.begin());
  EXPECT_EQ(ReadFile(Inst() + "/" + older->second), OLD_PLAYER);
  EXPECT_EQ(ReadFile(Inst() + "/" + newer->second), NEW_PLAYER);
  EXPECT_EQ(ModeOf(Inst() + "/" + newer->second), 0755u);
  EXPECT_GE(newer->first, second.tickBefore);
  EXPECT_EQ(ReadFile(Inst() + "/Talvenor_Ani.exe"), NEW_PLAYER);
}

TEST_F(PatchProgram, CopiesFollowNoLinkOutOfTheInstallation) {
  SetProgramPath(tv::RegHive::CurrentUser, Inst());
  // The installed player is a link to a file elsewhere, and the skin folder a link to a
  // shared folder: neither outside file may be read into a backup or overwritten.
  WriteFile(Outside() + "/player", "someone else's program\n", 0755);
  WriteFile(Outside() + "/skin/ani/main/button.ini", OLD_INI);
  fs::remove(Inst() + "/Talvenor_Ani.exe");
  fs::create_symlink(Outside() + "/player", Inst() + "/Talvenor_Ani.exe");
  fs::remove_all(Inst() + "/skin");
  fs::create_directory_symlink(Outside() + "/skin", Inst() + "/skin");
  const auto outside = Snapshot(Outside());
  PatchRun run = Start();
  EXPECT_EQ(run.result, "failed");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.copies, "0101");
  EXPECT_EQ(run.boxes.size(), 1u) << "the refused backup and button.ini are said";
  EXPECT_EQ(Snapshot(Outside()), outside);
  EXPECT_TRUE(Backups(Inst()).empty());
  EXPECT_FALSE(fs::is_symlink(Inst() + "/Talvenor_Ani.exe"));
  EXPECT_EQ(ReadFile(Inst() + "/Talvenor_Ani.exe"), NEW_PLAYER);
  EXPECT_EQ(ModeOf(Inst() + "/Talvenor_Ani.exe"), 0755u);
  EXPECT_EQ(ReadFile(Inst() + "/audio2.dll"), NEW_DLL);
}

// The package's layout: "Program Path" is the learner's folder of links into the
// installation. What runs is the installation, so that is what is patched; the
// learner's links stay links.
TEST_F(PatchProgram, TheLearnersFolderOfLinksPatchesTheInstallationItLeadsTo) {
  const std::string own = m_dir + "/home/.local/share/talvenor-ani";
  fs::create_directories(own + "/user");
  fs::create_directories(own + "/board");
  for (const char* name : {"Talvenor_Ani.exe", "skin", "audio2.dll"})
    fs::create_symlink(Inst() + "/" + name, own + "/" + name);
  const auto links = Snapshot(own);
  SetProgramPath(tv::RegHive::CurrentUser, own);
  PatchRun run = Start();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.result, "accepted");
  EXPECT_EQ(run.copies, "1111");
  EXPECT_EQ(run.texts, AllTexts());
  ExpectPatched(Inst());
  EXPECT_EQ(Snapshot(own), links);
}

// A learner on an installation only root may write: nothing can be patched, and the
// patch says so and fails instead of reporting a completion.
TEST_F(PatchProgram, AnInstallationThatCannotBeWrittenIsSaidAndNothingIsReported) {
  SetProgramPath(tv::RegHive::CurrentUser, Inst());
  if (::geteuid() != 0) ::chmod(Inst().c_str(), 0555);
  const auto before = Snapshot(Inst());
  PatchRun run = Start({}, true);
  ::chmod(Inst().c_str(), 0755);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.result, "failed");
  EXPECT_EQ(run.texts, (std::vector<std::string>{kStart, kSearch}));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_NE(run.boxes[0]["text"].get<std::string>().find(Inst()), std::string::npos) << run.boxes[0]["text"];
  EXPECT_EQ(Snapshot(Inst()), before);
}

// The command line goes to nobody: Qt does not take "-platform" from it either.
TEST_F(PatchProgram, QtIsGivenNoArguments) {
  SetProgramPath(tv::RegHive::CurrentUser, Inst());
  PatchRun run = Start({"-platform", "no-such-platform"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.result, "accepted");
  ExpectPatched(Inst());
}

}  // namespace
