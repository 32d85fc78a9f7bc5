/*
 * Start launches the server, reads its display number and keeps the process id; the destructor
 * ends that process and waits for it, so the server lives as long as the object. Display has a
 * value only after Start returned true.
 */
#pragma once
// A private X server for the playback tests and the benchmark: Xvfb on a free display
// number, which it reports through a pipe (-displayfd). Mesa gives it OpenGL through GLX,
// drawn on the processor.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

class CXvfb {
 public:
  CXvfb() = default;
  // A copy would hold the same process id, and the first destructor would end the server under the
  // other.
  CXvfb(const CXvfb&) = delete;
  CXvfb& operator=(const CXvfb&) = delete;

  // screen: "WIDTHxHEIGHTxDEPTH".
  bool Start(const char* screen = "1280x1024x24") {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen,
                          "-nolisten", "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child needs only the writing end of the pipe.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (!spawned) {
      m_pid = -1;
      ::close(fds[0]);
      m_error = "Xvfb could not be started (package xvfb)";
      return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0) {
      char c;
      // The number ends at a newline, or when the server exits and closes the pipe. The 10 s limit
      // applies to each wait for a byte.
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    // The process id is kept here, so the destructor still ends a server that started but stayed
    // silent.
    if (number.empty()) {
      m_error = "Xvfb did not report a display within 10 s";
      return false;
    }
    m_display = ":" + number;
    return true;
  }
  ~CXvfb() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  const std::string& Display() const { return m_display; }
  const std::string& Error() const { return m_error; }

 private:
  pid_t m_pid = -1;
  std::string m_display, m_error;
};
