#pragma once
// A system-wide lock keyed by a name, standing in for a named mutex: a lock file in
// the runtime folder held with flock, so the kernel drops it when the process ends,
// however it ends.

#include <string>
#include <string_view>

namespace tv {

class CInstanceLock {
 public:
  CInstanceLock() = default;
  ~CInstanceLock();
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;

  // True when this process now holds the name; false when another process holds it.
  // When the lock file cannot be made at all the start is let through: a missing
  // runtime folder must not lock the learner out. The same holds for a lock folder
  // that is not private (below): a lock anyone else could create or hold is no sign
  // of a first instance, and must not let another user keep the player from starting.
  bool Acquire(std::string_view name);
  bool AlreadyExists() const { return m_alreadyExists; }

  // $XDG_RUNTIME_DIR/talvenor, or /tmp/talvenor-<uid> without one. It is made with
  // mode 0700 when missing, and used only when it is a folder (not a symbolic link)
  // owned by this user with mode 0700. The name has to stay the same from one start
  // to the next, or the second start would not find the first one's lock.
  static std::string LockFolder();
  static std::string LockFile(std::string_view name);

 private:
  int m_fd = -1;
  bool m_alreadyExists = false;
};

}  // namespace tv
