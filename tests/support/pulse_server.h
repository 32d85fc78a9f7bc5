#pragma once
// A private PulseAudio server for tests: null sink and null source on a socket in a
// fresh folder, so no real sound device and no user session are touched. Starting it
// points this process (and the children it starts, such as pactl) at it through
// PULSE_SERVER, XDG_RUNTIME_DIR and HOME.

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tv_test {

constexpr const char* PULSEAUDIO_PROGRAM = "/usr/bin/pulseaudio";

// Standard output and error of a shell command.
inline std::string RunShell(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

class CPulseServer {
 public:
  CPulseServer() = default;
  ~CPulseServer() { Stop(); }
  CPulseServer(const CPulseServer&) = delete;
  CPulseServer& operator=(const CPulseServer&) = delete;

  static bool Installed() { return ::access(PULSEAUDIO_PROGRAM, X_OK) == 0; }

  // True once pactl gets an answer (within about ten seconds).
  bool Start() {
    char tmpl[] = "/tmp/tv-pulse-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    m_dir = tmpl;
    std::filesystem::create_directories(m_dir + "/run");
    ::chmod((m_dir + "/run").c_str(), 0700);
    std::vector<std::string> args = {
        PULSEAUDIO_PROGRAM, "-n", "--daemonize=no", "--exit-idle-time=-1",
        "--log-target=file:" + m_dir + "/log", "-L", "module-null-sink", "-L",
        "module-null-source", "-L",
        "module-native-protocol-unix socket=" + m_dir + "/sock auth-anonymous=1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("XDG_RUNTIME_DIR", (m_dir + "/run").c_str(), 1);
    ::setenv("HOME", m_dir.c_str(), 1);  // keeps the server's and clients' state in here
    if (::posix_spawn(&m_pid, PULSEAUDIO_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) {
      m_pid = -1;
      return false;
    }
    ::setenv("PULSE_SERVER", ("unix:" + m_dir + "/sock").c_str(), 1);
    for (int i = 0; i < 100; ++i) {
      if (RunShell("pactl info").find("Server Name") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Ends the server at once, as when a device is unplugged.
  void Kill() { End(SIGKILL); }

  // Ends the server (also one stopped with SIGSTOP) and removes its folder.
  void Stop() {
    End(SIGTERM);
    if (!m_dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(m_dir, ec);
      m_dir.clear();
    }
  }

  pid_t Pid() const { return m_pid; }

 private:
  void End(int signal) {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGCONT);
    ::kill(m_pid, signal);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

  std::string m_dir;
  pid_t m_pid = -1;
};

}  // namespace tv_test
