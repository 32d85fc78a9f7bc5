#include "base/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tv {
namespace {

std::string Errno(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

int OpenRegularFile(const std::string& path, uint64_t* size) {
  // Without O_NONBLOCK opening a FIFO waits for a writer that may never come.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size) *size = uint64_t(st.st_size);
  return fd;
}

bool ReadFileBytes(const std::string& path, std::string& out, size_t maxSize) {
  uint64_t size = 0;
  int fd = OpenRegularFile(path, &size);
  if (fd < 0) return false;
  if (size > maxSize) {
    ::close(fd);
    return false;
  }
  out.clear();
  out.reserve(size_t(size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (out.size() + size_t(n) > maxSize) {  // the file grew while we read it
      ::close(fd);
      return false;
    }
    out.append(buffer, size_t(n));
  }
  ::close(fd);
  return true;
}

std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") MakeDirs(parent);
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error,
                     unsigned mode, bool keepMode) {
  std::string dir = DirName(path);
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::string tmp = (dir == "/" ? "" : dir) + "/." + name + ".tmp.XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    if (error) *error = Errno("cannot create a temporary file for", path);
    return false;
  }
  struct stat st{};
  mode_t finalMode;
  if (keepMode && ::stat(path.c_str(), &st) == 0) {
    finalMode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    finalMode = mode & ~mask;
  }
  bool ok = WriteAll(fd, data) && ::fchmod(fd, finalMode) == 0 && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    if (error) *error = Errno("cannot write", tmp);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = Errno("cannot replace", path);
    ::unlink(tmp.c_str());
    return false;
  }
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace tv
