/*
 * Stores a tree of named keys with string and dword values in one text file per hive, and gives
 * callers registry-style calls that return REG_ERROR codes. A RegKey keeps a hive, a path and an
 * open flag but no data, so a query loads the file again through LoadHive and sees what other
 * processes have written since. Changes go through ModifyHive, which takes the hive's lock, reads,
 * applies a callback and replaces the whole file. In between, ParseHiveText and FormatHiveText
 * convert between the text and RegHiveData, a flat list of keys linked by parent index. Folder
 * checks come before any read, lock or write.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>

#include "base/byte_io.h"
#include "base/file_util.h"

namespace tv {
namespace {

constexpr std::string_view kMagic = "TALVENOR-REGISTRY 1";
constexpr size_t kMaxHiveFile = 64u << 20;

// Folds ASCII letters only, whatever the locale is, so the bytes of a non-ASCII UTF-8 letter stay
// as they are and names differing only in the case of such a letter are different names.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// '%' has to be escaped as it starts an escape. The delimiter of each context is escaped too,
// which is what lets the parser find the end of a key or a quoted text with a plain search.
bool NeedsEscape(unsigned char c, bool inKey) {
  if (c < 0x20 || c >= 0x7F || c == '%') return true;
  return inKey ? (c == '[' || c == ']') : c == '"';
}

// Writes each escaped byte as '%' and two hex digits: byte 0xC3 has the nibbles 12 and 3 and
// becomes "%C3". The file therefore stays printable ASCII whatever bytes a name or value holds,
// including NUL and line breaks.
std::string Escape(std::string_view s, bool inKey) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (NeedsEscape(c, inKey)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses Escape and also takes lower-case hex digits. On false, out may hold the part decoded so
// far.
bool Unescape(std::string_view s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out->push_back(s[i]);
      continue;
    }
    // Both digits must be inside s: "%4" has size 2, so 0 + 2 >= 2 fails it, while "%41" passes
    // and gives 'A'.
    if (i + 2 >= s.size()) return false;
    int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(char(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// Reads a "..." token starting at s[pos]; pos ends after the closing quote.
bool ReadQuoted(std::string_view s, size_t& pos, std::string* out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  // The first quote found is the closing one, because Escape writes a quote inside the text as
  // %22.
  size_t end = s.find('"', pos + 1);
  if (end == std::string_view::npos) return false;
  if (!Unescape(s.substr(pos + 1, end - pos - 1), out)) return false;
  pos = end + 1;
  return true;
}

void SkipSpaces(std::string_view s, size_t& pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// Matches a prefix and moves pos only on success, so the caller can try another word at the same
// place. No separator is required after the word.
bool ReadWord(std::string_view s, size_t& pos, std::string_view word) {
  if (s.substr(pos, word.size()) != word) return false;
  pos += word.size();
  return true;
}

// The pointer goes into key.values and is good only until that vector changes.
RegValueData* FindValue(RegKeyEntry& key, std::string_view name) {
  for (auto& v : key.values)
    if (NamesEqual(v.name, name)) return &v;
  return nullptr;
}

// The stored form of a dword is these four bytes; QueryDword and FormatValueLine decode them with
// LoadLE32, so the byte order here must stay in step with that.
std::string DwordBytes(uint32_t v) {
  ByteWriter w;
  w.PutU32(v);
  return w.Take();
}

// ---- the store: loading, setting a damaged file aside, modifying under the lock ----

std::string Timestamp() {
  char buf[32];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Says something about a hive file once per process, file and kind of trouble.
void ReportOnce(const std::string& file, const char* kind, const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  // Kind and file together form the set entry, so an "unreadable" report does not silence a later
  // "damaged" one for the same file.
  if (reported.insert(std::string(kind) + '\n' + file).second)
    std::fprintf(stderr, "talvenor: %s\n", text.c_str());
}

// Moves a hive file that was read and does not parse out of the way; the data in it is
// kept for whoever wants to mend it by hand.
void SetAside(const std::string& file, const std::string& why) {
  // Time and process id in the name keep an earlier damaged copy from being overwritten by a later
  // one. Both callers hold the hive's lock here, so no writer that takes the lock can put a new
  // file in place between the failed parse and the rename.
  std::string aside = file + ".damaged-" + Timestamp() + "-" + std::to_string(::getpid());
  if (::rename(file.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr, "talvenor: registry file %s is damaged (%s); moved it to %s\n",
                 file.c_str(), why.c_str(), aside.c_str());
  } else {
    ReportOnce(file, "damaged",
               "registry file " + file + " is damaged (" + why + "); reading it as empty");
  }
}

// Unreadable: the file is there but could not be read this time (permissions, I/O, no
// descriptor left, too large). It is neither set aside nor written over.
enum class LoadResult { Ok, Missing, Unreadable, Damaged };

// Reads the whole file and parses it. Out is filled only on Ok and is empty for the other results;
// why is set for Unreadable and Damaged.
LoadResult ReadHiveFile(const std::string& file, RegHiveData* out, std::string* why) {
  out->Clear();
  if (file.empty()) return LoadResult::Missing;
  // With O_NONBLOCK, opening a FIFO at this path returns at once instead of waiting for a writer;
  // the regular-file test below then rejects it.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ENOTDIR means that a parent in the path is not a folder, so the hive cannot exist there and
    // counts as missing, like ENOENT.
    if (errno == ENOENT || errno == ENOTDIR) return LoadResult::Missing;
    *why = std::strerror(errno);
    return LoadResult::Unreadable;
  }
  std::string text;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    *why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    ok = false;
  } else if (uint64_t(st.st_size) > kMaxHiveFile) {
    *why = "larger than " + std::to_string(kMaxHiveFile >> 20) + " MB";
    ok = false;
  } else {
    text.resize(size_t(st.st_size));
    size_t have = 0;
    // One read may return fewer bytes than asked, so the loop goes on until the size from fstat is
    // reached. An interrupted read is simply tried again.
    while (ok && have < text.size()) {
      ssize_t n = ::read(fd, text.data() + have, text.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *why = std::strerror(errno);
        ok = false;
      } else if (n == 0) {
        break;  // it shrank while we read: what is there is the file
      } else {
        have += size_t(n);
      }
    }
    // Cuts off the zero bytes that the first resize put behind the data when fewer bytes arrived
    // than expected.
    text.resize(have);
  }
  ::close(fd);
  if (!ok) return LoadResult::Unreadable;
  // Parse errors may come after some keys were already added, so out is cleared again rather than
  // handing over half a hive.
  if (!ParseHiveText(text, out, why)) {
    out->Clear();
    return LoadResult::Damaged;
  }
  return LoadResult::Ok;
}

void ReportUnreadable(const std::string& file, const std::string& why) {
  ReportOnce(file, "unreadable",
             "cannot read registry file " + file + " (" + why + "); it is left as it is");
}

// Where a hive lives and whether that folder must be the user's own.
struct HivePlace {
  // Empty when no home folder is known; FolderUsable refuses that, so such a hive reads as empty
  // and writes get access denied.
  std::string file;
  bool privateFolder = false;
};

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  // Without HOME the account's own home, never a folder anyone may create (/tmp).
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 for "no fixed limit", hence the fallback size. The strings in pw point
  // into this buffer, so the path has to be copied out before it goes away, which the std::string
  // result does.
  std::string buffer(size_t(size > 0 ? size : 16384), '\0');
  struct passwd pw{};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

// Picks the file in order of precedence. TALVENOR_REGISTRY_DIR moves both hives; after that the
// machine hive uses its own override or /etc/talvenor, and the user hive XDG_CONFIG_HOME or the
// home folder. With HOME=/home/u the user hive is /home/u/.config/talvenor/HKEY_CURRENT_USER.reg.
HivePlace PlaceOf(RegHive hive) {
  std::string file = std::string("/") + RegHiveName(hive) + ".reg";
  // An override is the choice of whoever set it (tests, the demo): used as it is.
  if (const char* dir = std::getenv("TALVENOR_REGISTRY_DIR"); dir && *dir) return {dir + file, false};
  if (hive == RegHive::LocalMachine) {
    const char* dir = std::getenv("TALVENOR_MACHINE_REGISTRY_DIR");
    return {std::string(dir && *dir ? dir : "/etc/talvenor") + file, false};
  }
  // A relative XDG_CONFIG_HOME is ignored, since it would make the hive depend on the current
  // directory.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    return {std::string(xdg) + "/talvenor" + file, true};
  std::string home = HomeFolder();
  if (home.empty()) return {std::string(), true};
  // A home of "/" is dropped so that the path starts with "/.config" and not with two slashes.
  return {(home == "/" ? std::string() : home) + "/.config/talvenor" + file, true};
}

// The user's hive is kept only in a folder of the user's own that nobody else can enter:
// a folder someone else made (or a link planted in its place) is never read or written.
// With create, a missing folder is made (mode 0700); one of ours that others may enter
// (an older version made it 0755) is closed.
bool PrivateFolderUsable(const std::string& file, bool create) {
  const std::string dir = DirName(file);
  struct stat st{};
  // lstat does not follow a link, so a link in the folder's place is seen as a link and fails the
  // S_ISDIR test below, even if it points to a folder of this user.
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT || !create) return false;
    const std::string parent = DirName(dir);
    if (::lstat(parent.c_str(), &st) != 0) {
      MakeDirs(DirName(parent));
      if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is accepted because another process may have made the folder since the first lstat.
    // The second lstat then lets the owner and type checks judge whatever is there now.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(dir.c_str(), &st) != 0) return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    ReportOnce(file, "foreign",
               "the settings folder " + dir + " is not this user's own; it is not used");
    return false;
  }
  // The mask covers all group and other bits: 0755 & 077 is 055, so the folder is changed to 0700,
  // while 0700 gives 0 and is left alone. This happens for reads too, not just with create.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

bool FolderUsable(const HivePlace& place, bool create) {
  if (place.file.empty()) return false;
  if (place.privateFolder) return PrivateFolderUsable(place.file, create);
  // The result is not needed here: if the folder is still missing, HiveLock cannot create its lock
  // file and ModifyHive reports access denied.
  if (create) MakeDirs(DirName(place.file));
  return true;
}

// Holds an exclusive flock for its lifetime, waiting until other holders let go. The lock is on a
// separate ".lock" file because the hive file is replaced by rename: a lock on the hive itself
// would stay with the old file while the next writer locked the new one. Check Held() before
// relying on it.
class HiveLock {
 public:
  explicit HiveLock(const std::string& file) {
    std::string lockFile = file + ".lock";
    // Never through a link: a lock planted as a link would have us create or open
    // whatever it names.
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    struct stat st{};
    if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(m_fd, LOCK_EX) != 0)) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~HiveLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing drops the flock
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// A snapshot for reading. Writers replace the file by rename, so a reader always sees
// one whole version and needs no lock, except to set a damaged file aside.
void LoadHive(RegHive hive, RegHiveData* out) {
  // A caller gets no error from here: an unusable folder, a missing file and an unreadable one all
  // look like an empty hive.
  out->Clear();
  HivePlace place = PlaceOf(hive);
  if (!FolderUsable(place, false)) return;
  std::string why;
  switch (ReadHiveFile(place.file, out, &why)) {
    case LoadResult::Ok:
    case LoadResult::Missing:
      return;
    case LoadResult::Unreadable:
      ReportUnreadable(place.file, why);
      return;
    case LoadResult::Damaged:
      break;
  }
  HiveLock lock(place.file);
  if (!lock.Held()) return;  // read as empty; set aside by whoever gets the lock
  // The file is read again under the lock because a writer may have replaced it since the first
  // read. Only a file that is still damaged is moved; otherwise out now has the good version.
  if (ReadHiveFile(place.file, out, &why) == LoadResult::Damaged) SetAside(place.file, why);
}

// Read, change and write back under the hive's exclusive lock.
long ModifyHive(RegHive hive, const std::function<long(RegHiveData&)>& change) {
  HivePlace place = PlaceOf(hive);
  if (!FolderUsable(place, true)) return REG_ERROR_ACCESS_DENIED;
  HiveLock lock(place.file);
  if (!lock.Held()) return REG_ERROR_ACCESS_DENIED;
  RegHiveData data;
  std::string why;
  switch (ReadHiveFile(place.file, &data, &why)) {
    case LoadResult::Ok:
    case LoadResult::Missing:
      break;
    case LoadResult::Unreadable:
      // Writing now would replace everything in it by this one change.
      ReportUnreadable(place.file, why);
      return REG_ERROR_ACCESS_DENIED;
    case LoadResult::Damaged:
      // The damaged file is kept under another name, data is empty at this point, and the change
      // starts a new hive.
      SetAside(place.file, why);
      break;
  }
  long rc = change(data);
  // A callback that reports an error leaves the file unwritten, so it may fail after a look at the
  // data without costing a rewrite.
  if (rc != REG_ERROR_SUCCESS) return rc;
  std::string error;
  if (!WriteFileAtomic(place.file, FormatHiveText(data, hive), &error, place.privateFolder ? 0600 : 0644,
                       true)) {
    std::fprintf(stderr, "talvenor: %s\n", error.c_str());
    return REG_ERROR_ACCESS_DENIED;
  }
  return REG_ERROR_SUCCESS;
}

// Calls f with each non-empty component of a backslash-separated key path.
template <class F>
void ForEachComponent(std::string_view path, F&& f) {
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    // Leading, trailing and doubled backslashes give empty components, which are skipped here.
    if (j > i) f(path.substr(i, j - i));
    i = j + 1;
  }
}

}  // namespace

// Must fold case as IndexKey does, since value names are compared here and key names through the
// index.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Keeps the spelling and drops empty components: "\Software\\Talvenor\" becomes
// "Software\Talvenor". A path of backslashes alone becomes empty, which callers use to reject it.
std::string NormalizeKeyPath(std::string_view path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(i, j - i));
    }
    i = j + 1;
  }
  return out;
}

// Builds the lookup key from the raw bytes of the parent's index and the lower-cased name. The
// index part has a fixed width, so two different pairs cannot give the same string. It is meant
// for memory only and never goes into the file.
std::string RegHiveData::IndexKey(size_t parent, std::string_view name) {
  std::string key(sizeof parent, '\0');
  std::memcpy(key.data(), &parent, sizeof parent);
  key.reserve(key.size() + name.size());
  for (char c : name) key += Lower(c);
  return key;
}

size_t RegHiveData::Child(size_t parent, std::string_view name) const {
  auto it = m_index.find(IndexKey(parent, name));
  return it == m_index.end() ? RegKeyEntry::NO_PARENT : it->second;
}

void RegHiveData::Clear() {
  m_keys.clear();
  m_index.clear();
}

// Walks down one component at a time, starting from NO_PARENT, which stands for the top level. The
// pointer is good only until a key is added or removed, as m_keys may move.
RegKeyEntry* RegHiveData::FindKey(std::string_view path) {
  size_t at = RegKeyEntry::NO_PARENT;
  bool any = false, found = true;
  ForEachComponent(path, [&](std::string_view name) {
    // ForEachComponent cannot be stopped early. Without this line a missing component would set at
    // to NO_PARENT and the next one would be looked up at the top level, so "Missing\Software"
    // could find "Software".
    if (!found) return;
    any = true;
    at = Child(at, name);
    found = at != RegKeyEntry::NO_PARENT;
  });
  return any && found ? &m_keys[at] : nullptr;
}

const RegKeyEntry* RegHiveData::FindKey(std::string_view path) const {
  return const_cast<RegHiveData*>(this)->FindKey(path);
}

// Finds or adds each component on the way down. Existing keys keep their first spelling, and a new
// key is appended after its parent, so a parent's index is smaller than its children's; DeleteTree
// needs that order. The reference is good only until the next key is added.
RegKeyEntry& RegHiveData::CreateKey(std::string_view path) {
  size_t at = RegKeyEntry::NO_PARENT;
  auto step = [&](std::string_view name) {
    size_t child = Child(at, name);
    if (child == RegKeyEntry::NO_PARENT) {
      child = m_keys.size();
      m_keys.push_back(RegKeyEntry{std::string(name), at, {}});
      m_index.emplace(IndexKey(at, name), child);
    }
    at = child;
  };
  ForEachComponent(path, step);
  if (at == RegKeyEntry::NO_PARENT) step("");  // no component at all: a key without a name
  return m_keys[at];
}

std::string RegHiveData::PathOf(const RegKeyEntry& key) const {
  std::vector<const std::string*> names;
  size_t length = 0;
  // Climbs from the key to its top-level ancestor, collecting names from last to first; they are
  // joined in reverse below. The result has the stored spelling, not the one a caller searched
  // with.
  for (const RegKeyEntry* k = &key;; k = &m_keys[k->parent]) {
    names.push_back(&k->name);
    length += k->name.size() + 1;
    if (k->parent == RegKeyEntry::NO_PARENT) break;
  }
  std::string path;
  path.reserve(length);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += **it;
  }
  return path;
}

// Removes the key and everything below it, then closes the gaps. With A, A\B, C, C\D at 0 to 3,
// deleting A marks 0 and 1 as gone; C moves to 0 and D to 1, and D's parent changes from 2 to
// moved[2], which is 0.
bool RegHiveData::DeleteTree(std::string_view path) {
  const RegKeyEntry* root = FindKey(path);
  if (!root) return false;
  const size_t first = size_t(root - m_keys.data());
  // Parents come before their children, so one pass finds everything below.
  std::vector<size_t> moved(m_keys.size());
  std::vector<bool> gone(m_keys.size(), false);
  std::vector<RegKeyEntry> kept;
  kept.reserve(m_keys.size());
  for (size_t i = 0; i < m_keys.size(); ++i) {
    gone[i] = i == first || (i > first && m_keys[i].parent != RegKeyEntry::NO_PARENT && gone[m_keys[i].parent]);
    if (gone[i]) continue;
    moved[i] = kept.size();
    kept.push_back(std::move(m_keys[i]));
    // The parent was handled earlier in this pass and was kept, or this key would be gone as well,
    // so its entry in moved is already set.
    if (kept.back().parent != RegKeyEntry::NO_PARENT) kept.back().parent = moved[kept.back().parent];
  }
  m_keys = std::move(kept);
  // Index entries hold both parent and own positions, and both may have shifted, so the index is
  // built anew.
  m_index.clear();
  for (size_t i = 0; i < m_keys.size(); ++i) m_index.emplace(IndexKey(m_keys[i].parent, m_keys[i].name), i);
  return true;
}

// Reads line by line, with current as the key that value lines belong to. On failure it returns
// false with the line number in error, and out may be partly filled.
bool ParseHiveText(std::string_view text, RegHiveData* out, std::string* error) {
  out->Clear();
  bool sawMagic = false;
  RegKeyEntry* current = nullptr;
  size_t lineNo = 0;
  auto fail = [&](const char* what) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t pos = 0;
    SkipSpaces(line, pos);
    if (pos == line.size() || line[pos] == '#') continue;
    if (!sawMagic) {
      // The first line that is neither blank nor a comment must be exactly the magic text; even
      // trailing spaces fail.
      if (line.substr(pos) != kMagic) return fail("not a Talvenor registry file");
      sawMagic = true;
      continue;
    }
    if (line[pos] == '[') {
      // The first ']' ends the key, because Escape writes one inside a name as %5D.
      size_t close = line.find(']', pos);
      if (close == std::string_view::npos) return fail("unclosed key");
      std::string path;
      if (!Unescape(line.substr(pos + 1, close - pos - 1), &path)) return fail("bad escape");
      std::string norm = NormalizeKeyPath(path);
      if (norm.empty()) return fail("empty key");
      size_t after = close + 1;
      SkipSpaces(line, after);
      if (after != line.size()) return fail("text after key");
      // CreateKey may move the key list, but current is replaced by each such call, so it never
      // points into the old storage. A key that appears twice continues the same entry.
      current = &out->CreateKey(norm);
      continue;
    }
    if (!current) return fail("value outside a key");
    RegValueData value;
    if (!ReadQuoted(line, pos, &value.name)) return fail("bad value name");
    SkipSpaces(line, pos);
    if (!ReadWord(line, pos, "=")) return fail("missing '='");
    SkipSpaces(line, pos);
    if (ReadWord(line, pos, "string")) {
      SkipSpaces(line, pos);
      value.type = REG_TYPE_SZ;
      if (!ReadQuoted(line, pos, &value.data)) return fail("bad string");
    } else if (ReadWord(line, pos, "dword")) {
      SkipSpaces(line, pos);
      size_t digits = pos;
      while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
      // Ten digits are enough for 4294967295 and keep strtoull far from overflow; 9999999999
      // passes here and is caught by the range test.
      if (pos == digits || pos - digits > 10) return fail("bad dword");
      uint64_t v = std::strtoull(std::string(line.substr(digits, pos - digits)).c_str(), nullptr, 10);
      if (v > 0xFFFFFFFFull) return fail("dword out of range");
      value.type = REG_TYPE_DWORD;
      value.data = DwordBytes(uint32_t(v));
    } else {
      return fail("unknown value type");
    }
    SkipSpaces(line, pos);
    if (pos != line.size()) return fail("text after value");
    // A name that occurs twice in a key, in whatever case, keeps its first place and takes the
    // last line's value, so names in a key stay unique.
    if (RegValueData* old = FindValue(*current, value.name))
      *old = std::move(value);
    else
      current->values.push_back(std::move(value));
  }
  // Nothing but blank lines and comments: an empty hive.
  return true;
}

std::string FormatHiveText(const RegHiveData& hive, RegHive which) {
  std::string out = "# Talvenor registry, hive ";
  out += RegHiveName(which);
  out += "\n# Format: docs/registry.md. Change it with talvenor-reg while no program runs.\n";
  out += kMagic;
  out += "\n";
  // Each key once, with its parents implied: a key without values whose child comes
  // right after it is made again, in its place, by that child's line.
  const std::vector<RegKeyEntry>& keys = hive.Keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    const RegKeyEntry& key = keys[i];
    // For Software with no values followed by Software\Talvenor, only the second gets a line, and
    // parsing it creates both again in the same order. An empty key whose next entry is not its
    // child must be written, or it would be lost or change its place.
    if (key.values.empty() && i + 1 < keys.size() && keys[i + 1].parent == i) continue;
    out += "\n[" + Escape(hive.PathOf(key), true) + "]\n";
    for (const auto& v : key.values) out += FormatValueLine(v) + "\n";
  }
  return out;
}

std::string FormatValueLine(const RegValueData& v) {
  std::string out = "\"" + Escape(v.name, false) + "\" = ";
  // Only a dword of exactly four bytes is written as a number; other values are written as strings
  // and come back with the string type.
  if (v.type == REG_TYPE_DWORD && v.data.size() == 4)
    return out + "dword " + std::to_string(LoadLE32(reinterpret_cast<const uint8_t*>(v.data.data())));
  return out + "string \"" + Escape(v.data, false) + "\"";
}

const char* RegHiveName(RegHive hive) {
  return hive == RegHive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string RegHiveFile(RegHive hive) { return PlaceOf(hive).file; }

long RegKey::Open(RegHive hive, std::string_view path) {
  // Cleared first, so a failed Open leaves the object closed even if it was open on another key
  // before.
  m_open = false;
  std::string norm = NormalizeKeyPath(path);
  if (norm.empty()) return REG_ERROR_INVALID_PARAMETER;
  RegHiveData data;
  LoadHive(hive, &data);
  const RegKeyEntry* key = data.FindKey(norm);
  if (!key) return REG_ERROR_FILE_NOT_FOUND;
  m_hive = hive;
  m_path = data.PathOf(*key);
  m_open = true;
  return REG_ERROR_SUCCESS;
}

long RegKey::Create(RegHive hive, std::string_view path) {
  // An existing key is opened without taking the lock or rewriting the file. If another process
  // creates the key after this check, CreateKey under the lock finds it and adds nothing.
  if (Open(hive, path) == REG_ERROR_SUCCESS) return REG_ERROR_SUCCESS;
  std::string norm = NormalizeKeyPath(path);
  if (norm.empty()) return REG_ERROR_INVALID_PARAMETER;
  std::string stored;
  long rc = ModifyHive(hive, [&](RegHiveData& data) {
    stored = data.PathOf(data.CreateKey(norm));
    return REG_ERROR_SUCCESS;
  });
  if (rc != REG_ERROR_SUCCESS) return rc;
  m_hive = hive;
  m_path = stored;
  m_open = true;
  return REG_ERROR_SUCCESS;
}

// Size is the buffer size on entry and the needed size on return, counting a closing NUL for
// strings: "abc" needs 4. With null data it only reports the size, and with both null it tests
// whether the value exists. The type is set even when the buffer is too small.
long RegKey::QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const {
  if (!m_open) return REG_ERROR_INVALID_HANDLE;
  RegHiveData hive;
  LoadHive(m_hive, &hive);
  RegKeyEntry* key = hive.FindKey(m_path);
  // The key was there at Open, so not finding it now is reported as deleted; a hive that could not
  // be read this time gives the same answer.
  if (!key) return REG_ERROR_KEY_DELETED;
  const RegValueData* v = FindValue(*key, name);
  if (!v) return REG_ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  uint32_t needed = uint32_t(v->data.size() + (v->type == REG_TYPE_SZ ? 1 : 0));
  if (!size) return data ? REG_ERROR_INVALID_PARAMETER : REG_ERROR_SUCCESS;
  if (!data) {
    *size = needed;
    return REG_ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return REG_ERROR_MORE_DATA;
  }
  std::memcpy(data, v->data.data(), v->data.size());
  if (v->type == REG_TYPE_SZ) static_cast<char*>(data)[v->data.size()] = '\0';
  *size = needed;
  return REG_ERROR_SUCCESS;
}

long RegKey::QueryString(std::string_view name, char* buffer, uint32_t bufferSize) const {
  if (bufferSize == 0) return REG_ERROR_MORE_DATA;
  uint32_t size = bufferSize;
  uint32_t type = 0;
  long rc = QueryValue(name, &type, buffer, &size);
  if (rc != REG_ERROR_SUCCESS) return rc;
  if (type != REG_TYPE_SZ) {
    // Raw bytes of another type: terminate them, when there is room, as a C string.
    if (size >= bufferSize) return REG_ERROR_MORE_DATA;
    // A dword fills 4 bytes, so it needs a buffer of at least 5 to leave room for this NUL.
    buffer[size] = '\0';
  }
  return REG_ERROR_SUCCESS;
}

long RegKey::QueryDword(std::string_view name, uint32_t* value) const {
  uint8_t bytes[4];
  uint32_t size = sizeof bytes;
  uint32_t type = 0;
  // A string too long for the four bytes comes back as REG_ERROR_MORE_DATA from here; a short one,
  // such as "abc" with its NUL, gets as far as the type check.
  long rc = QueryValue(name, &type, bytes, &size);
  if (rc != REG_ERROR_SUCCESS) return rc;
  if (type != REG_TYPE_DWORD || size != 4) return REG_ERROR_INVALID_PARAMETER;
  *value = LoadLE32(bytes);
  return REG_ERROR_SUCCESS;
}

long RegKey::SetValue(RegValueData value) {
  if (!m_open) return REG_ERROR_INVALID_HANDLE;
  return ModifyHive(m_hive, [&](RegHiveData& data) {
    RegKeyEntry* key = data.FindKey(m_path);
    if (!key) return REG_ERROR_KEY_DELETED;
    if (RegValueData* old = FindValue(*key, value.name)) {
      // Type and data change in place, so the value keeps its position and the spelling of its
      // first name.
      old->type = value.type;
      old->data = std::move(value.data);
    } else {
      key->values.push_back(std::move(value));
    }
    return REG_ERROR_SUCCESS;
  });
}

// The bytes are stored with their length and no closing NUL; QueryValue adds that when it copies
// them out.
long RegKey::SetString(std::string_view name, std::string_view bytes) {
  return SetValue(RegValueData{std::string(name), REG_TYPE_SZ, std::string(bytes)});
}

long RegKey::SetDword(std::string_view name, uint32_t value) {
  return SetValue(RegValueData{std::string(name), REG_TYPE_DWORD, DwordBytes(value)});
}

long RegKey::DeleteValue(std::string_view name) {
  if (!m_open) return REG_ERROR_INVALID_HANDLE;
  return ModifyHive(m_hive, [&](RegHiveData& data) {
    RegKeyEntry* key = data.FindKey(m_path);
    if (!key) return REG_ERROR_KEY_DELETED;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
      if (NamesEqual(it->name, name)) {
        key->values.erase(it);
        return REG_ERROR_SUCCESS;
      }
    }
    // Not being REG_ERROR_SUCCESS, this also keeps ModifyHive from writing the unchanged hive
    // back.
    return REG_ERROR_FILE_NOT_FOUND;
  });
}

long RegKey::EnumSubKeys(std::vector<std::string>* names) const {
  if (!m_open) return REG_ERROR_INVALID_HANDLE;
  RegHiveData hive;
  LoadHive(m_hive, &hive);
  const RegKeyEntry* key = hive.FindKey(m_path);
  if (!key) return REG_ERROR_KEY_DELETED;
  // Children refer to their parent by position in Keys(), so the pointer is turned into an index.
  // Only direct children match, and names is left untouched if the key is not found.
  const size_t at = size_t(key - hive.Keys().data());
  names->clear();
  for (const auto& k : hive.Keys())
    if (k.parent == at) names->push_back(k.name);
  return REG_ERROR_SUCCESS;
}

long RegKey::EnumValues(std::vector<RegValueData>* values) const {
  if (!m_open) return REG_ERROR_INVALID_HANDLE;
  RegHiveData hive;
  LoadHive(m_hive, &hive);
  const RegKeyEntry* key = hive.FindKey(m_path);
  if (!key) return REG_ERROR_KEY_DELETED;
  *values = key->values;
  return REG_ERROR_SUCCESS;
}

long RegDeleteTree(RegHive hive, std::string_view path) {
  std::string norm = NormalizeKeyPath(path);
  if (norm.empty()) return REG_ERROR_INVALID_PARAMETER;
  {
    // This look without the lock avoids making folders and a lock file just to learn that there is
    // nothing to delete. DeleteTree searches again under the lock, since the key may have gone in
    // the meantime.
    RegHiveData data;
    LoadHive(hive, &data);
    if (!data.FindKey(norm)) return REG_ERROR_FILE_NOT_FOUND;
  }
  return ModifyHive(hive, [&](RegHiveData& data) {
    return data.DeleteTree(norm) ? REG_ERROR_SUCCESS : REG_ERROR_FILE_NOT_FOUND;
  });
}

}  // namespace tv
