#pragma once
// The registry as a store of files: one file per hive, typed values, atomic writes
// under an inter-process lock. See docs/registry.md for the file format and places.
//
// The calls follow the Windows registry calls the player was designed against, so
// that code reading a value with a fixed buffer behaves the same: a query fails with
// REG_ERROR_MORE_DATA when the value (with its terminating zero) does not fit.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tv {

enum class RegHive { CurrentUser, LocalMachine };

constexpr long REG_ERROR_SUCCESS = 0;
constexpr long REG_ERROR_FILE_NOT_FOUND = 2;
constexpr long REG_ERROR_ACCESS_DENIED = 5;
constexpr long REG_ERROR_INVALID_HANDLE = 6;
constexpr long REG_ERROR_INVALID_PARAMETER = 87;
constexpr long REG_ERROR_MORE_DATA = 234;
constexpr long REG_ERROR_KEY_DELETED = 1018;

constexpr uint32_t REG_TYPE_SZ = 1;
constexpr uint32_t REG_TYPE_DWORD = 4;

struct RegValueData {
  std::string name;
  uint32_t type = REG_TYPE_SZ;
  std::string data;  // string bytes (no terminating zero) or the 4 little-endian bytes of a DWORD
};

// An open key: a hive and a key path. Values are read from the store anew at every
// query, so a value written by another process is seen at once.
class RegKey {
 public:
  RegKey() = default;

  // Opens the key, creating it (and its parents) when it does not exist.
  long Create(RegHive hive, std::string_view path);
  // Opens an existing key.
  long Open(RegHive hive, std::string_view path);
  void Close() { m_open = false; }
  bool IsOpen() const { return m_open; }

  // Windows semantics: with data == nullptr only *size is set. Strings come back with
  // a terminating zero, counted in the size. When *size is too small the result is
  // REG_ERROR_MORE_DATA, *size is the size needed and data is not written.
  long QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const;
  // A string value into a buffer of bufferSize bytes, zero-terminated. The stored type
  // is not checked (a DWORD comes back as its 4 bytes).
  long QueryString(std::string_view name, char* buffer, uint32_t bufferSize) const;
  long QueryDword(std::string_view name, uint32_t* value) const;

  long SetString(std::string_view name, std::string_view bytes);
  long SetDword(std::string_view name, uint32_t value);
  long DeleteValue(std::string_view name);

  // Names of the direct subkeys and the values, in stored order.
  long EnumSubKeys(std::vector<std::string>* names) const;
  long EnumValues(std::vector<RegValueData>* values) const;

 private:
  long SetValue(RegValueData value);

  RegHive m_hive = RegHive::CurrentUser;
  std::string m_path;
  bool m_open = false;
};

// Deletes a key with all its subkeys and values.
long RegDeleteTree(RegHive hive, std::string_view path);

// Where a hive's file lives: TALVENOR_REGISTRY_DIR when set; otherwise the user's hive
// under $XDG_CONFIG_HOME/talvenor (~/.config/talvenor) and the machine hive under
// /etc/talvenor (TALVENOR_MACHINE_REGISTRY_DIR overrides that folder).
std::string RegHiveFile(RegHive hive);
const char* RegHiveName(RegHive hive);

// The parsed content of one hive file (exposed for the tool, tests and fuzzing): a tree
// of keys kept in a list in which every parent comes before its children. Keys are
// found by path through an index, so neither depth nor count makes a look-up slow.
struct RegKeyEntry {
  static constexpr size_t NO_PARENT = size_t(-1);
  std::string name;              // the last component, as first created
  size_t parent = NO_PARENT;     // position of the parent in RegHiveData::Keys()
  std::vector<RegValueData> values;
};
class RegHiveData {
 public:
  const std::vector<RegKeyEntry>& Keys() const { return m_keys; }
  RegKeyEntry* FindKey(std::string_view path);
  const RegKeyEntry* FindKey(std::string_view path) const;
  RegKeyEntry& CreateKey(std::string_view path);  // with every missing parent
  // Components joined by single backslashes, each spelled as first created.
  std::string PathOf(const RegKeyEntry& key) const;
  // Removes the key with everything below it; false when there is no such key.
  bool DeleteTree(std::string_view path);
  void Clear();

 private:
  size_t Child(size_t parent, std::string_view name) const;
  static std::string IndexKey(size_t parent, std::string_view name);

  std::vector<RegKeyEntry> m_keys;
  std::unordered_map<std::string, size_t> m_index;  // parent and folded name -> position
};

bool ParseHiveText(std::string_view text, RegHiveData* out, std::string* error);
std::string FormatHiveText(const RegHiveData& hive, RegHive which);
// One value as a line of the hive file: "name" = string "..." or "name" = dword N.
std::string FormatValueLine(const RegValueData& value);

// Splits a key path at backslashes, dropping empty parts ("A\\B\\" is "A\B").
std::string NormalizeKeyPath(std::string_view path);
bool NamesEqual(std::string_view a, std::string_view b);  // ASCII letters without case

}  // namespace tv
