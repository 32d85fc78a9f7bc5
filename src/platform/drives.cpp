/*
 * Builds a table of drive letters from a fixed C:, the registry mapping, the optical devices and
 * the mount table, and turns Windows-form paths into real file names through it.
 * DriveTable::Current gathers all of this afresh on each call, so a disc put in later shows up at
 * the next lookup. Opening a door finds the letter's device, unmounts it and then ejects it
 * through a DriveDoor. The system's door unmounts by running an outside program with RunProgram,
 * which also collects the ended child.
 */
#include "platform/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

#include "base/file_util.h"
#include "platform/registry.h"

namespace tv {
namespace {

// Folds ASCII letters only, whatever the locale; the bytes of a UTF-8 character beyond ASCII pass
// through unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The mount table writes a space inside a name as \040: 0*64 + 4*8 + 0 = 32, the space again. A
// backslash without three octal digits after it is kept as it stands.
std::string DecodeOctal(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 4 <= s.size() &&
        s.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Takes "sr" followed by digits only, so "sr0" counts and a bare "sr" does not. An unreadable /dev
// gives an empty list.
std::vector<std::string> OpticalDevices() {
  std::vector<std::string> out;
  DIR* d = ::opendir("/dev");
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n.size() > 2 && n.substr(0, 2) == "sr" &&
        n.substr(2).find_first_not_of("0123456789") == std::string_view::npos)
      out.push_back("/dev/" + std::string(n));
  }
  ::closedir(d);
  // readdir promises no order; without the sort the drives could trade letters from one call to
  // the next.
  std::sort(out.begin(), out.end());
  return out;
}

bool IsDir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds name in dir without regard to case; an exact match wins.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  if (::access(exact.c_str(), F_OK) == 0) return name;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return name;
  // Without a match the name goes back unchanged, so the caller ends up with a path that does not
  // exist rather than with an error.
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (EqualNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

// "/dev/sr0 /media/My\040Disc iso9660 ro 0 0" becomes device "/dev/sr0", mount point "/media/My
// Disc" and type "iso9660"; the later fields are ignored. Lines with fewer than three fields and
// lines starting with # are dropped.
std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    std::string_view fields[3];
    size_t pos = 0;
    int n = 0;
    while (n < 3) {
      size_t b = line.find_first_not_of(" \t", pos);
      if (b == std::string_view::npos) break;
      size_t e = line.find_first_of(" \t", b);
      if (e == std::string_view::npos) e = line.size();
      fields[n++] = line.substr(b, e - b);
      pos = e;
    }
    if (n < 3 || fields[0].starts_with("#")) continue;
    // Decoding has to follow the splitting: a space decoded earlier would cut the mount point in
    // two.
    out.push_back({DecodeOctal(fields[0]), DecodeOctal(fields[1]), std::string(fields[2])});
  }
  return out;
}

// Either sign is enough: the type catches a loop-mounted image, the device name a disc with some
// other file system.
bool IsOpticalMount(const MountEntry& m) {
  return m.fsType == "iso9660" || m.fsType == "udf" || m.device.starts_with("/dev/sr") ||
         m.device.starts_with("/dev/cdrom");
}

// Keeps one entry per letter, sorted by letter: a later Add of the same letter replaces the
// earlier entry.
void DriveTable::Add(DriveInfo info) {
  info.letter = Upper(info.letter);
  std::erase_if(m_drives, [&](const DriveInfo& d) { return d.letter == info.letter; });
  m_drives.push_back(std::move(info));
  std::sort(m_drives.begin(), m_drives.end(),
            [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; });
}

// The pointer leads into m_drives, so it holds only until the next Add or the end of the table.
// Either letter case is accepted.
const DriveInfo* DriveTable::Find(char letter) const {
  letter = Upper(letter);
  for (const auto& d : m_drives)
    if (d.letter == letter) return &d;
  return nullptr;
}

// With C: and E: in the table, bits 2 and 4 are set: 4 + 16 = 20.
uint32_t DriveTable::LogicalDrives() const {
  uint32_t bits = 0;
  for (const auto& d : m_drives)
    if (d.letter >= 'A' && d.letter <= 'Z') bits |= 1u << (d.letter - 'A');
  return bits;
}

