#pragma once
// Runs a call in a child process and tells whether it returned within a time limit.
// A call that hangs (a read that never ends, an open that waits for ever) cannot be
// stopped inside the test's own process; the child is killed instead.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace tv::test {

// True when `call` returned (and the child exited 0) within `limit`.
inline bool ReturnsWithin(const std::function<void()>& call, std::chrono::milliseconds limit) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::alarm(unsigned(limit.count() / 1000 + 5));  // never outlive a parent that died
    call();
    ::_exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tv::test
