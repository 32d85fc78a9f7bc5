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

std::string CInstanceLock::LockFile(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    safe += ok ? c : '_';
  }
  return LockFolder() + "/" + safe + ".lock";
}

bool CInstanceLock::Acquire(std::string_view name) {
  if (m_fd >= 0) return true;  // held already by this object
  std::string folder = LockFolder();
  ::mkdir(folder.c_str(), 0700);
  int fd = ::open(LockFile(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
