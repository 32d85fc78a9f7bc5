#include "base/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Temporary files of earlier saves of the same file that never reached their rename (the
// program was killed): ours, and no longer held by a writer. A writer holds an
// exclusive flock on its temporary file from creation to rename, so a file whose lock
// can be taken is left over; a save running at the same moment keeps its own.
void RemoveStaleTemporaries(const std::string& dir, const std::string& prefix) {
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  const int dfd = ::dirfd(folder);
  while (const dirent* e = ::readdir(folder)) {
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{}, now{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino &&
        now.st_dev == st.st_dev)
      ::unlinkat(dfd, name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(folder);
}

// A new temporary file beside the target, locked for as long as the save runs.
int CreateLockedTemporary(std::string& tmp) {
  const std::string pattern = tmp;
  for (int attempt = 0; attempt < 10; ++attempt) {
    tmp = pattern;
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return -1;
    struct stat st{}, now{};
    // Between mkstemp and flock a cleaner of another process may have taken it for a
    // left-over; then it is gone from the folder and we start again.
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && ::lstat(tmp.c_str(), &now) == 0 &&
        now.st_ino == st.st_ino && now.st_dev == st.st_dev)
      return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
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
  const std::string prefix = "." + name + ".tmp.";
  RemoveStaleTemporaries(dir, prefix);
  std::string tmp = (dir == "/" ? "" : dir) + "/" + prefix + "XXXXXX";
  int fd = CreateLockedTemporary(tmp);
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
  // The descriptor, and with it the lock, is kept until the rename is done.
  if (!(WriteAll(fd, data) && ::fchmod(fd, finalMode) == 0 && ::fsync(fd) == 0)) {
    if (error) *error = Errno("cannot write", tmp);
    ::unlink(tmp.c_str());
    ::close(fd);
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = Errno("cannot replace", path);
    ::unlink(tmp.c_str());
    ::close(fd);
    return false;
  }
  ::close(fd);  // flushed already: nothing of the data is left for close to report
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace tv
