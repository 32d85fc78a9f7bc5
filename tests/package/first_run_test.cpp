// The launcher's first start: the settings written into a private registry store, the
// learner's own folder of links, and the launcher handing over to the player.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app_paths.h"
#include "app/first_run.h"
#include "platform/registry.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Builds a small installation, runs the first start on it and reads back what that left in the
// registry store and the learner's folder. FirstRunTest makes the tree and fills m_places, which
// its tests hand to RunFirstRun; Set prepares registry values before the call, and Get, Link and
// ReadText look at the outcome after it. The store is found through TALVENOR_REGISTRY_DIR, which
// belongs to the whole process, so SetUp must come before Get or Set. A child process inherits the
// variable and so shares the store.
constexpr const char* PAGE_SETUP = "Software\\Microsoft\\Internet Explorer\\PageSetup";

// Failures come back as marker texts, so a missing key, a missing value and an empty value stay
// three different results in an EXPECT_EQ.
std::string Get(tv::RegHive hive, const char* key, const char* name) {
  tv::RegKey k;
  if (k.Open(hive, key) != tv::REG_ERROR_SUCCESS) return "<no key>";
  char buf[1024];
  if (k.QueryString(name, buf, sizeof buf) != tv::REG_ERROR_SUCCESS) return "<none>";
  return buf;
}

// A failed ASSERT leaves only this helper, not the test that called it, and needs the void return
// type.
void Set(tv::RegHive hive, const char* key, const char* name, const std::string& value) {
  tv::RegKey k;
  ASSERT_EQ(k.Create(hive, key), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(k.SetString(name, value), tv::REG_ERROR_SUCCESS);
}

// A file that cannot be opened gives an empty string, so comparing with a non-empty text also
// proves that the file exists.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FirstRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TALVENOR_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
    m_places.installFolder = m_dir / "opt";
    // Only the name is set here. The folder is not created, so its existence later shows that the
    // first run made it.
    m_places.userFolder = m_dir / "home/.local/share/talvenor-ani";
    for (const char* d : {"skin/ani/main", "Sound", "help", "bin", "patch", "user", "board"})
      fs::create_directories(m_places.installFolder + "/" + d);
    // The unnamed stream closes at the semicolon, so the text is on disc before the next step.
    std::ofstream(m_places.installFolder + "/Talvenor_Ani.exe") << "player";
    std::ofstream(m_places.installFolder + "/splash.bmp") << "BM";
  }
  void TearDown() override { ::unsetenv("TALVENOR_REGISTRY_DIR"); }

  // The installation as a learner meets it under /opt: no user/ or board/ to write into.
  void MakeInstallationReadOnly() {
    // One spoiled folder is enough in either branch: root loses board/ and keeps user/, anyone
    // else keeps board/ but cannot write into user/.
    if (::geteuid() == 0) {
      // Permissions do not stop root; an installation without the folders does.
      fs::remove(m_places.installFolder + "/board");
    } else {
      ::chmod((m_places.installFolder + "/user").c_str(), 0555);
    }
  }

  // Returns the target as stored in the link, without resolving it. The error_code form keeps
  // read_symlink from throwing, so a real folder, a plain file and a missing entry all give the
  // same marker.
  std::string Link(const std::string& name) {
    std::error_code ec;
    const fs::path p = fs::read_symlink(m_places.userFolder + "/" + name, ec);
    return ec ? "<not a link>" : p.string();
  }

  TempDir m_dir;
  tv::FirstRunPlaces m_places;
};

