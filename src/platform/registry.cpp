#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool NeedsEscape(unsigned char c, bool inKey) {
  if (c < 0x20 || c >= 0x7F || c == '%') return true;
  return inKey ? (c == '[' || c == ']') : c == '"';
}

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

bool Unescape(std::string_view s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out->push_back(s[i]);
      continue;
    }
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
  size_t end = s.find('"', pos + 1);
  if (end == std::string_view::npos) return false;
  if (!Unescape(s.substr(pos + 1, end - pos - 1), out)) return false;
  pos = end + 1;
  return true;
}

void SkipSpaces(std::string_view s, size_t& pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

bool ReadWord(std::string_view s, size_t& pos, std::string_view word) {
  if (s.substr(pos, word.size()) != word) return false;
  pos += word.size();
  return true;
}

RegValueData* FindValue(RegKeyEntry& key, std::string_view name) {
  for (auto& v : key.values)
    if (NamesEqual(v.name, name)) return &v;
  return nullptr;
}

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

// Reports a damaged hive file once per process and file, and moves it out of the way
// when we may; the data in it is kept for whoever wants to mend it by hand.
void SetAside(const std::string& file, const std::string& why) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(mutex);
  std::string aside = file + ".damaged-" + Timestamp() + "-" + std::to_string(::getpid());
  if (::rename(file.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr, "talvenor: registry file %s is damaged (%s); moved it to %s\n",
                 file.c_str(), why.c_str(), aside.c_str());
  } else if (reported.insert(file).second) {
    std::fprintf(stderr, "talvenor: registry file %s is damaged (%s); reading it as empty\n",
                 file.c_str(), why.c_str());
  }
}

enum class LoadResult { Ok, Missing, Damaged };

LoadResult ReadHiveFile(const std::string& file, RegHiveData* out, std::string* why) {
  out->keys.clear();
  std::string text;
  if (!ReadFileBytes(file, text, kMaxHiveFile)) {
    if (::access(file.c_str(), F_OK) != 0) return LoadResult::Missing;
    *why = "unreadable or too large";
    return LoadResult::Damaged;
  }
  if (!ParseHiveText(text, out, why)) {
    out->keys.clear();
    return LoadResult::Damaged;
  }
  return LoadResult::Ok;
}

