/*
 * Builds the Windows-style paths of the installation and the film disc, and finds which drive
 * holds that disc. ReadProgramPath takes the installation folder from the registry and FindDisc
 * remembers the drive letter; the path methods put these two into fixed patterns, so both must
 * have succeeded first. The path methods do not check that a file exists. The shared state is the
 * global theAppPaths.
 */
#include "app/app_paths.h"

#include <unistd.h>

#include <cstdio>

#include "base/file_util.h"
#include "platform/drives.h"
#include "platform/registry.h"

CAppPaths theAppPaths;

namespace {

constexpr uint32_t PROGRAM_PATH_BUFFER = 2048;
constexpr uint32_t SKIN_NAME_BUFFER = 259;

// Reads one string of the player's key into a buffer of the given size; "" on failure.
bool ReadPlayerString(const char* name, uint32_t bufferSize, std::string* out) {
  tv::RegKey key;
  if (key.Create(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY) != tv::REG_ERROR_SUCCESS)
    return false;
  // Filled with zeros and then taken as a C string, so the result ends at the first zero and not
  // at the buffer's full size.
  std::string buffer(bufferSize, '\0');
  long rc = key.QueryString(name, buffer.data(), bufferSize);
  key.Close();
  if (rc != tv::REG_ERROR_SUCCESS) return false;
  *out = buffer.c_str();
  return true;
}

// The format must hold exactly one %s; a result over 4095 characters is cut.
std::string Format(const char* format, const std::string& folder) {
  char buf[4096];
  std::snprintf(buf, sizeof buf, format, folder.c_str());
  return buf;
}

}  // namespace

bool CAppPaths::ReadProgramPath() {
  std::string value;
  if (!ReadPlayerString("Program Path", PROGRAM_PATH_BUFFER, &value)) {
    m_strProgramPath.clear();
    return false;
  }
  m_strProgramPath = value;
  return true;
}

// For 'E' this looks for E:\ext\cap01.grm; a path that resolves to nothing counts as no disc.
bool CAppPaths::TestDrive(char letter) const {
  char path[32];
  std::snprintf(path, sizeof path, "%c:\\ext\\cap01.grm", letter);
  std::string file = tv::ResolvePath(path);
  if (file.empty()) return false;
  // Only a regular file is the marker: a folder of that name would open under Linux but
  // not on the disc's own system, and a FIFO or a device would hold the check (run at
  // every device change) for ever.
  int fd = tv::OpenRegularFile(file);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Goes from Z down to B, so the highest letter wins when two drives hold a disc. On failure the
// letter found earlier is kept.
bool CAppPaths::FindDisc() {
  tv::DriveTable drives = tv::DriveTable::Current();
  for (char letter = 'Z'; letter >= 'B'; --letter) {
    const tv::DriveInfo* d = drives.Find(letter);
    if (d && d->type == tv::DRIVE_CDROM && TestDrive(letter)) {
      m_cDiscLetter = letter;
      return true;
    }
  }
  return false;
}

bool CAppPaths::IsDiscPresent() const { return TestDrive(m_cDiscLetter); }

bool CAppPaths::EjectDisc() const { return EjectDisc(tv::SystemDriveDoor()); }

// Taking the door as a parameter lets a caller put another one in place of the system's.
bool CAppPaths::EjectDisc(tv::DriveDoor& door) const {
  return tv::EjectDrive(m_cDiscLetter, tv::DriveTable::Current(), door);
}

std::string CAppPaths::GetAniSkinPath() const { return Format("%s\\skin\\ani", m_strProgramPath); }

// The name is read at each call, so a new choice shows at the next one; "ani" is used when it
// cannot be read.
std::string CAppPaths::GetSkinPath() const {
  std::string name;
  if (!ReadPlayerString("Skin Name", SKIN_NAME_BUFFER, &name)) name = "ani";
  char buf[4096];
  std::snprintf(buf, sizeof buf, "%s\\skin\\%s", m_strProgramPath.c_str(), name.c_str());
  return buf;
}

std::string CAppPaths::GetAsrPcmPath() const { return Format("%s\\board\\asr.pcm", m_strProgramPath); }
std::string CAppPaths::GetTtsPcmPath() const { return Format("%s\\board\\tts.pcm", m_strProgramPath); }
std::string CAppPaths::GetUserPath() const { return Format("%s\\user", m_strProgramPath); }

// The format takes the letter, then the number. Part 0 counts as part 1, and part 2 on E gives
// E:\MPEGAV\MUSIC02.dat.
std::string CAppPaths::DiscPath(const char* format, int part) const {
  if (part == 0) part = 1;
  char buf[64];
  std::snprintf(buf, sizeof buf, format, m_cDiscLetter, part);
  return buf;
}

std::string CAppPaths::GetGrammarPath(int part) const { return DiscPath("%c:\\Ext\\cap0%d.grm", part); }
std::string CAppPaths::GetMoviePath(int part) const { return DiscPath("%c:\\MPEGAV\\MUSIC0%d.dat", part); }
std::string CAppPaths::GetCaptionPath(int part) const { return DiscPath("%c:\\Ext\\capt0%d.c42", part); }

std::string CAppPaths::GetSoundPath(int kind) const {
  switch (kind) {
    case SOUND_READY: return Format("%s\\Sound\\ready.wav", m_strProgramPath);
    case SOUND_TRUE: return Format("%s\\Sound\\true.wav", m_strProgramPath);
    case SOUND_FALSE: return Format("%s\\Sound\\false.wav", m_strProgramPath);
    default: return std::string();
  }
}