TEST_F(FirstRunTest, EmptyStoreGetsTheInstallationOrTheLearnersOwnFolder) {
  struct Case {
    const char* name;
    const char* storedPath;  // nullptr: no value
    bool readOnly;
    bool expectOwnFolder;
  };
  // An empty value and a path to a folder that does not exist count as no program path: both are
  // written over. Only the first row leaves the installation writable, so only there is it chosen
  // itself.
  const Case cases[] = {
      {"no value, writable installation", nullptr, false, false},
      {"no value, read-only installation", nullptr, true, true},
      {"empty value", "", true, true},
      {"folder that is gone", "/nonexistent/talvenor", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already called this once for the test, but each round ends by deleting the
    // tree, so the next needs it built again. Repeating it over an existing tree does no harm.
    SetUp();
    // Tests the pointer, not the text, so the row with "" really stores an empty value.
    if (c.storedPath) Set(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY, "Program Path", c.storedPath);
    if (c.readOnly) MakeInstallationReadOnly();

    const tv::FirstRunResult r = tv::RunFirstRun(m_places);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.wroteSettings);
    const std::string expected = c.expectOwnFolder ? m_places.userFolder : m_places.installFolder;
    EXPECT_EQ(r.programPath, expected);
    EXPECT_EQ(Get(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY, "Program Path"), expected);
    EXPECT_EQ(Get(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY, "Skin Name"), "ani");
    // Neither hive holds a page setup in these rows, so the first run's own default texts are
    // expected.
    EXPECT_EQ(Get(tv::RegHive::CurrentUser, PAGE_SETUP, "header"), "&w&bPage &p of &P");
    EXPECT_EQ(Get(tv::RegHive::CurrentUser, PAGE_SETUP, "footer"), "&u&b&d");
    // Checked in both directions: a start that can use the installation must not leave a learner's
    // folder behind.
    EXPECT_EQ(fs::exists(m_places.userFolder), c.expectOwnFolder);
    if (c.expectOwnFolder) {
      // The player reaches every installed file through the links ...
      for (const char* name : {"Talvenor_Ani.exe", "splash.bmp", "skin", "Sound", "help", "bin", "patch"})
        EXPECT_EQ(Link(name), m_places.installFolder + "/" + name) << name;
      EXPECT_TRUE(fs::is_directory(m_places.userFolder + "/skin/ani/main"));
      // ... and writes into folders of the learner's own.
      for (const char* name : {"user", "board"}) {
        // Link gives this marker for a missing entry too, so the next check is needed to prove
        // that a folder is there.
        EXPECT_EQ(Link(name), "<not a link>") << name;
        EXPECT_TRUE(fs::is_directory(m_places.userFolder + "/" + name)) << name;
        EXPECT_EQ(::access((m_places.userFolder + "/" + name).c_str(), W_OK), 0) << name;
      }
    }
    ::chmod((m_places.installFolder + "/user").c_str(), 0755);
    // Without this the next row would find the path stored by the last one and, as that folder
    // could still exist, keep it and write nothing.
    fs::remove_all(m_dir / "registry");
    fs::remove_all(m_dir / "opt");
    fs::remove_all(m_dir / "home");
  }
}

TEST_F(FirstRunTest, AnExistingProgramPathAndSettingsAreKept) {
  const std::string elsewhere = m_dir / "elsewhere";
  // The folder is empty and holds no player; that it exists is enough for the stored path to be
  // kept, even with a writable installation at hand.
  fs::create_directories(elsewhere);
  Set(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY, "Program Path", elsewhere);
  Set(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY, "Skin Name", "blue");
  Set(tv::RegHive::CurrentUser, PAGE_SETUP, "header", "mine");

  const tv::FirstRunResult r = tv::RunFirstRun(m_places);
  EXPECT_EQ(r.error, "");
  EXPECT_FALSE(r.wroteSettings);
  EXPECT_EQ(r.programPath, elsewhere);
  EXPECT_EQ(Get(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY, "Program Path"), elsewhere);
  EXPECT_EQ(Get(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY, "Skin Name"), "blue");
  // The user's page-setup key stays as it is, even without a footer.
  EXPECT_EQ(Get(tv::RegHive::CurrentUser, PAGE_SETUP, "header"), "mine");
  // The marker for a missing value, not for a missing key: the key exists with its header, and no
  // default footer was added to it.
  EXPECT_EQ(Get(tv::RegHive::CurrentUser, PAGE_SETUP, "footer"), "<none>");
  EXPECT_FALSE(fs::exists(m_places.userFolder));
}

