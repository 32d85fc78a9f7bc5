// The patch's registry search and copies, without the window.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "patch_fixture.h"

namespace {

using tv::RegHive;
using tv::patch::CopyReplacing;

// Checks how the patch finds the installation in the registry and how it puts its files there,
// using hives and folders in a temporary tree from PatchFixture. ReadProgramPath yields the
// installation folder; CopySteps combines it with the patch's folder and a tick into four source
// and target pairs; PerformCopySteps runs such a row and reports a result for each, and
// CopyReplacing is one copy tested alone. Marker contents such as OLD_DLL and NEW_DLL show whether
// a target was replaced. Some tests change the environment, a signal handler or a resource limit,
// which belong to the whole process.
class ProgramPath : public PatchFixture {};

TEST_F(ProgramPath, MachineHiveFirstThenTheUsersWithTheFixedBuffer) {
  const std::string fits(127, 'a');  // 127 bytes and the terminating zero fill the buffer
  // With its terminating zero this needs 129 bytes, one too many. The value is then dropped whole,
  // not cut to 127 bytes, and the user's hive is asked as if the machine had none.
  const std::string tooLong(128, 'b');
  // The rows keep bare pointers into fits and tooLong, so those strings must outlive the table and
  // stay unchanged.
  struct Case {
    const char* name;
    const char* machine;  // nullptr: no value
    const char* user;
    std::string expected;
  } cases[] = {
      {"nothing anywhere", nullptr, nullptr, ""},
      {"user only", nullptr, "/opt/user", "/opt/user"},
      {"machine wins", "/opt/machine", "/opt/user", "/opt/machine"},
      {"empty machine value", "", "/opt/user", "/opt/user"},
      {"both empty", "", "", ""},
      {"127 bytes fit", fits.c_str(), nullptr, fits},
      {"128 bytes do not", tooLong.c_str(), nullptr, ""},
      {"too long, then the user's", tooLong.c_str(), "/opt/user", "/opt/user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // nullptr can only stand for "no value" if the values set by the row before are gone.
    ClearHives();
    if (c.machine) SetProgramPath(RegHive::LocalMachine, c.machine);
    if (c.user) SetProgramPath(RegHive::CurrentUser, c.user);
    EXPECT_EQ(tv::patch::ReadProgramPath(), c.expected);
  }
}

TEST_F(ProgramPath, ReadingCreatesTheMissingKeyInBothHives) {
  tv::RegKey key;
  // Shows that the key is missing at first, so the successful Open further down is the work of
  // ReadProgramPath. Reading has this side effect even when it finds nothing.
  ASSERT_NE(key.Open(RegHive::LocalMachine, tv::patch::PLAYER_KEY), tv::REG_ERROR_SUCCESS);
  EXPECT_EQ(tv::patch::ReadProgramPath(), "");
  EXPECT_EQ(key.Open(RegHive::LocalMachine, tv::patch::PLAYER_KEY), tv::REG_ERROR_SUCCESS);
  EXPECT_EQ(key.Open(RegHive::CurrentUser, tv::patch::PLAYER_KEY), tv::REG_ERROR_SUCCESS);
}

TEST_F(ProgramPath, AMachineHiveThatCannotBeWrittenGivesNothingAndTheUsersIsRead) {
  // A machine hive folder that cannot be made, whoever runs the test: under a file.
  ::unsetenv("TALVENOR_REGISTRY_DIR");
  // Making a folder below a plain file fails for root as well, whereas missing permissions would
  // not stop root.
  WriteFile(m_dir + "/plain-file", "");
  ::setenv("TALVENOR_MACHINE_REGISTRY_DIR", (m_dir + "/plain-file/talvenor").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
  // Must follow the changes to the environment, so that the value goes into the same store that
  // ReadProgramPath searches.
  SetProgramPath(RegHive::CurrentUser, "/opt/user");
  EXPECT_EQ(tv::patch::ReadProgramPath(), "/opt/user");
  ::unsetenv("TALVENOR_MACHINE_REGISTRY_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(PatchSteps, TheTableInTheWindowsFormWithASignedTick) {
  // The tick is a signed number and goes into the backup's name with its minus sign. The folders
  // are taken as given and joined to the names with backslashes, even when they are written with
  // slashes.
  auto steps = tv::patch::CopySteps("/opt/tv", "/media/patch", -1234);
  EXPECT_EQ(steps[0].from, "/opt/tv\\Talvenor_Ani.exe");
  EXPECT_EQ(steps[0].to, "/opt/tv\\Talvenor_Ani_-1234.exe");
  EXPECT_EQ(steps[1].from, "/media/patch\\Talvenor_Ani_vista.exe");
  EXPECT_EQ(steps[1].to, "/opt/tv\\Talvenor_Ani.exe");
  EXPECT_EQ(steps[2].from, "/media/patch\\button.ini");
  EXPECT_EQ(steps[2].to, "/opt/tv\\skin\\ani\\main\\button.ini");
  EXPECT_EQ(steps[3].from, "/media/patch\\audio2.dll");
  EXPECT_EQ(steps[3].to, "/opt/tv\\audio2.dll");
  // Only the backup reads from the installation; the other three sources are shipped with the
  // patch. CopyReplacing makes the same distinction with its last argument.
  EXPECT_TRUE(steps[0].fromInstall);
  EXPECT_FALSE(steps[1].fromInstall || steps[2].fromInstall || steps[3].fromInstall);
}

TEST(PatchSteps, TickCountIsMillisecondsSinceBoot) {
  std::ifstream uptime("/proc/uptime");
  double seconds = 0;
  uptime >> seconds;
  int32_t tick = tv::patch::TickCount();
  // The tick has 32 bits and turns negative after about 25 days, so both sides are compared as
  // unsigned 32-bit values. An uptime of 3000000 s is 3000000000 ms, which reads as -1294967296
  // when signed and as 3000000000 again after the cast. The tolerance covers the time between the
  // two readings and the coarse steps of /proc/uptime.
  long long expected = (long long)(seconds * 1000.0);
  // /proc/uptime counts from boot with suspend, as the tick count does.
  EXPECT_NEAR(double(uint32_t(tick)), double(uint32_t(expected)), 100.0);
}

TEST(PatchSteps, OwnFolderIsThePathUpToTheLastSlash) {
  EXPECT_EQ(tv::patch::ModuleFileName(), fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(tv::patch::FolderOf("/opt/patch/talvenor-ani-patch"), "/opt/patch");
  // When the only slash is the first character, nothing is left before it. A name without a slash
  // gives the same empty result.
  EXPECT_EQ(tv::patch::FolderOf("/talvenor-ani-patch"), "");
  EXPECT_EQ(tv::patch::FolderOf("talvenor-ani-patch"), "");
}

class Copy : public PatchFixture {};

TEST_F(Copy, ReplacesWithoutFollowingLinksOutOfTheInstallation) {
  const std::string p = Inst();
  const std::string src = Q() + "/audio2.dll";
  // prepare alters a freshly built tree before the copy and check inspects it afterwards. The
  // lambdas hold references to the strings declared above, which therefore have to outlive the
  // table.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string source;
    std::string target;
    // Decides how a link as source is treated: with true, one leading out of the installation is
    // refused, as for the player's backup; with false it is followed, as for a shipped file.
    bool sourceInInstall;
    bool copied;
    std::function<void()> check;
  };
  const std::string outsideFile = Outside() + "/secret";
  // Rows with copied false also check that the old target or folder is as it was. The FIFO has no
  // writer, so an ordinary blocking open for reading would hang the test instead of failing it.
  Case cases[] = {
      {"existing target keeps its mode", [&] { ::chmod((p + "/audio2.dll").c_str(), 0750); }, src,
       p + "/audio2.dll", false, true,
       [&] {
         EXPECT_EQ(ReadFile(p + "/audio2.dll"), NEW_DLL);
         // The replaced file passes its permissions on to the new one, 0750 here. The next row
         // shows the exception: 04755 becomes 0755.
         EXPECT_EQ(ModeOf(p + "/audio2.dll"), 0750u);
       }},
      {"set-id bits are not kept", [&] { ::chmod((p + "/Talvenor_Ani.exe").c_str(), 04755); },
       Q() + "/Talvenor_Ani_vista.exe", p + "/Talvenor_Ani.exe", false, true,
       [&] { EXPECT_EQ(ModeOf(p + "/Talvenor_Ani.exe"), 0755u); }},
      {"a new file takes the source's mode", [] {}, Q() + "/Talvenor_Ani_vista.exe",
       p + "/Talvenor_Ani_7.exe", false, true,
       [&] {
         EXPECT_EQ(ReadFile(p + "/Talvenor_Ani_7.exe"), NEW_PLAYER);
         EXPECT_EQ(ModeOf(p + "/Talvenor_Ani_7.exe"), 0755u);
       }},
      {"a link as target is replaced, not written through",
       [&] {
         fs::remove(p + "/audio2.dll");
         fs::create_symlink(outsideFile, p + "/audio2.dll");
       },
       src, p + "/audio2.dll", false, true,
       [&] {
         EXPECT_FALSE(fs::is_symlink(p + "/audio2.dll"));
         EXPECT_EQ(ReadFile(p + "/audio2.dll"), NEW_DLL);
         // Had the copy been written through the link, the new contents would have ended up here.
         EXPECT_EQ(ReadFile(outsideFile), "outside\n");
       }},
      {"a hard link as target is detached",
       [&] {
         fs::remove(p + "/audio2.dll");
         // Both names now share one file, so writing in place would change the outside one too.
         // Only putting a new file under the name keeps them apart.
         fs::create_hard_link(outsideFile, p + "/audio2.dll");
       },
       src, p + "/audio2.dll", false, true,
       [&] {
         EXPECT_EQ(ReadFile(p + "/audio2.dll"), NEW_DLL);
         EXPECT_EQ(ReadFile(outsideFile), "outside\n");
       }},
      {"a linked folder leading outside is refused",
       [&] {
         fs::remove_all(p + "/skin");
         // Rebuilds the folders below skin/ outside, so the target path leads to an existing file.
         // The refusal then comes from where the path leads, not from a missing folder.
         fs::create_directories(Outside() + "/ani/main");
         WriteFile(Outside() + "/ani/main/button.ini", OLD_INI);
         fs::create_directory_symlink(Outside(), p + "/skin");
       },
       Q() + "/button.ini", p + "/skin/ani/main/button.ini", false, false,
       [&] { EXPECT_EQ(ReadFile(Outside() + "/ani/main/button.ini"), OLD_INI); }},
      {"a linked folder inside the installation is fine",
       [&] {
         fs::rename(p + "/skin/ani", p + "/skin/ani-1.0");
         // The relative target is resolved from skin/, so the path stays inside the installation.
         // The check reads the file through the folder's real name.
         fs::create_directory_symlink("ani-1.0", p + "/skin/ani");
       },
       Q() + "/button.ini", p + "/skin/ani/main/button.ini", false, true,
       [&] { EXPECT_EQ(ReadFile(p + "/skin/ani-1.0/main/button.ini"), NEW_INI); }},
      {"a missing folder is not made", [&] { fs::remove_all(p + "/skin/ani/main"); },
       Q() + "/button.ini", p + "/skin/ani/main/button.ini", false, false,
       [&] { EXPECT_FALSE(fs::exists(p + "/skin/ani/main")); }},
      {"a missing source leaves the target", [] {}, Q() + "/none.dll", p + "/audio2.dll", false,
       false, [&] { EXPECT_EQ(ReadFile(p + "/audio2.dll"), OLD_DLL); }},
      {"a FIFO as source is refused at once",
       [&] { ASSERT_EQ(::mkfifo((Q() + "/fifo").c_str(), 0644), 0); }, Q() + "/fifo",
       p + "/audio2.dll", false, false, [&] { EXPECT_EQ(ReadFile(p + "/audio2.dll"), OLD_DLL); }},
      {"a folder as source is refused", [] {}, Q(), p + "/audio2.dll", false, false,
       [&] { EXPECT_EQ(ReadFile(p + "/audio2.dll"), OLD_DLL); }},
      {"an installed player linked outside is not backed up",
       [&] {
         fs::remove(p + "/Talvenor_Ani.exe");
         // Following this link would copy a file from outside into the installation under the
         // backup's name.
         fs::create_symlink(outsideFile, p + "/Talvenor_Ani.exe");
       },
       p + "/Talvenor_Ani.exe", p + "/Talvenor_Ani_7.exe", true, false,
       [&] { EXPECT_FALSE(fs::exists(p + "/Talvenor_Ani_7.exe")); }},
      {"a shipped file may be a link", [&] {
         fs::remove(Q() + "/audio2.dll");
         fs::create_symlink(outsideFile, Q() + "/audio2.dll");
       },
       src, p + "/audio2.dll", false, true,
       [&] { EXPECT_EQ(ReadFile(p + "/audio2.dll"), "outside\n"); }},
      {"a folder in the target's place stays", [&] { fs::create_directory(p + "/board"); }, src,
       p + "/board", false, false, [&] { EXPECT_TRUE(fs::is_directory(p + "/board")); }},
      {"a file copied onto itself stays whole", [] {}, p + "/audio2.dll", p + "/audio2.dll", true,
       true, [&] { EXPECT_EQ(ReadFile(p + "/audio2.dll"), OLD_DLL); }},
      {"no installation folder", [&] { fs::remove_all(p); }, src, p + "/audio2.dll", false, false,
       [&] { EXPECT_FALSE(fs::exists(p)); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows delete, rename and link parts of all three folders, so each starts from empty ones. The
    // removal has to come before MakeInstallation and the writes below.
    fs::remove_all(p);
    fs::remove_all(Outside());
    fs::remove_all(Q());
    MakeInstallation(p);
    WriteFile(outsideFile, "outside\n");
    // The mode is given because the row with a new target expects to find 0755 there.
    WriteFile(Q() + "/Talvenor_Ani_vista.exe", NEW_PLAYER, 0755);
    WriteFile(Q() + "/button.ini", NEW_INI);
    WriteFile(Q() + "/audio2.dll", NEW_DLL);
    c.prepare();
    EXPECT_EQ(CopyReplacing(c.source, c.target, p, c.sourceInInstall), c.copied);
    c.check();
    // Holds after a refusal as after a success, and looks through the whole temporary tree, so a
    // leftover outside the installation counts too.
    ExpectNoTemporaries(m_dir);
  }
}

TEST_F(Copy, AFailedWriteLeavesTheOldFileWhole) {
  // A file size limit makes the write fail half-way, as a full disc would.
  std::string big(1 << 20, 'x');
  // Written before the limit is set, or this preparation would itself be cut off. The file has
  // 1048576 bytes and the limit is 65536, so the copy can get through a sixteenth of it.
  WriteFile(Q() + "/Talvenor_Ani_vista.exe", big, 0755);
  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Starts from the old values so that the hard limit stays as it is; an ordinary user could not
  // raise it again afterwards.
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  // By default this signal ends the process. When it is ignored, the write fails with an error
  // that CopyReplacing can handle.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and judged only after limit and handler are restored, so that they do not
  // affect the checks or later tests.
  bool copied = CopyReplacing(Q() + "/Talvenor_Ani_vista.exe", Inst() + "/Talvenor_Ani.exe", Inst(), false);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(copied);
  EXPECT_EQ(ReadFile(Inst() + "/Talvenor_Ani.exe"), OLD_PLAYER);
  EXPECT_EQ(ModeOf(Inst() + "/Talvenor_Ani.exe"), 0755u);
  ExpectNoTemporaries(m_dir);
}

TEST_F(Copy, StepsRunInOrderAndAFailureStopsNone) {
  // The installation written as a drive path: C: is the root file system.
  std::string windowsForm = "C:" + Inst();
  // Turns a folder such as /tmp/x into C:\tmp\x. The patch's own folder is passed with slashes
  // below, so both forms are used in one call.
  std::replace(windowsForm.begin(), windowsForm.end(), '/', '\\');
  ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
  // Takes away the source of the third step alone, which gives the single false in the expected
  // array; the fourth step must still run.
  fs::remove(Q() + "/button.ini");
  auto done = tv::patch::PerformCopySteps(windowsForm, Q(), 4242);
  EXPECT_EQ(done, (std::array<bool, 4>{true, true, false, true}));
  // If the player were replaced first, this backup would hold NEW_PLAYER and the old program would
  // be lost.
  EXPECT_EQ(ReadFile(Inst() + "/Talvenor_Ani_4242.exe"), OLD_PLAYER);  // backed up before replaced
  EXPECT_EQ(ReadFile(Inst() + "/Talvenor_Ani.exe"), NEW_PLAYER);
  EXPECT_EQ(ReadFile(Inst() + "/skin/ani/main/button.ini"), OLD_INI);
  EXPECT_EQ(ReadFile(Inst() + "/audio2.dll"), NEW_DLL);
  ::unsetenv("TALVENOR_MOUNT_TABLE");
}

}  // namespace
