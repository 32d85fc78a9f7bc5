#pragma once
// Drive letters on Linux. C: is the root file system; optical drives (the /dev/sr*
// devices and iso9660/udf mounts in the mount table) get letters from D: upward; the
// installer can map letters to folders under HKEY_CURRENT_USER
// "Software\Vantrel\Talvenor_Ani\Drives" (value "E" = folder), which makes that
// letter a CD-ROM drive showing the folder. See docs/drives.md.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

constexpr unsigned DRIVE_UNKNOWN = 0;
constexpr unsigned DRIVE_NO_ROOT_DIR = 1;
constexpr unsigned DRIVE_FIXED = 3;
constexpr unsigned DRIVE_CDROM = 5;

constexpr const char* DRIVES_KEY = "Software\\Vantrel\\Talvenor_Ani\\Drives";

struct MountEntry {
  std::string device;
  std::string mountPoint;
  std::string fsType;
};

// Parses /proc/self/mounts text (octal escapes such as \040 decoded).
std::vector<MountEntry> ParseMountTable(std::string_view text);
bool IsOpticalMount(const MountEntry& m);

struct DriveInfo {
  char letter = 0;
  unsigned type = DRIVE_NO_ROOT_DIR;
  std::string root;    // folder shown by the drive; empty when no disc is in it
  std::string device;  // block device, for eject; empty for a mapped folder
};

class DriveTable {
 public:
  // The drives as they are now: mount table (TALVENOR_MOUNT_TABLE names another file,
  // /dev/null for none), the optical devices in /dev and the installer's mapping.
  static DriveTable Current();

  const DriveInfo* Find(char letter) const;
  const std::vector<DriveInfo>& Drives() const { return m_drives; }
  uint32_t LogicalDrives() const;  // bit 0 = A:

  // For tests and the current table: letters are upper case.
  void Add(DriveInfo info);

 private:
  std::vector<DriveInfo> m_drives;
};

// GetDriveType of a root such as "E:" or "E:\\".
unsigned GetDriveTypeOf(std::string_view root);

// Resolves a path of the player's Windows form to a real file name: "E:\\Ext\\capt01.c42"
// through the drive table, on a CD-ROM drive matching each name without regard to
// letter case as the disc's file system does; any other path gets its backslashes
// turned into slashes. An unknown letter or a drive without a disc yields "".
std::string ResolvePath(std::string_view path);
std::string ResolvePath(std::string_view path, const DriveTable& drives);

// Runs a program with these arguments (argv[0] is looked up in PATH; no shell), its
// standard input on /dev/null and no signal blocked or ignored, and waits for it.
struct ProgramOptions {
  int timeoutMs = -1;  // killed after this long; -1: waited for however long it takes
  bool quiet = true;   // its output on /dev/null, else where this process's goes
};
struct ProgramRun {
  enum class End { NotStarted, Exited, Killed, TimedOut } end = End::NotStarted;
  int status = 0;  // the exit status when it exited
};
ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options);

// The same, quiet, waiting at most timeoutMs. Returns its exit status, RUN_FAILED when
// it could not start or died of a signal, RUN_TIMED_OUT when it was killed for taking
// too long.
constexpr int RUN_FAILED = -1;
constexpr int RUN_TIMED_OUT = -2;
int RunProgram(const std::vector<std::string>& argv, int timeoutMs);

// The two steps of opening a drive's door. The kernel refuses to eject a device that is
// open more than once, and a mount holds it open, so the file system goes first.
class DriveDoor {
 public:
  virtual ~DriveDoor() = default;
  // True when nothing of the device is left mounted.
  virtual bool Unmount(const std::string& device) = 0;
  // True when the door opened.
  virtual bool Eject(const std::string& device) = 0;
};

// The system's: Unmount runs "udisksctl unmount" (as the desktop does; at most 10 s) when
// the device is in /proc/self/mounts, and checks the table again; Eject is CDROMEJECT.
DriveDoor& SystemDriveDoor();

// Opens the door of the drive with this letter: unmount, then eject (not tried when
// the unmount failed: the kernel would refuse). False when the door did not open, also
// for an unknown letter and for a mapped folder, which has no door.
bool EjectDrive(char letter);
bool EjectDrive(char letter, const DriveTable& drives, DriveDoor& door);

}  // namespace tv
