// A caption file read through a descriptor that never ends: the input is written into a
// pipe again and again while the reader takes it in reads of whatever size the pipe
// gives. The reading must end at the source's limit and find exactly what the same
// bytes give from memory.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "captions/caption_file.h"

namespace {

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Same(const tv::CaptionLists& a, const tv::CaptionLists& b) {
  if (a.Title != b.Title || a.Languages != b.Languages || a.PracticeSentences != b.PracticeSentences ||
      a.Captions.size() != b.Captions.size() || a.RolePlays.size() != b.RolePlays.size() ||
      a.RoleBase.size() != b.RoleBase.size() || a.Scenes.size() != b.Scenes.size())
    return false;
  for (size_t i = 0; i < a.Captions.size(); ++i) {
    const auto &x = a.Captions[i], &y = b.Captions[i];
    if (x.Texts != y.Texts || !SameDouble(x.Start, y.Start) || !SameDouble(x.End, y.End)) return false;
  }
  for (size_t i = 0; i < a.RolePlays.size(); ++i)
    if (a.RolePlays[i].Role != b.RolePlays[i].Role || a.RolePlays[i].Captions != b.RolePlays[i].Captions)
      return false;
  for (size_t i = 0; i < a.RoleBase.size(); ++i)
    if (a.RoleBase[i].Id != b.RoleBase[i].Id || a.RoleBase[i].Name != b.RoleBase[i].Name) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  static const bool ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)ignored;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Three copies and a part of a fourth, so the end falls inside a repeat.
  const uint64_t limit = size * 3 + size / 2;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
  std::thread writer([fd = fds[1], input] {
    for (;;) {
      std::string_view left = input;
      while (!left.empty()) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0) {
          if (errno == EINTR) continue;
          ::close(fd);
          return;  // the reader is done
        }
        left.remove_prefix(size_t(n));
      }
    }
  });
  tv::CaptionLists fromPipe;
  tv::CaptionReaderCarry pipeCarry;
  {
    tv::FileByteSource source(fds[0], limit);
    tv::ReadCaptionStream(source, fromPipe, pipeCarry);
  }
  ::close(fds[0]);
  writer.join();

  std::string repeated;
  while (repeated.size() < limit) repeated.append(input);
  repeated.resize(limit);
  tv::CaptionLists fromMemory;
  tv::CaptionReaderCarry memoryCarry;
  tv::MemoryByteSource memory(repeated);
  tv::ReadCaptionStream(memory, fromMemory, memoryCarry);
  if (!Same(fromPipe, fromMemory)) std::abort();
  return 0;
}
