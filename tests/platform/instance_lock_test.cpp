#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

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

TEST(InstanceLock, NamesWithSlashesStayInTheLockFolder) {
  EXPECT_EQ(tv::CInstanceLock::LockFile("../x/y"),
            tv::CInstanceLock::LockFolder() + "/.._x_y.lock");
}

}  // namespace