DriveTable DriveTable::Current() {
  DriveTable table;
  table.Add({'C', DRIVE_FIXED, "/", ""});

  // The installer's letters come first: they are what the learner was told.
  RegKey key;
  std::vector<RegValueData> values;
  if (key.Open(RegHive::CurrentUser, DRIVES_KEY) == REG_ERROR_SUCCESS &&
      key.EnumValues(&values) == REG_ERROR_SUCCESS) {
    for (const auto& v : values) {
      // Only string values named by a single character are mappings; the check below narrows that
      // to the letters A to Z.
      if (v.name.size() != 1 || v.type != REG_TYPE_SZ) continue;
      char letter = Upper(v.name[0]);
      if (letter < 'A' || letter > 'Z' || v.data.empty()) continue;
      // A mapped folder that is gone keeps its letter with an empty root, like a drive without a
      // disc. The empty device is what makes EjectDrive refuse it.
      table.Add({letter, DRIVE_CDROM, IsDir(v.data) ? v.data : std::string(), ""});
    }
  }

  const char* mountsFile = std::getenv("TALVENOR_MOUNT_TABLE");
  std::string text;
  ReadFileBytes(mountsFile && *mountsFile ? mountsFile : "/proc/self/mounts", text, 16u << 20);
  std::vector<MountEntry> mounts = ParseMountTable(text);

  // Optical drives, with or without a disc, then optical mounts of other devices
  // (a loop-mounted image), each on the next free letter from D:.
  std::vector<DriveInfo> optical;
  // With a substitute mount table /dev is not scanned either, so the machine's own drives do not
  // mix into the result.
  bool realDevices = !(mountsFile && *mountsFile);
  if (realDevices) {
    for (const auto& dev : OpticalDevices()) optical.push_back({0, DRIVE_CDROM, "", dev});
  }
  for (const auto& m : mounts) {
    if (!IsOpticalMount(m)) continue;
    // A disc mounted from /dev/sr0 fills in the root of the drive already listed for that device
    // instead of adding a second one. If it is mounted twice, the first mount point stays.
    auto it = std::find_if(optical.begin(), optical.end(),
                           [&](const DriveInfo& d) { return d.device == m.device; });
    if (it != optical.end()) {
      if (it->root.empty()) it->root = m.mountPoint;
    } else {
      optical.push_back({0, DRIVE_CDROM, m.mountPoint, m.device});
    }
  }
  // If the registry already took D:, two optical drives get E: and F:. Each Add makes its letter
  // taken, which moves the search on for the next drive; after Z: the remaining drives get no
  // letter.
  char next = 'D';
  for (auto& d : optical) {
    while (next <= 'Z' && table.Find(next)) ++next;
    if (next > 'Z') break;
    d.letter = next;
    table.Add(d);
  }
  return table;
}

unsigned GetDriveTypeOf(std::string_view root) {
  if (root.empty()) return DRIVE_NO_ROOT_DIR;
  DriveTable table = DriveTable::Current();
  const DriveInfo* d = table.Find(root[0]);
  return d ? d->type : DRIVE_NO_ROOT_DIR;
}

// The table is read only for paths with a colon in second place; the others never look at it, so
// an empty one will do.
std::string ResolvePath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return ResolvePath(path, DriveTable::Current());
  return ResolvePath(path, DriveTable());
}

