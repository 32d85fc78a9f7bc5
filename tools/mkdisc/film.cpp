/*
 * Runs ffprobe and ffmpeg as child processes and turns their output into values, progress calls
 * and error texts. RunProgram does the process work: it hands over output lines while the child
 * runs and collects the child's messages for afterwards. ProbeFilm and ConvertFilm each give it an
 * argument list and a line handler, and take any result but 0 as failure.
 */
#include "film.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace mkdisc {
namespace {

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// The last few lines of a program's messages, enough to tell the teacher why.
std::string Tail(const std::string& text, size_t lines) {
  size_t pos = text.size();
  while (pos > 0 && text[pos - 1] == '\n') --pos;
  // Newlines at the end are skipped first, so they do not use up the line count: the last 2 lines
  // of "a\nb\nc\n" are "b\nc".
  const size_t end = pos;
  for (size_t n = 0; n < lines && pos > 0; ++n) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) {
      pos = 0;
      break;
    }
  }
  return text.substr(pos == 0 ? 0 : pos + 1, end - (pos == 0 ? 0 : pos + 1));
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::function<void(const std::string&)>& onLine,
               std::string* errorText) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  // The messages go to a file, not a second pipe. Standard output alone is read while the child
  // runs, so a full message pipe would block the child, and this function with it.
  char errName[] = "/tmp/talvenor-mkdisc-XXXXXX";
  const int errFd = mkstemp(errName);
  if (errFd < 0) {
    close(out[0]);
    close(out[1]);
    return -1;
  }
  // The name goes at once, but the file lives on until its descriptors are closed, so nothing is
  // left in /tmp.
  unlink(errName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed, or read() below would not see the end of
  // the output after the child exits.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    close(errFd);
    if (errorText) *errorText = argv[0] + ": cannot start: " + std::strerror(rc);
    return -1;
  }
  std::string pending;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, size_t(n));
    // A read can end in the middle of a line; the rest stays in pending until its newline arrives.
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
      if (onLine) onLine(pending.substr(0, nl));
  }
  if (!pending.empty() && onLine) onLine(pending);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (errorText) {
    std::string text;
    // Parent and child share one file offset, which the child's writing has moved to the end.
    lseek(errFd, 0, SEEK_SET);
    for (ssize_t n; (n = read(errFd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    *errorText = Tail(text, 8);
  }
  close(errFd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ProbeFilm(const std::string& path, FilmInfo* info, std::string* error) {
  *info = FilmInfo();
  std::string messages;
  const int rc = RunProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration:stream=codec_type", "-of",
                             "default=noprint_wrappers=1", path},
                            [&](const std::string& line) {
                              if (line == "codec_type=video") info->hasVideo = true;
                              if (line == "codec_type=audio") info->hasAudio = true;
                              // For "duration=N/A" atof gives 0, which FilmInfo uses for an
                              // unknown length.
                              if (line.compare(0, 9, "duration=") == 0) info->duration = std::atof(line.c_str() + 9);
                            },
                            &messages);
  if (rc != 0) {
    *error = messages.empty() ? "ffprobe cannot read it" : messages;
    return false;
  }
  return true;
}

// A 16:9 film is scaled to 352 x 2*trunc(120*4/(3*16/9)) = 180 and gets 30 black lines above and
// below; a 1:1 film becomes 264 x 240 with 44 columns on each side. The pixel shape of 10/11 makes
// 352 columns as wide as 320 square ones, which is 4:3 against 240 lines.
std::vector<std::string> VcdArguments(const std::string& input, double from, double length,
                                      const std::string& output) {
  std::vector<std::string> a = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-nostats",
                                "-progress", "pipe:1", "-y"};
  // Placed before -i, -ss seeks in the input, so the length given by -t counts from that point.
  if (from > 0) a.insert(a.end(), {"-ss", Number(from)});
  a.insert(a.end(), {"-i", input});
  if (length > 0) a.insert(a.end(), {"-t", Number(length)});
  // The Video CD picture is 352 x 240 shown at 4:3: a wider film keeps its shape with
  // black bars, a narrower one with bars at the sides.
  a.insert(a.end(), {"-map", "0:v:0", "-map", "0:a:0?", "-sn", "-dn", "-vf",
                     "scale=w='if(gt(dar,4/3),352,2*trunc(176*dar*3/4))':h='if(gt(dar,4/3),2*trunc(120*4/(3*dar)),240)',"
                     "pad=352:240:(ow-iw)/2:(oh-ih)/2,setsar=10/11",
                     "-target", "ntsc-vcd", "-aspect", "4:3", output});
  return a;
}

bool ConvertFilm(const std::string& input, double from, double length, const std::string& output,
                 const std::function<void(double)>& progress, std::string* error) {
  std::string messages;
  const int rc = RunProgram(VcdArguments(input, from, length, output),
                            [&](const std::string& line) {
                              // "out_time_us=12345678"; N/A before the first frame.
                              if (line.compare(0, 12, "out_time_us=") == 0 && progress) {
                                // The value is in microseconds, so 12345678 is reported as
                                // 12.345678 seconds. For N/A atoll gives 0, which is passed over.
                                const long long us = std::atoll(line.c_str() + 12);
                                if (us > 0) progress(double(us) / 1e6);
                              }
                            },
                            &messages);
  if (rc != 0) {
    *error = messages.empty() ? "ffmpeg failed" : messages;
    return false;
  }
  return true;
}

}  // namespace mkdisc