// The middle source of three. The user's own page setup, where there is one, stays as in the test
// above; next come the machine's values, copied into the user's hive; the default texts are used
// when neither exists.
TEST_F(FirstRunTest, PageSetupComesFromTheMachineWhenItHasOne) {
  ::setenv("TALVENOR_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
  Set(tv::RegHive::LocalMachine, PAGE_SETUP, "header", "school header");
  Set(tv::RegHive::LocalMachine, PAGE_SETUP, "footer", "school footer");
  EXPECT_EQ(tv::RunFirstRun(m_places).error, "");
  EXPECT_EQ(Get(tv::RegHive::CurrentUser, PAGE_SETUP, "header"), "school header");
  EXPECT_EQ(Get(tv::RegHive::CurrentUser, PAGE_SETUP, "footer"), "school footer");
}

TEST_F(FirstRunTest, TheLearnersFolderFollowsAnUpdatedInstallation) {
  MakeInstallationReadOnly();
  // An ASSERT, because the steps below write into the learner's folder and make no sense without
  // it.
  ASSERT_EQ(tv::RunFirstRun(m_places).programPath, m_places.userFolder);
  // Two files as the player might leave them, one inside user/ and one at the top of the folder
  // among the links. Refreshing the links must touch neither.
  std::ofstream(m_places.userFolder + "/user/UserList.dat") << "scores";
  std::ofstream(m_places.userFolder + "/cap.htm") << "page";
  // An update drops splash.bmp, adds help.chm; the learner replaced Sound/ with their own.
  fs::remove(m_places.installFolder + "/splash.bmp");
  std::ofstream(m_places.installFolder + "/help.chm") << "help";
  // Removes just the link; the installation's Sound/ behind it stays. A real folder can then take
  // the name.
  fs::remove(m_places.userFolder + "/Sound");
  fs::create_directories(m_places.userFolder + "/Sound");

  const tv::FirstRunResult r = tv::RunFirstRun(m_places);
  EXPECT_EQ(r.error, "");
  // The stored path now names the learner's folder, which exists, so the settings are left alone
  // while the links are still brought up to date.
  EXPECT_FALSE(r.wroteSettings);
  // symlink_status looks at the link itself. A plain exists() follows it and would report false
  // for a dangling link as well, hiding one that was left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(m_places.userFolder + "/splash.bmp")));
  EXPECT_EQ(Link("help.chm"), m_places.installFolder + "/help.chm");
  EXPECT_EQ(Link("Sound"), "<not a link>");
  EXPECT_EQ(ReadText(m_places.userFolder + "/user/UserList.dat"), "scores");
  EXPECT_EQ(ReadText(m_places.userFolder + "/cap.htm"), "page");
  EXPECT_EQ(Link("Talvenor_Ani.exe"), m_places.installFolder + "/Talvenor_Ani.exe");
}

// A link the learner put at user/ or board/ (to a folder of their own) is theirs and
// stays; one an older start made into the installation gives way to a real folder.
TEST_F(FirstRunTest, TheLearnersOwnLinksAtUserAndBoardAreKept) {
  MakeInstallationReadOnly();
  ASSERT_EQ(tv::RunFirstRun(m_places).programPath, m_places.userFolder);
  const std::string mine = m_dir / "my-scores";
  fs::create_directories(mine);
  std::ofstream(mine + "/userlist.lst") << "names";
  // The first start made a real folder here, which has to go before a link can take its name.
  fs::remove_all(m_places.userFolder + "/user");
  fs::create_directory_symlink(mine, m_places.userFolder + "/user");
  fs::remove_all(m_places.userFolder + "/board");
  // Points at Sound/ because MakeInstallationReadOnly may have removed the installation's board/.
  // Any target inside the installation marks the link as not the learner's.
  fs::create_directory_symlink(m_places.installFolder + "/Sound", m_places.userFolder + "/board");

  const tv::FirstRunResult r = tv::RunFirstRun(m_places);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Link("user"), mine);
  EXPECT_EQ(ReadText(mine + "/userlist.lst"), "names");
  EXPECT_EQ(Link("board"), "<not a link>");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(m_places.userFolder + "/board")));
}