class HiveLock {
 public:
  explicit HiveLock(const std::string& file) {
    MakeDirs(DirName(file));
    std::string lockFile = file + ".lock";
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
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
  std::string file = RegHiveFile(hive);
  std::string why;
  if (ReadHiveFile(file, out, &why) != LoadResult::Damaged) return;
  HiveLock lock(file);
  if (ReadHiveFile(file, out, &why) == LoadResult::Damaged) SetAside(file, why);
}

// Read, change and write back under the hive's exclusive lock.
long ModifyHive(RegHive hive, const std::function<long(RegHiveData&)>& change) {
  std::string file = RegHiveFile(hive);
  HiveLock lock(file);
  if (!lock.Held()) return REG_ERROR_ACCESS_DENIED;
  RegHiveData data;
  std::string why;
  if (ReadHiveFile(file, &data, &why) == LoadResult::Damaged) SetAside(file, why);
  long rc = change(data);
  if (rc != REG_ERROR_SUCCESS) return rc;
  std::string error;
  if (!WriteFileAtomic(file, FormatHiveText(data, hive), &error, 0644, true)) {
    std::fprintf(stderr, "talvenor: %s\n", error.c_str());
    return REG_ERROR_ACCESS_DENIED;
  }
  return REG_ERROR_SUCCESS;
}

bool IsUnder(std::string_view path, std::string_view parent) {
  return path.size() > parent.size() && path[parent.size()] == '\\' &&
         NamesEqual(path.substr(0, parent.size()), parent);
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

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

RegKeyEntry* RegHiveData::FindKey(std::string_view path) {
  for (auto& k : keys)
    if (NamesEqual(k.path, path)) return &k;
  return nullptr;
}

const RegKeyEntry* RegHiveData::FindKey(std::string_view path) const {
  return const_cast<RegHiveData*>(this)->FindKey(path);
}

RegKeyEntry& RegHiveData::CreateKey(std::string_view path) {
  std::string norm = NormalizeKeyPath(path);
  size_t pos = 0;
  RegKeyEntry* entry = nullptr;
  for (;;) {
    size_t slash = norm.find('\\', pos);
    std::string_view prefix = std::string_view(norm).substr(0, slash);
    entry = FindKey(prefix);
    if (!entry) {
      keys.push_back(RegKeyEntry{std::string(prefix), {}});
      entry = &keys.back();
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return *entry;
}

bool ParseHiveText(std::string_view text, RegHiveData* out, std::string* error) {
  out->keys.clear();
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
      if (line.substr(pos) != kMagic) return fail("not a Talvenor registry file");
      sawMagic = true;
      continue;
    }
    if (line[pos] == '[') {
      size_t close = line.find(']', pos);
      if (close == std::string_view::npos) return fail("unclosed key");
      std::string path;
      if (!Unescape(line.substr(pos + 1, close - pos - 1), &path)) return fail("bad escape");
      std::string norm = NormalizeKeyPath(path);
      if (norm.empty()) return fail("empty key");
      size_t after = close + 1;
      SkipSpaces(line, after);
      if (after != line.size()) return fail("text after key");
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
  for (const auto& key : hive.keys) {
    out += "\n[" + Escape(key.path, true) + "]\n";
    for (const auto& v : key.values) out += FormatValueLine(v) + "\n";
  }
  return out;
}

std::string FormatValueLine(const RegValueData& v) {
  std::string out = "\"" + Escape(v.name, false) + "\" = ";
  if (v.type == REG_TYPE_DWORD && v.data.size() == 4)
    return out + "dword " + std::to_string(LoadLE32(reinterpret_cast<const uint8_t*>(v.data.data())));
  return out + "string \"" + Escape(v.data, false) + "\"";
}

const char* RegHiveName(RegHive hive) {
  return hive == RegHive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string RegHiveFile(RegHive hive) {
  std::string file = std::string("/") + RegHiveName(hive) + ".reg";
  if (const char* dir = std::getenv("TALVENOR_REGISTRY_DIR"); dir && *dir) return dir + file;
  if (hive == RegHive::LocalMachine) {
    const char* dir = std::getenv("TALVENOR_MACHINE_REGISTRY_DIR");
    return std::string(dir && *dir ? dir : "/etc/talvenor") + file;
  }
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    return std::string(xdg) + "/talvenor" + file;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/talvenor" + file;
}

long RegKey::Open(RegHive hive, std::string_view path) {
  m_open = false;
  std::string norm = NormalizeKeyPath(path);
  if (norm.empty()) return REG_ERROR_INVALID_PARAMETER;
  RegHiveData data;
  LoadHive(hive, &data);
  const RegKeyEntry* key = data.FindKey(norm);
  if (!key) return REG_ERROR_FILE_NOT_FOUND;
  m_hive = hive;
  m_path = key->path;
  m_open = true;
  return REG_ERROR_SUCCESS;
}

long RegKey::Create(RegHive hive, std::string_view path) {
  if (Open(hive, path) == REG_ERROR_SUCCESS) return REG_ERROR_SUCCESS;
  std::string norm = NormalizeKeyPath(path);
  if (norm.empty()) return REG_ERROR_INVALID_PARAMETER;
  std::string stored;
  long rc = ModifyHive(hive, [&](RegHiveData& data) {
    stored = data.CreateKey(norm).path;
    return REG_ERROR_SUCCESS;
  });
  if (rc != REG_ERROR_SUCCESS) return rc;
  m_hive = hive;
  m_path = stored;
  m_open = true;
  return REG_ERROR_SUCCESS;
}

long RegKey::QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const {
  if (!m_open) return REG_ERROR_INVALID_HANDLE;
  RegHiveData hive;
  LoadHive(m_hive, &hive);
  RegKeyEntry* key = hive.FindKey(m_path);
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
    buffer[size] = '\0';
  }
  return REG_ERROR_SUCCESS;
}

long RegKey::QueryDword(std::string_view name, uint32_t* value) const {
  uint8_t bytes[4];
  uint32_t size = sizeof bytes;
  uint32_t type = 0;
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
      old->type = value.type;
      old->data = std::move(value.data);
    } else {
      key->values.push_back(std::move(value));
    }
    return REG_ERROR_SUCCESS;
  });
}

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
    return REG_ERROR_FILE_NOT_FOUND;
  });
}

long RegKey::EnumSubKeys(std::vector<std::string>* names) const {
  if (!m_open) return REG_ERROR_INVALID_HANDLE;
  RegHiveData hive;
  LoadHive(m_hive, &hive);
  if (!hive.FindKey(m_path)) return REG_ERROR_KEY_DELETED;
  names->clear();
  for (const auto& k : hive.keys) {
    if (IsUnder(k.path, m_path) && k.path.find('\\', m_path.size() + 1) == std::string::npos)
      names->push_back(k.path.substr(m_path.size() + 1));
  }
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
    RegHiveData data;
    LoadHive(hive, &data);
    if (!data.FindKey(norm)) return REG_ERROR_FILE_NOT_FOUND;
  }
  return ModifyHive(hive, [&](RegHiveData& data) {
    if (!data.FindKey(norm)) return REG_ERROR_FILE_NOT_FOUND;
    std::erase_if(data.keys, [&](const RegKeyEntry& k) {
      return NamesEqual(k.path, norm) || IsUnder(k.path, norm);
    });
    return REG_ERROR_SUCCESS;
  });
}

}  // namespace tv
