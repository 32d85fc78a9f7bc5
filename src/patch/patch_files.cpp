/*
 * Resolves which installation to patch and replaces files in it one at a time. The folder comes
 * from the registry, and a folder of links is traded for the installation behind it. CopySteps
 * then builds a table of Windows-form paths, and PerformCopySteps resolves each row and hands it
 * to CopyReplacing, which does the disc work. Failures travel back as an empty string or false,
 * with no exceptions thrown on purpose. Checks are made on open descriptors where possible, so
 * that what was checked is also what gets copied.
 */
#include "patch/patch_files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/drives.h"

namespace tv::patch {
namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_fd; }
  bool Valid() const { return m_fd >= 0; }
  // Closes now; false when the close reported an error (a late write failure).
  bool Reset() {
    // The member is cleared before closing, so the destructor after an explicit Reset() does
    // nothing; closing twice could hit a number already reused. Having nothing to close counts as
    // success.
    int fd = m_fd;
    m_fd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int m_fd;
};

// The real path of what a descriptor refers to, links resolved by the kernel.
std::string PathOfFd(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buffer[PATH_MAX];
  // readlink() writes no terminating zero, so the string is built from the returned count. An
  // empty result makes IsInside() refuse.
  ssize_t n = ::readlink(link, buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, size_t(n));
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (path.empty() || !::realpath(path.c_str(), buffer)) return std::string();
  return buffer;
}

// Both paths must already be resolved, as this only compares text. The slash test stops sibling
// names from matching: for root "/opt/tal", "/opt/tal2/x" has '2' at index 8 and is refused.
bool IsInside(const std::string& path, const std::string& root) {
  if (path.empty() || root.empty()) return false;
  if (root == "/") return path.front() == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

bool CopyData(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    const char* p = buffer;
    while (n > 0) {
      // write() may take less than asked: if 40000 of 65536 bytes go out, p moves on by 40000 and
      // the loop sends the other 25536.
      ssize_t w = ::write(to, p, size_t(n));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      p += w;
      n -= w;
    }
  }
}

// umask() reveals the mask only by replacing it, so it is set to 0 and put straight back. The mask
// belongs to the whole process, not to one thread.
mode_t Umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A temporary file beside the target, created exclusively so that nothing that is
// already there (a link planted by someone else) is ever opened.
int CreateTemporary(int dirFd, const std::string& name, std::string* tmpName) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
    *tmpName = "." + name + ".patch-" + suffix;
    int fd = ::openat(dirFd, tmpName->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    // Only a name collision is worth another random suffix; other errors would just repeat.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string ReadProgramPathFrom(RegHive hive) {
  RegKey key;
  if (key.Create(hive, PLAYER_KEY) != REG_ERROR_SUCCESS) return std::string();
  char buffer[PROGRAM_PATH_BUFFER] = {};
  long rc = key.QueryString(PROGRAM_PATH_VALUE, buffer, sizeof buffer);
  key.Close();
  if (rc != REG_ERROR_SUCCESS) return std::string();
  return std::string(buffer);
}

std::string ReadProgramPath() {
  std::string folder = ReadProgramPathFrom(RegHive::LocalMachine);
  // A failed read and an empty value look the same here, so both fall through to the user's hive.
  if (folder.empty()) folder = ReadProgramPathFrom(RegHive::CurrentUser);
  return folder;
}

int32_t TickCount() {
  struct timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  // The count turns negative after 2^31 ms, about 24.8 days, so a backup name can hold a minus
  // sign.
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return int32_t(uint32_t(ms));
}

std::string ModuleFileName() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, size_t(n));
}

// "/opt/tal/patch" gives "/opt/tal"; "/patch" and a bare "patch" both give an empty string.
std::string FolderOf(const std::string& file) {
  size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return file.substr(0, slash);
}

