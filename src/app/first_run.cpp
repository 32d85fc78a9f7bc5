/*
 * Settles which folder "Program Path" names before the player starts, and fills that folder when
 * it is the learner's own. RunFirstRun reads the stored value, tests the installation for write
 * access, calls PrepareUserFolder where links are needed and only then writes the settings, so a
 * failed preparation leaves no new value behind. Steps that can stop the run return false and put
 * a text into the caller's error string. PrepareUserFolder can be run again on the same folder,
 * since it leaves entries that are already right as they are.
 */
#include "app/first_run.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app_paths.h"
#include "base/file_util.h"
#include "platform/drives.h"
#include "platform/registry.h"

namespace tv {

namespace {

constexpr const char* PAGE_SETUP_KEY = "Software\\Microsoft\\Internet Explorer\\PageSetup";
constexpr const char* DEFAULT_HEADER = "&w&bPage &p of &P";
constexpr const char* DEFAULT_FOOTER = "&u&b&d";

// The two folders the player writes into; everything else of the installation is read.
bool IsWrittenFolder(const std::string& name) { return name == "user" || name == "board"; }

// stat follows links, so a link to a folder counts as a folder and a link that leads nowhere does
// not.
bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Paths are compared as text and joined with "/", so "/opt/x//" must become "/opt/x"; a lone "/"
// stays.
std::string StripSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Leaves *out untouched on failure, so a caller can put a default there first and ignore the
// result.
bool ReadString(RegHive hive, const char* keyPath, const char* name, std::string* out) {
  RegKey key;
  if (key.Open(hive, keyPath) != REG_ERROR_SUCCESS) return false;
  uint32_t type = 0, size = 0;
  if (key.QueryValue(name, &type, nullptr, &size) != REG_ERROR_SUCCESS || type != REG_TYPE_SZ) return false;
  // The extra zero byte ends the text even if the stored value has no terminator; copying through
  // c_str() then drops whatever zeros are left at the end.
  std::string buffer(size + 1, '\0');
  if (key.QueryString(name, buffer.data(), uint32_t(buffer.size())) != REG_ERROR_SUCCESS) return false;
  *out = buffer.c_str();
  return true;
}

bool WritablePlayerFolders(const std::string& install) {
  for (const char* name : {"user", "board"}) {
    const std::string folder = install + "/" + name;
    // Creating a file in a folder takes search permission as well as write permission, hence both
    // flags.
    if (!IsDirectory(folder) || ::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  }
  return true;
}

// Printing stops without the user's page-setup key; take the machine's values when it
// has some, the browser's defaults otherwise.
bool EnsurePageSetup(std::string* error) {
  RegKey user;
  // The key's existence is enough: its values are not looked at, so a header or footer the user
  // has changed is not overwritten.
  if (user.Open(RegHive::CurrentUser, PAGE_SETUP_KEY) == REG_ERROR_SUCCESS) return true;
  std::string header = DEFAULT_HEADER, footer = DEFAULT_FOOTER;
  // The two reads are independent, so a machine key with only a header still gets the default
  // footer.
  ReadString(RegHive::LocalMachine, PAGE_SETUP_KEY, "header", &header);
  ReadString(RegHive::LocalMachine, PAGE_SETUP_KEY, "footer", &footer);
  if (user.Create(RegHive::CurrentUser, PAGE_SETUP_KEY) != REG_ERROR_SUCCESS ||
      user.SetString("header", header) != REG_ERROR_SUCCESS ||
      user.SetString("footer", footer) != REG_ERROR_SUCCESS) {
    *error = "cannot write the page-setup key to " + RegHiveFile(RegHive::CurrentUser);
    return false;
  }
  return true;
}

// Closes a folder of the learner's own to everyone else (older starts made it 0755).
bool MakePrivate(const std::string& path, std::string* error) {
  struct stat st{};
  // lstat does not follow a link, so a link at this path is refused instead of the chmod below
  // changing a folder somewhere else.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = path + " is not a folder";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    *error = path + " belongs to another user";
    return false;
  }
  // Only the group and other bits are taken away: 0755 becomes 0700, and a folder already at 0700
  // is not touched.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 07700) != 0) {
    *error = "cannot close " + path + " to other users: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultUserFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over as if it were unset, and HOME gets its turn.
  if (data && data[0] == '/') return StripSlashes(data) + "/talvenor-ani";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return StripSlashes(home) + "/.local/share/talvenor-ani";
  return std::string();
}

bool PrepareUserFolder(const FirstRunPlaces& places, std::string* error) {
  const std::string install = StripSlashes(places.installFolder);
  const std::string own = StripSlashes(places.userFolder);
  if (!MakeDirs(DirName(own)) || (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)) {
    *error = "cannot create " + own + ": " + std::strerror(errno);
    return false;
  }
  // The learner's scores, names and profile are nobody else's to read.
  if (!MakePrivate(own, error)) return false;
  // The installation is listed before any link is changed, so an unreadable one stops the run with
  // the old links still in place.
  std::vector<std::string> entries;
  if (DIR* dir = ::opendir(install.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") entries.push_back(name);
    }
    ::closedir(dir);
  } else {
    *error = "cannot read the installation " + install + ": " + std::strerror(errno);
    return false;
  }

  // Links into the installation whose target went away with an update.
  if (DIR* dir = ::opendir(own.c_str())) {
    // Collected first and removed after closedir, because deleting entries during a readdir walk
    // makes it unspecified what the walk still returns.
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
      const std::string path = own + "/" + e->d_name;
      char target[4096];
      // readlink fails on anything but a link, which skips real files here; it adds no terminating
      // zero, so the length n is needed.
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      const std::string to(target, size_t(n));
      struct stat st{};
      // The added slash keeps a neighbour such as "/opt/talvenor-ani-old" from matching
      // "/opt/talvenor-ani". A dead link that leads elsewhere stays.
      if (to.rfind(install + "/", 0) == 0 && ::stat(path.c_str(), &st) != 0) stale.push_back(path);
    }
    ::closedir(dir);
    for (const std::string& path : stale) ::unlink(path.c_str());
  }

