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

// Opens the door of the drive's device, best effort and silent.
void EjectDrive(char letter);

}  // namespace tv
