#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/instance_lock.h"
#include "temp_dir.h"

namespace {

constexpr const char* kName = "TALVENOR_ANI-V10-088FA840-B10D-11D3-BC36-006067709675";

// A child process that takes the lock, reports through a pipe and waits to be killed.
pid_t HoldInChild() {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    tv::CInstanceLock lock;
    char ok = lock.Acquire(kName) ? 'y' : 'n';
    (void)!::write(fds[1], &ok, 1);
    for (;;) ::pause();
  }
  char ok = 0;
  (void)!::read(fds[0], &ok, 1);
  ::close(fds[0]);
  ::close(fds[1]);
  return ok == 'y' ? pid : -1;
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstProcessDies) {
  TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  pid_t first = HoldInChild();
  ASSERT_GT(first, 0);
  {
    tv::CInstanceLock second;
    EXPECT_FALSE(second.Acquire(kName));
    EXPECT_TRUE(second.AlreadyExists());
  }
  // A crash is enough to free the name: nobody releases it explicitly.
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);
  tv::CInstanceLock third;
  EXPECT_TRUE(third.Acquire(kName));
  EXPECT_EQ(tv::CInstanceLock::LockFile(kName), dir.Path() + "/talvenor/" + kName + ".lock");
  ::unsetenv("XDG_RUNTIME_DIR");
}

// A lock folder that is not private to this user is not used: the start goes through
// as when no lock file can be made, and nothing is created in it or through it.
// Another local user who made /tmp/talvenor-<uid> first, world-writable, with a lock
// file held open, must not keep the player from starting.
struct FolderCase {
  const char* what;
  std::function<void(const std::string& folder, const std::string& elsewhere)> make;
  bool needsChown;
};

TEST(InstanceLock, FolderThatIsNotPrivateIsNotUsed) {
  constexpr uid_t STRANGER = 4242;
  const FolderCase cases[] = {
      {"another user's world-writable folder with a held lock file",
       [](const std::string& folder, const std::string&) {
         ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
         ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         ASSERT_EQ(::chown(folder.c_str(), STRANGER, STRANGER), 0);
       },
       true},
      {"a symbolic link to a private folder",
       [](const std::string& folder, const std::string& elsewhere) {
         ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
       },
       false},
      {"own folder open to others",
       [](const std::string& folder, const std::string&) {
         ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
         ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
       },
       false},
      {"a file in its place",
       [](const std::string& folder, const std::string&) {
         int fd = ::open(folder.c_str(), O_CREAT | O_WRONLY, 0600);
         ASSERT_GE(fd, 0);
         ::close(fd);
       },
       false},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsChown && ::geteuid() != 0) {
      std::printf("skipped without root (chown): %s\n", c.what);
      continue;
    }
    TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    const std::string folder = tv::CInstanceLock::LockFolder();
    const std::string elsewhere = dir / "elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    c.make(folder, elsewhere);
    int held = -1;
    if (c.needsChown) {  // the stranger's lock file, held open
      const std::string file = tv::CInstanceLock::LockFile(kName);
      held = ::open(file.c_str(), O_CREAT | O_RDWR, 0666);
      ASSERT_GE(held, 0);
      ASSERT_EQ(::fchmod(held, 0666), 0);
      ASSERT_EQ(::fchown(held, STRANGER, STRANGER), 0);
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    tv::CInstanceLock first, second;
    EXPECT_TRUE(first.Acquire(kName));
    EXPECT_FALSE(first.AlreadyExists());
    EXPECT_TRUE(second.Acquire(kName)) << "no lock is taken in such a folder";
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing is made through a link";
    if (held >= 0) ::close(held);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

// A folder left by an earlier start is used again, and so is the fallback without a
// runtime folder.
TEST(InstanceLock, PrivateFolderIsUsedAgain) {
  TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  {
    tv::CInstanceLock lock;
    ASSERT_TRUE(lock.Acquire(kName));
  }
  struct stat st{};
  ASSERT_EQ(::lstat(tv::CInstanceLock::LockFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  tv::CInstanceLock first, second;
  EXPECT_TRUE(first.Acquire(kName));
  EXPECT_FALSE(second.Acquire(kName));
  EXPECT_TRUE(second.AlreadyExists());
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(tv::CInstanceLock::LockFolder(), "/tmp/talvenor-" + std::to_string(::getuid()));
}

TEST(InstanceLock, NamesWithSlashesStayInTheLockFolder) {
  EXPECT_EQ(tv::CInstanceLock::LockFile("../x/y"),
            tv::CInstanceLock::LockFolder() + "/.._x_y.lock");
}

}  // namespace
