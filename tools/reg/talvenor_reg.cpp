// talvenor-reg: reads and writes the registry store, as an installer would.
//   talvenor-reg get HIVE KEY NAME
//   talvenor-reg set HIVE KEY NAME --string TEXT | --dword N
//   talvenor-reg delete HIVE KEY [NAME]
//   talvenor-reg list HIVE KEY
// HIVE is HKCU or HKLM; KEY uses backslashes. Exit status: 0 success, 1 key or value
// absent, 2 usage error, 3 the store could not be written.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "platform/registry.h"

namespace {

constexpr int EXIT_ABSENT = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_STORE = 3;

int Usage() {
  std::fputs(
      "usage: talvenor-reg get HIVE KEY NAME\n"
      "       talvenor-reg set HIVE KEY NAME --string TEXT | --dword N\n"
      "       talvenor-reg delete HIVE KEY [NAME]\n"
      "       talvenor-reg list HIVE KEY\n"
      "HIVE is HKCU or HKLM; KEY is written with backslashes.\n",
      stderr);
  return EXIT_USAGE;
}

// Matches case exactly, in the short or the long spelling. On false *hive is left unset, so main
// must not use it then.
bool ParseHive(const char* s, tv::RegHive* hive) {
  if (!std::strcmp(s, "HKCU") || !std::strcmp(s, "HKEY_CURRENT_USER")) {
    *hive = tv::RegHive::CurrentUser;
    return true;
  }
  if (!std::strcmp(s, "HKLM") || !std::strcmp(s, "HKEY_LOCAL_MACHINE")) {
    *hive = tv::RegHive::LocalMachine;
    return true;
  }
  return false;
}

// An absent key or value is an ordinary answer and stays silent; any other failure is also
// explained on stderr.
int FromStatus(long rc) {
  if (rc == tv::REG_ERROR_SUCCESS) return 0;
  if (rc == tv::REG_ERROR_FILE_NOT_FOUND || rc == tv::REG_ERROR_KEY_DELETED) return EXIT_ABSENT;
  std::fprintf(stderr, "talvenor-reg: the store could not be changed (error %ld)\n", rc);
  return EXIT_STORE;
}

// Walks all values of the key because it needs the type along with the data. A DWORD prints in
// decimal; other types print as text up to the first zero byte.
int Get(tv::RegHive hive, const char* keyPath, const char* name) {
  tv::RegKey key;
  if (key.Open(hive, keyPath) != tv::REG_ERROR_SUCCESS) return EXIT_ABSENT;
  std::vector<tv::RegValueData> values;
  if (key.EnumValues(&values) != tv::REG_ERROR_SUCCESS) return EXIT_ABSENT;
  for (const auto& v : values) {
    if (!tv::NamesEqual(v.name, name)) continue;
    // The size test keeps LoadLE32 from reading past the data of a DWORD value that is not four
    // bytes long.
    if (v.type == tv::REG_TYPE_DWORD && v.data.size() == 4)
      std::printf("%u\n", tv::LoadLE32(reinterpret_cast<const uint8_t*>(v.data.data())));
    else
      std::printf("%s\n", v.data.c_str());
    return 0;
  }
  return EXIT_ABSENT;
}

// The key is created only after the kind and the number have been accepted, so a mistyped command
// leaves no empty key behind.
int Set(tv::RegHive hive, const char* keyPath, const char* name, const char* kind, const char* value) {
  tv::RegKey key;
  if (!std::strcmp(kind, "--string")) {
    if (long rc = key.Create(hive, keyPath); rc != tv::REG_ERROR_SUCCESS) return FromStatus(rc);
    return FromStatus(key.SetString(name, value));
  }
  if (!std::strcmp(kind, "--dword")) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // look like a bad number.
    errno = 0;
    // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8.
    unsigned long long n = std::strtoull(value, &end, 0);
    // *value refuses an empty text and *end anything after the digits. The sign needs its own test
    // because strtoull negates instead of failing: -18446744073709551615 would come back as 1.
    if (errno || !*value || *end || n > 0xFFFFFFFFull || value[0] == '-') {
      std::fprintf(stderr, "talvenor-reg: '%s' is not a 32-bit unsigned number\n", value);
      return EXIT_USAGE;
    }
    if (long rc = key.Create(hive, keyPath); rc != tv::REG_ERROR_SUCCESS) return FromStatus(rc);
    return FromStatus(key.SetDword(name, uint32_t(n)));
  }
  return Usage();
}

// A null name removes the key with everything below it. An empty name given on the command line is
// not null, so it goes to DeleteValue and the key stays.
int Delete(tv::RegHive hive, const char* keyPath, const char* name) {
  if (!name) return FromStatus(tv::RegDeleteTree(hive, keyPath));
  tv::RegKey key;
  if (key.Open(hive, keyPath) != tv::REG_ERROR_SUCCESS) return EXIT_ABSENT;
  return FromStatus(key.DeleteValue(name));
}

int List(tv::RegHive hive, const char* keyPath) {
  tv::RegKey key;
  if (key.Open(hive, keyPath) != tv::REG_ERROR_SUCCESS) return EXIT_ABSENT;
  std::vector<std::string> subkeys;
  std::vector<tv::RegValueData> values;
  // Both lists are fetched before anything is printed, so a failure leaves no partial listing on
  // stdout.
  if (key.EnumSubKeys(&subkeys) != tv::REG_ERROR_SUCCESS ||
      key.EnumValues(&values) != tv::REG_ERROR_SUCCESS)
    return EXIT_ABSENT;
  for (const auto& s : subkeys) std::printf("[%s]\n", s.c_str());
  for (const auto& v : values) std::printf("%s\n", tv::FormatValueLine(v).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Guards argv[2] and argv[3] below. The counts include the program name, so set with all its
  // arguments makes 7; a verb with the wrong number of arguments falls through to Usage().
  if (argc < 4) return Usage();
  std::string verb = argv[1];
  tv::RegHive hive;
  if (!ParseHive(argv[2], &hive)) return Usage();
  const char* key = argv[3];
  if (verb == "get" && argc == 5) return Get(hive, key, argv[4]);
  if (verb == "set" && argc == 7) return Set(hive, key, argv[4], argv[5], argv[6]);
  if (verb == "delete" && (argc == 4 || argc == 5)) return Delete(hive, key, argc == 5 ? argv[4] : nullptr);
  if (verb == "list" && argc == 4) return List(hive, key);
  return Usage();
}
