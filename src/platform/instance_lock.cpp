#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tv {

CInstanceLock::~CInstanceLock() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string CInstanceLock::LockFolder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/')
    return std::string(run) + "/talvenor";
  return "/tmp/talvenor-" + std::to_string(::getuid());
}

namespace {

// The lock file's name inside the folder: no character of the name can lead out of it.
std::string LockFileName(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    safe += ok ? c : '_';
  }
  return safe + ".lock";
}

// The folder, opened, when it is private to this user; -1 otherwise. Opening it
// without following a link and checking what was opened is lstat's check, made on the
// very folder the lock file then goes into: in /tmp another user can swap a name
// between a check and a later open.
int OpenPrivateFolder(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 07777) != 0700) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string CInstanceLock::LockFile(std::string_view name) {
  return LockFolder() + "/" + LockFileName(name);
}

bool CInstanceLock::Acquire(std::string_view name) {
  if (m_fd >= 0) return true;  // held already by this object
  int folder = OpenPrivateFolder(LockFolder());
  if (folder < 0) return true;
  int fd = ::openat(folder, LockFileName(name).c_str(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  ::close(folder);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    m_alreadyExists = errno == EWOULDBLOCK;
    ::close(fd);
    return !m_alreadyExists;
  }
  m_fd = fd;
  return true;
}

}  // namespace tv