bool CopyReplacing(const std::string& source, const std::string& target,
                   const std::string& installRoot, bool sourceInInstall) {
  // Resolved once here, because the paths it is compared with come from the kernel with their
  // links resolved.
  std::string root = RealPath(installRoot);
  if (root.empty()) return false;

  // O_NONBLOCK so that a FIFO put in a source's place cannot hang the patch.
  Fd from(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!from.Valid()) return false;
  struct stat sourceStat{};
  if (::fstat(from.Get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) return false;
  if (sourceInInstall && !IsInside(PathOfFd(from.Get()), root)) return false;
  int flags = ::fcntl(from.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(from.Get(), F_SETFL, flags & ~O_NONBLOCK);

  size_t slash = target.find_last_of('/');
  // A bare name means the current folder, and "/name" means the root, where cutting at the slash
  // would leave nothing.
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return false;
  // Judge the folder actually opened, not its name: no link may lead the copy out.
  if (!IsInside(PathOfFd(dir.Get()), root)) return false;

  mode_t mode;
  struct stat targetStat{};
  // A link is not followed and is not a regular file, so it takes the source's permissions in the
  // other branch.
  if (::fstatat(dir.Get(), name.c_str(), &targetStat, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(targetStat.st_mode)) {
    mode = targetStat.st_mode & 0777;
  } else {
    // For example, a 0775 source under umask 022 gives 0755. The mask is applied by hand because
    // fchmod() ignores it.
    mode = sourceStat.st_mode & 0777 & ~Umask();
  }

  std::string tmpName;
  Fd to(CreateTemporary(dir.Get(), name, &tmpName));
  if (!to.Valid()) return false;
  // Data and permissions reach the disc before the rename, so the target's name never points at a
  // half-written file.
  bool ok = CopyData(from.Get(), to.Get()) && ::fchmod(to.Get(), mode) == 0 && ::fsync(to.Get()) == 0;
  // Closed before the rename, so that a late write error still keeps the old target.
  if (!to.Reset()) ok = false;
  if (ok && ::renameat(dir.Get(), tmpName.c_str(), dir.Get(), name.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlinkat(dir.Get(), tmpName.c_str(), 0);
    return false;
  }
  ::fsync(dir.Get());
  return true;
}

std::string InstallationToPatch(const std::string& programFolder) {
  const std::string folder = programFolder.size() > 1 && programFolder.back() == '/'
                                 ? programFolder.substr(0, programFolder.size() - 1)
                                 : programFolder;
  // Gives an empty string for anything that is not a link, so an ordinary installation with a real
  // program file fails the next test and is returned unchanged.
  auto linkText = [&](const char* name) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink((folder + "/" + name).c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  };
  const std::string program = linkText("Talvenor_Ani.exe");
  const std::string suffix = "/Talvenor_Ani.exe";
  if (program.size() <= suffix.size() || program.front() != '/' ||
      program.compare(program.size() - suffix.size(), suffix.size(), suffix) != 0)
    return folder;
  const std::string installation = program.substr(0, program.size() - suffix.size());
  // lstat() judges the folder itself, not what a link leads to. Mode 0755 passes the 022 test;
  // 0775 leaves 020 and fails.
  struct stat st{};
  // The learner's own folder, closed to others, with the layout the first start makes.
  if (linkText("skin") != installation + "/skin" || ::lstat(folder.c_str(), &st) != 0 ||
      st.st_uid != ::geteuid() || (st.st_mode & 022) != 0 || RealPath(installation).empty())
    return folder;
  return RealPath(installation);
}

bool CanWriteInstallation(const std::string& installFolder, std::string* why) {
  for (const std::string& folder : {installFolder, installFolder + "/skin/ani/main"}) {
    // Creating and renaming need write and search permission on the folder; the old files' own
    // permissions do not matter.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      if (errno == ENOENT && folder != installFolder) continue;  // that copy fails alone
      *why = folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// The order matters: the installed program is copied to its backup name, such as
// Talvenor_Ani_5000.exe for tick 5000, before the second row replaces it.
std::array<CopyStep, COPY_STEP_COUNT> CopySteps(std::string_view installFolder,
                                               std::string_view patchFolder, int32_t tick) {
  std::string p(installFolder);
  std::string q(patchFolder);
  return {{
      {p + "\\Talvenor_Ani.exe", p + "\\Talvenor_Ani_" + std::to_string(tick) + ".exe", true},
      {q + "\\Talvenor_Ani_vista.exe", p + "\\Talvenor_Ani.exe", false},
      {q + "\\button.ini", p + "\\skin\\ani\\main\\button.ini", false},
      {q + "\\audio2.dll", p + "\\audio2.dll", false},
  }};
}

std::array<bool, COPY_STEP_COUNT> PerformCopySteps(std::string_view installFolder,
                                                  std::string_view patchFolder, int32_t tick) {
  // The same root bounds each step; if it cannot be resolved to a real folder, each copy returns
  // false.
  std::string root = ResolvePath(installFolder);
  std::array<bool, COPY_STEP_COUNT> done{};
  auto steps = CopySteps(installFolder, patchFolder, tick);
  for (size_t i = 0; i < steps.size(); ++i)
    done[i] = CopyReplacing(ResolvePath(steps[i].from), ResolvePath(steps[i].to), root,
                            steps[i].fromInstall);
  return done;
}

}  // namespace tv::patch
