/*
 * Exercises the file helpers on a real folder: replacing a file in one step, reading with a size
 * limit, and creating folders. Each test gets its own temporary folder, which is removed
 * afterwards, so the tests can count or list everything a save leaves behind.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/file_util.h"

namespace {

class FileUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/tv-file-XXXXXX";
    m_dir = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string m_dir;
};

TEST_F(FileUtil, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  std::string file = m_dir + "/data.bin";
  ASSERT_TRUE(tv::WriteFileAtomic(file, "first"));
  ASSERT_TRUE(tv::WriteFileAtomic(file, std::string(100000, 'x')));
  std::string back;
  ASSERT_TRUE(tv::ReadFileBytes(file, back));
  EXPECT_EQ(back, std::string(100000, 'x'));
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(m_dir)) ++entries;
  EXPECT_EQ(entries, 1);
}

// Temporary files of saves that were killed before their rename go at the next save of
// the same file; one a running save holds, and those of other files, stay.
TEST_F(FileUtil, AtomicWriteRemovesTheTemporariesOfKilledSaves) {
  std::string file = m_dir + "/userlist.lst";
  // Creates an empty file and returns its open descriptor; O_EXCL makes a name that already exists
  // an error.
  auto make = [&](const std::string& name) {
    std::string path = m_dir + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0) << name;
    return fd;
  };
  ::close(make(".userlist.lst.tmp.a1B2c3"));
  ::close(make(".userlist.lst.tmp.zzzzzz"));
  // flock belongs to the open file, not to the process, so a lock taken here conflicts with
  // another open of the same file just as one from a second process would.
  int held = make(".userlist.lst.tmp.Held00");  // a save running in another process
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ::close(make(".other.usr.tmp.a1B2c3"));
  ::close(make(".userlist.lst.tmp.toolong1"));
  ASSERT_TRUE(tv::WriteFileAtomic(file, "names"));
  std::set<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(m_dir)) left.insert(e.path().filename().string());
  // ".toolong1" stays because its ending has eight characters where those of the removed files
  // have six.
  EXPECT_EQ(left, (std::set<std::string>{"userlist.lst", ".userlist.lst.tmp.Held00", ".other.usr.tmp.a1B2c3",
                                         ".userlist.lst.tmp.toolong1"}));
  ::close(held);
}

TEST_F(FileUtil, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  std::string file = m_dir + "/prog";
  ASSERT_TRUE(tv::WriteFileAtomic(file, "v1", nullptr, 0755, false));
  // 0750 differs from the 0755 of the first save, so the result shows that the mode is taken from
  // the file on disk.
  ASSERT_EQ(::chmod(file.c_str(), 0750), 0);
  ASSERT_TRUE(tv::WriteFileAtomic(file, "v2"));
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST_F(FileUtil, FailedWriteReportsAndTouchesNothing) {
  std::string error;
  EXPECT_FALSE(tv::WriteFileAtomic(m_dir + "/missing/dir/file", "x", &error));
  EXPECT_NE(error.find("missing/dir"), std::string::npos);
}

TEST_F(FileUtil, ReadRefusesFoldersMissingFilesAndOversizedFiles) {
  std::string out;
  EXPECT_FALSE(tv::ReadFileBytes(m_dir, out));
  EXPECT_FALSE(tv::ReadFileBytes(m_dir + "/none", out));
  ASSERT_TRUE(tv::WriteFileAtomic(m_dir + "/big", std::string(1000, 'a')));
  // The limit is inclusive: 1000 bytes fail at 999 and pass at 1000.
  EXPECT_FALSE(tv::ReadFileBytes(m_dir + "/big", out, 999));
  EXPECT_TRUE(tv::ReadFileBytes(m_dir + "/big", out, 1000));
}

TEST_F(FileUtil, MakeDirsCreatesParents) {
  EXPECT_TRUE(tv::MakeDirs(m_dir + "/a/b/c"));
  EXPECT_TRUE(std::filesystem::is_directory(m_dir + "/a/b/c"));
  EXPECT_EQ(tv::DirName("/x/y/z"), "/x/y");
  EXPECT_EQ(tv::DirName("z"), ".");
}

}  // namespace