// With E: showing /media/disc, "E:\\Ext\\capt01.c42" becomes "/media/disc/EXT/CAPT01.C42" if the
// disc spells its names that way. The part after the colon always counts from the drive's root,
// and repeated separators count as one.
std::string ResolvePath(std::string_view path, const DriveTable& drives) {
  bool hasLetter = path.size() >= 2 && path[1] == ':' &&
                   ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!hasLetter) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
  }
  const DriveInfo* drive = drives.Find(path[0]);
  if (!drive || drive->root.empty()) return std::string();
  // On C: names stay as written, since the file system there may tell letter cases apart.
  bool foldCase = drive->type == DRIVE_CDROM;
  std::string out = drive->root;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  std::string_view rest = path.substr(2);
  size_t i = 0;
  while (i < rest.size()) {
    size_t j = rest.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = rest.size();
    if (j > i) {
      std::string name(rest.substr(i, j - i));
      // The lookup needs the folder as resolved so far, so it comes before the name is appended.
      if (foldCase) name = MatchEntry(out, name);
      if (out != "/") out += '/';
      out += name;
    }
    i = j + 1;
  }
  return out;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
  ProgramRun run;
  if (argv.empty()) return run;
  // These pointers lead into argv's own strings, which must stay alive until the spawn is done.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Quiet redirects descriptors 0 to 2; otherwise only standard input is redirected and the output
  // is inherited.
  for (int fd = 0; fd <= (options.quiet ? 2 : 0); ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // The child starts with no signal blocked or ignored, whatever the player's threads do.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;

  auto ended = [&run](int status) {
    if (WIFEXITED(status)) {
      run.end = ProgramRun::End::Exited;
      run.status = WEXITSTATUS(status);
    } else {
      run.end = ProgramRun::End::Killed;
    }
    return run;
  };
  int status = 0;
  // A negative timeout blocks until the child ends; a wait interrupted by a signal is simply
  // repeated.
  if (options.timeoutMs < 0) {
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return run;
    }
    return ended(status);
  }
  // The steady clock keeps the limit right when the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
  for (;;) {
    // Polled about every 5 ms. The child is checked before the deadline, so one that has already
    // ended is reported with its own result even when the time is up.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return ended(status);
    if (r < 0 && errno != EINTR) return run;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // The killed child still has to be waited for, or it would stay behind as a zombie.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      run.end = ProgramRun::End::TimedOut;
      return run;
    }
    ::usleep(5000);
  }
}

// Exit statuses run from 0 to 255, so the two negative codes cannot be mistaken for one.
int RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
  const ProgramRun run = RunProgram(argv, ProgramOptions{timeoutMs, true});
  switch (run.end) {
    case ProgramRun::End::Exited: return run.status;
    case ProgramRun::End::TimedOut: return RUN_TIMED_OUT;
    default: return RUN_FAILED;
  }
}

namespace {

constexpr int UNMOUNT_TIMEOUT_MS = 10000;

// Two names can mean one drive, such as a /dev/cdrom link to /dev/sr0: stat follows the link and
// the device numbers agree.
bool SameDevice(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISBLK(sa.st_mode) &&
         S_ISBLK(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// The real table, whatever TALVENOR_MOUNT_TABLE says: this is about the device itself.
bool IsMounted(const std::string& device) {
  std::string text;
  ReadFileBytes("/proc/self/mounts", text, 16u << 20);
  for (const auto& m : ParseMountTable(text))
    if (SameDevice(m.device, device)) return true;
  return false;
}

class SystemDoor : public DriveDoor {
 public:
  bool Unmount(const std::string& device) override {
    if (!IsMounted(device)) return true;
    // No authentication prompt: the player has no terminal for one, and a dialog
    // would be cut short by the timeout.
    RunProgram({"udisksctl", "unmount", "--block-device", device, "--no-user-interaction"}, UNMOUNT_TIMEOUT_MS);
    // Its status is not the point (it fails on "not mounted" too); the mount table is.
    return !IsMounted(device);
  }
  bool Eject(const std::string& device) override {
    // O_NONBLOCK lets the drive be opened with no disc in it.
    int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::ioctl(fd, CDROM_LOCKDOOR, 0);  // a lock kept by another program would hold the door
    const bool opened = ::ioctl(fd, CDROMEJECT, 0) == 0;
    ::close(fd);
    return opened;
  }
};

}  // namespace

DriveDoor& SystemDriveDoor() {
  static SystemDoor door;
  return door;
}

bool EjectDrive(char letter) { return EjectDrive(letter, DriveTable::Current(), SystemDriveDoor()); }

// C: and mapped folders have an empty device and end here before the door is touched.
bool EjectDrive(char letter, const DriveTable& drives, DriveDoor& door) {
  const DriveInfo* d = drives.Find(letter);
  if (!d || d->device.empty()) return false;
  if (!door.Unmount(d->device)) return false;
  return door.Eject(d->device);
}

}  // namespace tv