  // The folders the player writes into are the learner's, whatever the installation has.
  // A link there that leads into the installation is one an older start made and goes;
  // one the learner made to a folder of their own is theirs and stays.
  for (const char* name : {"user", "board"}) {
    const std::string path = own + "/" + name;
    struct stat st{};
    bool learnersLink = false;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
      const std::string to = n > 0 ? std::string(target, size_t(n)) : std::string();
      if (to == install || to.rfind(install + "/", 0) == 0) ::unlink(path.c_str());
      else learnersLink = true;
    }
    // EEXIST also comes back for a plain file of that name; the folder check that follows catches
    // it.
    if (!learnersLink && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot create " + path + ": " + std::strerror(errno);
      return false;
    }
    if (!IsDirectory(path)) {
      *error = path + " is not a folder";
      return false;
    }
    // MakePrivate refuses links, so a folder the learner linked in keeps its own mode.
    if (!learnersLink && !MakePrivate(path, error)) return false;
  }
  for (const std::string& name : entries) {
    if (IsWrittenFolder(name)) continue;
    const std::string path = own + "/" + name;
    const std::string target = install + "/" + name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode)) continue;  // the learner's own file: kept
      char current[4096];
      const ssize_t n = ::readlink(path.c_str(), current, sizeof current - 1);
      // A link with the right target is kept; any other link is replaced, which also repairs the
      // folder after the installation has moved.
      if (n > 0 && std::string(current, size_t(n)) == target) continue;
      ::unlink(path.c_str());
    }
    if (::symlink(target.c_str(), path.c_str()) != 0) {
      *error = "cannot link " + path + " to " + target + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

FirstRunResult RunFirstRun(const FirstRunPlaces& places) {
  FirstRunResult result;
  const std::string install = StripSlashes(places.installFolder);
  const std::string own = StripSlashes(places.userFolder);

  std::string current;
  // A value whose folder has vanished counts as absent, so the settings are written anew.
  const bool present = ReadString(RegHive::CurrentUser, PLAYER_REGISTRY_KEY, "Program Path", &current) &&
                       !current.empty() && IsDirectory(ResolvePath(current));
  if (present) {
    result.programPath = current;
    // A failed repair returns with programPath already set and the reason in error.
    if (!own.empty() && StripSlashes(ResolvePath(current)) == own && !PrepareUserFolder(places, &result.error))
      return result;
  } else {
    if (WritablePlayerFolders(install)) {
      result.programPath = install;
    } else {
      if (own.empty()) {
        result.error = "no folder of the user's own (neither XDG_DATA_HOME nor HOME is set)";
        return result;
      }
      if (!PrepareUserFolder(places, &result.error)) return result;
      result.programPath = own;
    }
    RegKey key;
    if (key.Create(RegHive::CurrentUser, PLAYER_REGISTRY_KEY) != REG_ERROR_SUCCESS ||
        key.SetString("Program Path", result.programPath) != REG_ERROR_SUCCESS ||
        key.SetString("Skin Name", "ani") != REG_ERROR_SUCCESS) {
      result.error = "cannot write the settings to " + RegHiveFile(RegHive::CurrentUser);
      return result;
    }
    result.wroteSettings = true;
  }
  // The result is not needed: a failure shows in result.error, while programPath and wroteSettings
  // keep their values.
  EnsurePageSetup(&result.error);
  return result;
}

}  // namespace tv