// The learner's folder is the learner's alone, also one an older start left open; a
// shared installation's user/ keeps what its administrator gave it.
TEST_F(FirstRunTest, TheLearnersFolderIsPrivateAndASharedOneIsLeftAsItIs) {
  // lstat keeps a link from passing for its target, and the mask 07777 keeps the set-id and sticky
  // bits next to the permissions. A path that cannot be read gives 0, which matches no expected
  // mode.
  auto mode = [](const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
  };
  const std::string shared = m_places.installFolder + "/user";
  ::chmod(shared.c_str(), 02775);
  // The installation is still writable here, so it is chosen, and its set-group-ID bit and group
  // write permission must survive.
  ASSERT_EQ(tv::RunFirstRun(m_places).programPath, m_places.installFolder);
  EXPECT_EQ(mode(shared), 02775u);

  // Forgets the path stored by the first half. It names an existing folder and would otherwise be
  // kept, so the learner's folder would not be used.
  tv::RegDeleteTree(tv::RegHive::CurrentUser, "Software");
  MakeInstallationReadOnly();
  // Only user/ is made beforehand, so the loop below covers both ways to 0700: two open folders
  // that are tightened from 0755, and board/, which is created new.
  fs::create_directories(m_places.userFolder + "/user");
  ::chmod(m_places.userFolder.c_str(), 0755);
  ::chmod((m_places.userFolder + "/user").c_str(), 0755);
  ASSERT_EQ(tv::RunFirstRun(m_places).programPath, m_places.userFolder);
  for (const std::string& folder : {m_places.userFolder, m_places.userFolder + "/user", m_places.userFolder + "/board"})
    EXPECT_EQ(mode(folder), 0700u) << folder;
}

TEST(FirstRunFolder, DefaultUserFolderFollowsXdgDataHome) {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A copy, because setenv may invalidate the text getenv pointed to. Afterwards data only tells
  // whether the variable was set at all.
  const std::string saved = data ? data : "";
  ::setenv("XDG_DATA_HOME", "/srv/data/", 1);
  // The slash at the end of the value is not doubled. A relative value, tried next, is ignored in
  // favour of the folder under HOME.
  EXPECT_EQ(tv::DefaultUserFolder(), "/srv/data/talvenor-ani");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::setenv("HOME", "/home/learner", 1);
  EXPECT_EQ(tv::DefaultUserFolder(), "/home/learner/.local/share/talvenor-ani");
  if (data) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

// The launcher records the installation, then becomes the installation's player with
// its arguments.
TEST_F(FirstRunTest, LauncherRunsTheFirstStartThenThePlayer) {
  const char* launcher = std::getenv("TALVENOR_LAUNCHER");
  ASSERT_NE(launcher, nullptr);
  MakeInstallationReadOnly();
  const std::string out = m_dir / "player-args";
  {
    // Replaces the placeholder player with a script that records its own path and arguments. The
    // block closes the stream before the fork, as Linux can refuse to execute a file that is open
    // for writing.
    std::ofstream player(m_places.installFolder + "/Talvenor_Ani.exe");
    player << "#!/bin/sh\necho \"$0 $*\" > '" << out << "'\n";
  }
  ::chmod((m_places.installFolder + "/Talvenor_Ani.exe").c_str(), 0755);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The two variables are set in the child alone and do not reach later tests. If execl fails,
  // _exit ends the child with 99 instead of letting it run on through the test program.
  if (pid == 0) {
    ::setenv("TALVENOR_INSTALL_DIR", m_places.installFolder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_dir / "home/.local/share").c_str(), 1);
    ::execl(launcher, launcher, "one", "two", static_cast<char*>(nullptr));
    ::_exit(99);
  }
  int status = 0;
  // A process keeps its pid through exec, so this waits for the player too and its output is
  // complete when read below.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The player is started by its path in the installation, although the stored program path is the
  // learner's folder.
  EXPECT_EQ(ReadText(out), m_places.installFolder + "/Talvenor_Ani.exe one two\n");
  EXPECT_EQ(Get(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY, "Program Path"), m_places.userFolder);
}

}  // namespace
