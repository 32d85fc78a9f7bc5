/*
 * Checks the file-backed registry at three levels: keys and values through RegKey, the hive text
 * through ParseHiveText and FormatHiveText, and the command-line tool through its exit status and
 * output. The Registry fixture points TALVENOR_REGISTRY_DIR at a fresh temporary folder, so a test
 * starts without hive files and can read the written text back from disk. RegistryPlace instead
 * clears the variables that choose the folder, to test the default location and its permissions.
 * Tests that exhaust descriptors or need several writers fork, and the children report through
 * their exit status.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "platform/registry.h"
#include "temp_dir.h"

namespace {

using tv::RegHive;
using tv::RegKey;

// The trailing backslash is deliberate input: it must not create or look for an extra, empty level
// below Talvenor_Ani.
constexpr const char* kKey = "Software\\Vantrel\\Talvenor_Ani\\";

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TALVENOR_REGISTRY_DIR", m_dir.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("TALVENOR_REGISTRY_DIR"); }
  // Reads the hive's bytes straight from disk and not through RegKey, so a test sees what was
  // really written.
  std::string HiveText(RegHive h = RegHive::CurrentUser) {
    std::string text;
    tv::ReadFileBytes(tv::RegHiveFile(h), text);
    return text;
  }
  TempDir m_dir;
};

TEST_F(Registry, HivesLiveInTheOverrideFolder) {
  EXPECT_EQ(tv::RegHiveFile(RegHive::CurrentUser), m_dir / "HKEY_CURRENT_USER.reg");
  EXPECT_EQ(tv::RegHiveFile(RegHive::LocalMachine), m_dir / "HKEY_LOCAL_MACHINE.reg");
}

TEST_F(Registry, OpenFailsForAMissingKeyAndCreateMakesItWithItsParents) {
  RegKey key;
  EXPECT_EQ(key.Open(RegHive::CurrentUser, kKey), tv::REG_ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(key.IsOpen());
  ASSERT_EQ(key.Create(RegHive::CurrentUser, kKey), tv::REG_ERROR_SUCCESS);
  RegKey parent;
  // This level was never created by name, only as a parent of kKey, and it is opened here in
  // another letter case.
  EXPECT_EQ(parent.Open(RegHive::CurrentUser, "software\\VANTREL"), tv::REG_ERROR_SUCCESS);
  std::vector<std::string> subkeys;
  ASSERT_EQ(parent.EnumSubKeys(&subkeys), tv::REG_ERROR_SUCCESS);
  EXPECT_EQ(subkeys, std::vector<std::string>{"Talvenor_Ani"});
  // The other hive is a separate file and stays empty.
  EXPECT_EQ(key.Open(RegHive::LocalMachine, kKey), tv::REG_ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
  RegKey key;
  ASSERT_EQ(key.Create(RegHive::CurrentUser, kKey), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Skin Name", "blue"), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("SKIN NAME", "red"), tv::REG_ERROR_SUCCESS);
  RegKey other;
  ASSERT_EQ(other.Open(RegHive::CurrentUser, "SOFTWARE\\vantrel\\talvenor_ani"), tv::REG_ERROR_SUCCESS);
  char buf[16];
  ASSERT_EQ(other.QueryString("skin name", buf, sizeof buf), tv::REG_ERROR_SUCCESS);
  EXPECT_STREQ(buf, "red");
  std::vector<tv::RegValueData> values;
  ASSERT_EQ(other.EnumValues(&values), tv::REG_ERROR_SUCCESS);
  // The second SetString replaced the first value's data and did not add a second entry.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "Skin Name");
}

TEST_F(Registry, QueryFailsWhenTheValueDoesNotFitTheBuffer) {
  RegKey key;
  ASSERT_EQ(key.Create(RegHive::CurrentUser, kKey), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Program Path", "/opt/talvenor"), tv::REG_ERROR_SUCCESS);  // 13 bytes
  // The text is 13 bytes and needs a 14th for its terminator, so 14 is the smallest buffer that
  // works and 13 must already fail.
  struct Case {
    uint32_t buffer;
    long result;
  } cases[] = {{14, tv::REG_ERROR_SUCCESS}, {13, tv::REG_ERROR_MORE_DATA}, {1, tv::REG_ERROR_MORE_DATA},
               {2048, tv::REG_ERROR_SUCCESS}};
  for (const auto& c : cases) {
    // The '#' fill makes a partial write visible when the query fails.
    std::string buf(c.buffer, '#');
    EXPECT_EQ(key.QueryString("Program Path", buf.data(), c.buffer), c.result) << c.buffer;
    if (c.result == tv::REG_ERROR_SUCCESS) {
      EXPECT_STREQ(buf.c_str(), "/opt/talvenor");
    } else {
      EXPECT_EQ(buf, std::string(c.buffer, '#')) << "buffer written although too small";
    }
  }
  uint32_t size = 0;
  // With no data pointer the call only reports the size needed, terminator included: 13 + 1 = 14.
  EXPECT_EQ(key.QueryValue("Program Path", nullptr, nullptr, &size), tv::REG_ERROR_SUCCESS);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(key.QueryString("Missing", &std::string(8, 0)[0], 8), tv::REG_ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DwordsAndBytesOfAnyKindSurviveTheFile) {
  RegKey key;
  ASSERT_EQ(key.Create(RegHive::CurrentUser, "A\\B"), tv::REG_ERROR_SUCCESS);
  // Holds what could break a line-based text format: bytes that are not valid UTF-8, quotes, the
  // percent sign used for escapes, brackets, a line break and a control character.
  static const char kAwkward[] = "\xC7\xD0\xBD\xC0 \"quoted\" 100% [x]\r\n\x01";
  // The length is given explicitly, less one for the literal's own terminator.
  const std::string awkward(kAwkward, sizeof kAwkward - 1);
  ASSERT_EQ(key.SetString("name with = and \"", awkward), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword("iStudyLevel", 0xFFFFFFFFu), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("", "default"), tv::REG_ERROR_SUCCESS);

  tv::RegHiveData parsed;
  std::string error;
  // Parsing the file separately gives the parser's message if the writer produced something
  // unreadable.
  ASSERT_TRUE(tv::ParseHiveText(HiveText(), &parsed, &error)) << error;
  RegKey again;
  // A second key object, opened in another letter case, has to find what the first one stored.
  ASSERT_EQ(again.Open(RegHive::CurrentUser, "a\\b"), tv::REG_ERROR_SUCCESS);
  std::string buf(64, 0);
  ASSERT_EQ(again.QueryString("NAME WITH = AND \"", buf.data(), 64), tv::REG_ERROR_SUCCESS);
  // Compares exactly as many bytes as were stored; the 25 bytes and their terminator fit well
  // within the 64.
  EXPECT_EQ(std::string(buf.c_str(), awkward.size()), awkward);
  uint32_t level = 0;
  ASSERT_EQ(again.QueryDword("istudylevel", &level), tv::REG_ERROR_SUCCESS);
  EXPECT_EQ(level, 0xFFFFFFFFu);
  // One value per line: the file stays readable by eye.
  EXPECT_NE(HiveText().find("\"iStudyLevel\" = dword 4294967295\n"), std::string::npos);
  // The file keeps the spelling given to Create, although the key was later opened as a\b.
  EXPECT_NE(HiveText().find("[A\\B]\n"), std::string::npos);
}

TEST_F(Registry, DeleteValueAndTree) {
  RegKey key;
  ASSERT_EQ(key.Create(RegHive::CurrentUser, "Root\\Child\\Grandchild"), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword("x", 1), tv::REG_ERROR_SUCCESS);
  // Value names ignore case on deletion too, so X removes x; the second attempt then finds
  // nothing.
  EXPECT_EQ(key.DeleteValue("X"), tv::REG_ERROR_SUCCESS);
  EXPECT_EQ(key.DeleteValue("X"), tv::REG_ERROR_FILE_NOT_FOUND);
  RegKey sibling;
  // Childish begins with the same letters as Child, so deletion has to compare whole path levels;
  // a plain prefix match would remove this key as well.
  ASSERT_EQ(sibling.Create(RegHive::CurrentUser, "Root\\Childish"), tv::REG_ERROR_SUCCESS);
  EXPECT_EQ(tv::RegDeleteTree(RegHive::CurrentUser, "root\\child"), tv::REG_ERROR_SUCCESS);
  // The handle still refers to the deleted Grandchild. Writing through it must fail and not bring
  // the key back.
  EXPECT_EQ(key.SetDword("x", 1), tv::REG_ERROR_KEY_DELETED);
  RegKey probe;
  EXPECT_EQ(probe.Open(RegHive::CurrentUser, "Root\\Child\\Grandchild"), tv::REG_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(probe.Open(RegHive::CurrentUser, "Root\\Childish"), tv::REG_ERROR_SUCCESS);
  EXPECT_EQ(tv::RegDeleteTree(RegHive::CurrentUser, "root\\child"), tv::REG_ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DamagedFileIsSetAsideWithAMessageNotOverwritten) {
  const std::string damaged = "TALVENOR-REGISTRY 1\n[Software]\n\"x\" = string \"unterminated\n";
  {
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before Open reads it.
    std::ofstream(tv::RegHiveFile(RegHive::CurrentUser)) << damaged;
  }
  testing::internal::CaptureStderr();
  RegKey key;
  // The file does name this key, but a hive that fails to parse counts as empty as a whole, not as
  // the part read before the fault.
  EXPECT_EQ(key.Open(RegHive::CurrentUser, "Software"), tv::REG_ERROR_FILE_NOT_FOUND);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("damaged"), std::string::npos) << err;

  std::string aside;
  // The rest of the name after .damaged- is not fixed here, so the folder is searched for the
  // marker.
  for (auto& e : std::filesystem::directory_iterator(m_dir.Path()))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) aside = e.path();
  ASSERT_FALSE(aside.empty());
  std::string kept;
  ASSERT_TRUE(tv::ReadFileBytes(aside, kept));
  // The set-aside copy must match byte for byte, so that its content can still be recovered by
  // hand.
  EXPECT_EQ(kept, damaged);

  // With the damaged file out of the way, a new hive can be started under the usual name.
  ASSERT_EQ(key.Create(RegHive::CurrentUser, "Software"), tv::REG_ERROR_SUCCESS);
  tv::RegHiveData parsed;
  EXPECT_TRUE(tv::ParseHiveText(HiveText(), &parsed, nullptr));
}

TEST_F(Registry, ForeignOrBrokenTextIsNotAHive) {
  // Each text has one fault. The dword 4294967296 is 2^32, one more than the largest value that
  // the round-trip test above stores.
  const char* bad[] = {
      "[Software]\n",                                             // no header
      "TALVENOR-REGISTRY 2\n",                                    // another version
      "TALVENOR-REGISTRY 1\n\"x\" = dword 1\n",                   // value outside a key
      "TALVENOR-REGISTRY 1\n[K]\n\"x\" = dword 4294967296\n",     // beyond 32 bits
      "TALVENOR-REGISTRY 1\n[K]\n\"x\" = qword 1\n",              // unknown type
      "TALVENOR-REGISTRY 1\n[K]\n\"x\" = string \"%G0\"\n",       // bad escape
      "TALVENOR-REGISTRY 1\n[K\n",                                // unclosed key
  };
  for (const char* text : bad) {
    tv::RegHiveData data;
    std::string error;
    EXPECT_FALSE(tv::ParseHiveText(text, &data, &error)) << text;
    // A refusal has to come with a message whenever the caller passes a place for it.
    EXPECT_FALSE(error.empty());
  }
  tv::RegHiveData data;
  // Empty text is a valid hive without a header, and the error pointer may be null.
  EXPECT_TRUE(tv::ParseHiveText("", &data, nullptr));
  EXPECT_TRUE(tv::ParseHiveText("# only a comment\n", &data, nullptr));
}

// A key hundreds of levels deep is one line of the file, and comes back whole.
TEST_F(Registry, DeepKeysAreWrittenOnceAndReadBack) {
  constexpr int kDepth = 1000;
  std::string path;
  // The separator goes before each level but the first, so the path has 1000 names and 999
  // backslashes, 1999 characters.
  for (int level = 0; level < kDepth; ++level) path += (level ? "\\" : "") + std::string("k");
  const std::string text = "TALVENOR-REGISTRY 1\n[" + path + "]\n\"leaf\" = dword 7\n[Other]\n";
  tv::RegHiveData parsed;
  ASSERT_TRUE(tv::ParseHiveText(text, &parsed, nullptr));
  // One entry for each of the 1000 levels, implied parents included, plus Other.
  EXPECT_EQ(parsed.Keys().size(), size_t(kDepth + 1));
  // The input is 2047 bytes, which puts the limit below at 4294. A line for each parent would add
  // up to more than a million bytes.
  const std::string written = tv::FormatHiveText(parsed, RegHive::CurrentUser);
  // Linear in the key's length: no parent is written out on a line of its own.
  EXPECT_LT(written.size(), 2 * text.size() + 200);
  tv::RegHiveData again;
  ASSERT_TRUE(tv::ParseHiveText(written, &again, nullptr));
  ASSERT_EQ(again.Keys().size(), parsed.Keys().size());
  const tv::RegKeyEntry* leaf = again.FindKey(path);
  ASSERT_NE(leaf, nullptr);
  ASSERT_EQ(leaf->values.size(), 1u);
  EXPECT_EQ(leaf->values[0].name, "leaf");
  EXPECT_EQ(again.PathOf(*leaf), path);
  // Names sit at even offsets, so 999 characters end on a k and name the key 500 levels deep; an
  // even length would end in a backslash.
  EXPECT_NE(again.FindKey(path.substr(0, 999)), nullptr) << "a parent in the middle";
  // Formatting what was read back gives the same text, so repeated saves do not change the file.
  EXPECT_EQ(tv::FormatHiveText(again, RegHive::CurrentUser), written);
}

// Keys keep their place and their first spelling through the writer, parents implied or not.
TEST_F(Registry, KeysComeBackInTheirOrder) {
  // The third line spells its first level a, which must resolve to the existing A, and it implies
  // A\B, which has no line of its own.
  const std::string text =
      "TALVENOR-REGISTRY 1\n[A]\n[X]\n[a\\B\\C]\n\"v\" = dword 1\n[A\\D]\n[X\\Y]\n";
  tv::RegHiveData parsed;
  ASSERT_TRUE(tv::ParseHiveText(text, &parsed, nullptr));
  auto paths = [](const tv::RegHiveData& d) {
    std::vector<std::string> out;
    for (const auto& k : d.Keys()) out.push_back(d.PathOf(k));
    return out;
  };
  // An implied parent is placed just before the child that brought it in, so A\B stands ahead of
  // A\B\C and after X.
  const std::vector<std::string> want = {"A", "X", "A\\B", "A\\B\\C", "A\\D", "X\\Y"};
  EXPECT_EQ(paths(parsed), want);
  const std::string written = tv::FormatHiveText(parsed, RegHive::CurrentUser);
  // A\B has no values and its child follows at once, so the writer leaves its line out. X does
  // need a line: implied only by X\Y, it would come back after A\D.
  EXPECT_EQ(written.find("[A\\B]"), std::string::npos) << written;
  tv::RegHiveData again;
  ASSERT_TRUE(tv::ParseHiveText(written, &again, nullptr));
  EXPECT_EQ(paths(again), want) << written;
}

// A file that is there but cannot be read this time is neither set aside nor written
// over: here a process that has used up its descriptors.
TEST_F(Registry, AFailedReadLeavesTheHiveAlone) {
  RegKey key;
  ASSERT_EQ(key.Create(RegHive::CurrentUser, kKey), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Program Path", "/opt/talvenor"), tv::REG_ERROR_SUCCESS);
  // Taken before the fork, as the reference for proving that the child changed nothing.
  const std::string before = HiveText();
  // Using up descriptors in a child keeps the shortage away from the test process itself.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit, which skips destructors and exit handlers that belong to the
  // parent's run.
  if (pid == 0) {
    std::vector<int> held;
    // Opens until the system refuses, so from here on the registry code cannot open a file either.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
    RegKey k;
    const long opened = k.Open(RegHive::CurrentUser, kKey);
    // The result is not checked here; the parent's comparison of the file shows whether anything
    // was written.
    k.Create(RegHive::CurrentUser, "Software\\Other");
    RegKey direct;
    direct.Create(RegHive::CurrentUser, kKey);
    const long set = direct.SetString("Skin Name", "blue");
    for (int fd : held) ::close(fd);
    ::_exit(opened != tv::REG_ERROR_SUCCESS && set != tv::REG_ERROR_SUCCESS ? 0 : 1);
  }
  // Exit status 0 means that both the Open and the SetString in the child reported failure.
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could read or write";
  EXPECT_EQ(HiveText(), before);
  for (auto& e : std::filesystem::directory_iterator(m_dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
}

// The lock is opened where it is, never through a link planted in its place.
TEST_F(Registry, ALinkInPlaceOfTheLockIsNotFollowed) {
  const std::string victim = m_dir / "victim";
  // The link points to a file that does not exist, so creating the lock through it would make
  // victim appear.
  ASSERT_EQ(::symlink(victim.c_str(), (tv::RegHiveFile(RegHive::CurrentUser) + ".lock").c_str()), 0);
  RegKey key;
  EXPECT_NE(key.Create(RegHive::CurrentUser, kKey), tv::REG_ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(victim));
}

// The user's hive lives in a folder of the user's own that nobody else may enter.
class RegistryPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves and clears the three variables, so that each test starts from a known environment. The
    // optional keeps apart a variable that was unset and one set to an empty text.
    for (const char* name : {"TALVENOR_REGISTRY_DIR", "XDG_CONFIG_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // Puts each variable back, and removes those that were not set before.
    for (const auto& [name, value] : m_saved)
      value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
  TempDir m_dir;
};

TEST_F(RegistryPlace, WithoutHomeTheHiveIsNeverInTmp) {
  const std::string file = tv::RegHiveFile(RegHive::CurrentUser);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_NE(file.rfind("/tmp/", 0), 0u) << file;
  EXPECT_EQ(file.find("/tmp/.config"), std::string::npos) << file;
}

TEST_F(RegistryPlace, OurFolderIsClosedAndAnotherUsersIsNotUsed) {
  ::setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
  const std::string folder = m_dir / "talvenor";
  // The folder exists beforehand with wider permissions, so Create has to narrow it to 0700 and
  // not merely make a new one correctly.
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  RegKey key;
  ASSERT_EQ(key.Create(RegHive::CurrentUser, kKey), tv::REG_ERROR_SUCCESS);
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Changing a folder's owner needs root. Other users have run the permission check above by this
  // point, and only the rest is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  const std::string file = tv::RegHiveFile(RegHive::CurrentUser);
  const std::string planted = "TALVENOR-REGISTRY 1\n[Software\\Vantrel\\Talvenor_Ani]\n"
                              "\"Program Path\" = string \"/home/someone-else\"\n";
  { std::ofstream(file, std::ios::trunc) << planted; }
  // Open to everybody, so the refusal below must come from who owns the folder and not from
  // missing access rights.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  testing::internal::CaptureStderr();
  // The planted file contains this very key; not finding it shows that the content was not taken
  // over.
  EXPECT_EQ(key.Open(RegHive::CurrentUser, kKey), tv::REG_ERROR_FILE_NOT_FOUND);
  EXPECT_NE(key.Create(RegHive::CurrentUser, kKey), tv::REG_ERROR_SUCCESS);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("not this user's own"), std::string::npos) << err;
  std::string kept;
  ASSERT_TRUE(tv::ReadFileBytes(file, kept));
  EXPECT_EQ(kept, planted);
}

// Several processes add values at once; the lock must not let one lose another's write.
TEST_F(Registry, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  // The expected total is 6 * 25 = 150 values.
  constexpr int kProcesses = 6, kValues = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegKey key;
      if (key.Create(RegHive::CurrentUser, "Shared") != tv::REG_ERROR_SUCCESS) ::_exit(1);
      // The process number is part of each name, as in p2v7, so no two writers share a value and a
      // lost write lowers the final count.
      for (int v = 0; v < kValues; ++v)
        if (key.SetDword("p" + std::to_string(p) + "v" + std::to_string(v), uint32_t(v)) !=
            tv::REG_ERROR_SUCCESS)
          ::_exit(2);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  // All the writers must have ended before the values are counted.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegKey key;
  ASSERT_EQ(key.Open(RegHive::CurrentUser, "Shared"), tv::REG_ERROR_SUCCESS);
  std::vector<tv::RegValueData> values;
  ASSERT_EQ(key.EnumValues(&values), tv::REG_ERROR_SUCCESS);
  EXPECT_EQ(values.size(), size_t(kProcesses * kValues));
}

// The command-line tool as an installer uses it.
class RegTool : public Registry {
 protected:
  // Runs the tool through the shell and returns its exit status, or -1 if it did not exit
  // normally. TALVENOR_BUILD_DIR must be set. The tool inherits the fixture's
  // TALVENOR_REGISTRY_DIR and so works on the same temporary hive.
  int Run(const std::string& args, std::string* out = nullptr) {
    std::string cmd = std::string(std::getenv("TALVENOR_BUILD_DIR")) + "/tools/reg/talvenor-reg " + args;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string text;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    // The output is read to its end first; otherwise the tool could block on a full pipe while
    // pclose waits for it.
    int status = ::pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(RegTool, GetSetDeleteListAndExitStatus) {
  std::string out;
  const std::string key = "'Software\\Vantrel\\Talvenor_Ani'";
  // Status 1 means that the key or value was not found, as distinct from 2 for wrong usage.
  EXPECT_EQ(Run("get HKCU " + key + " 'Program Path'"), 1);
  EXPECT_EQ(Run("set HKCU " + key + " 'Program Path' --string '/opt/talvenor ani'"), 0);
  EXPECT_EQ(Run("set HKCU " + key + "'\\user' iStudyLevel --dword 2"), 0);
  EXPECT_EQ(Run("get HKCU 'software\\vantrel\\talvenor_ani' 'program path'", &out), 0);
  EXPECT_EQ(out, "/opt/talvenor ani\n");
  EXPECT_EQ(Run("get HKCU " + key + "'\\user' iStudyLevel", &out), 0);
  EXPECT_EQ(out, "2\n");
  EXPECT_EQ(Run("list HKCU " + key, &out), 0);
  // Subkeys come first, by name only, then the key's own values as the hive file writes them;
  // iStudyLevel inside user is not listed.
  EXPECT_EQ(out, "[user]\n\"Program Path\" = string \"/opt/talvenor ani\"\n");
  EXPECT_EQ(Run("delete HKCU " + key + " 'Program Path'"), 0);
  EXPECT_EQ(Run("delete HKCU " + key + " 'Program Path'"), 1);
  // Without a value name the whole key goes, including its user subkey.
  EXPECT_EQ(Run("delete HKCU " + key), 0);
  EXPECT_EQ(Run("list HKCU " + key), 1);
  EXPECT_EQ(Run("get HKLM " + key + " x"), 1);

  // Covers missing arguments, an unknown hive, type and command, and dword texts that are negative
  // or have trailing letters.
  const char* usage[] = {"", "get", "get HKXX K N", "set HKCU K N --dword -1", "set HKCU K N --dword 12x",
                         "set HKCU K N --float 1", "frob HKCU K", "get HKCU K"};
  for (const char* args : usage) EXPECT_EQ(Run(std::string(args) + " 2>/dev/null"), 2) << args;
}

}  // namespace
