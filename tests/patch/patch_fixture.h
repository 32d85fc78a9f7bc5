/*
 * Builds a throwaway directory tree for each patch test and gives helpers to fill, read and
 * compare it. SetUp points TALVENOR_REGISTRY_DIR at a store inside the tree, then writes an
 * installation with old bytes and a patch folder with new ones. A test sets the registry values it
 * needs, lets the patch run, and judges the result with ExpectPatched, Backups or Snapshot.
 * TearDown unsets the variable and deletes the tree.
 */
#pragma once
// A registry store, an installed player and a patch folder, made fresh for each test.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "patch/patch_files.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

// The mode is set after the write because creation is subject to the umask and gives no execute
// bits, and truncating an existing file keeps its old mode.
inline void WriteFile(const std::string& path, const std::string& bytes, unsigned mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(path.c_str(), mode);
}

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// non-empty text.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Takes the mode of a link itself, not of its target. The mask drops the file type but keeps the
// set-id and sticky bits; a missing path gives 0.
inline unsigned ModeOf(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Everything under a folder: kind, mode, link target or content of each entry.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(fs::symlink_status(root))) return out;
  // The iterator does not descend through directory links, so a linked folder is one entry and its
  // target stays out of the snapshot.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string path = it->path().string();
    // Cutting off the root leaves a name such as "/audio2.dll", so snapshots do not depend on
    // where the tree lies.
    std::string rel = path.substr(root.size());
    std::string mode = std::to_string(ModeOf(path));
    // Links must be tested first: is_directory and is_regular_file follow them and would record
    // the target instead.
    if (it->is_symlink())
      out[rel] = "link " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "dir " + mode;
    else if (it->is_regular_file())
      out[rel] = "file " + mode + " " + ReadFile(path);
    else
      out[rel] = "special " + mode;
  }
  return out;
}

class PatchFixture : public ::testing::Test {
 protected:
  static constexpr const char* OLD_PLAYER = "installed player 1.0\n";
  static constexpr const char* NEW_PLAYER = "player built for the new system\n";
  static constexpr const char* OLD_INI = "old button.ini\n";
  static constexpr const char* NEW_INI = "new button.ini\n";
  static constexpr const char* OLD_DLL = "old audio2\n";
  static constexpr const char* NEW_DLL = "new audio2\n";

  void SetUp() override {
    char tmpl[] = "/tmp/tv-patch-XXXXXX";
    m_dir = ::mkdtemp(tmpl);
    ::setenv("TALVENOR_REGISTRY_DIR", Reg().c_str(), 1);
    fs::create_directories(Reg());
    MakeInstallation(Inst());
    WriteFile(Q() + "/Talvenor_Ani_vista.exe", NEW_PLAYER, 0755);
    WriteFile(Q() + "/button.ini", NEW_INI);
    WriteFile(Q() + "/audio2.dll", NEW_DLL);
  }
  void TearDown() override {
    ::unsetenv("TALVENOR_REGISTRY_DIR");
    fs::remove_all(m_dir);
  }

  static void MakeInstallation(const std::string& p) {
    WriteFile(p + "/Talvenor_Ani.exe", OLD_PLAYER, 0755);
    WriteFile(p + "/skin/ani/main/button.ini", OLD_INI);
    WriteFile(p + "/audio2.dll", OLD_DLL);
  }

  static void SetProgramPath(tv::RegHive hive, const std::string& value) {
    tv::RegKey key;
    ASSERT_EQ(key.Create(hive, tv::patch::PLAYER_KEY), tv::REG_ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(tv::patch::PROGRAM_PATH_VALUE, value), tv::REG_ERROR_SUCCESS);
  }

  // The delete result is ignored because the key may not exist yet; the failing Open is what
  // proves the hive is empty of it.
  static void ClearHives() {
    for (tv::RegHive hive : {tv::RegHive::LocalMachine, tv::RegHive::CurrentUser}) {
      tv::RegDeleteTree(hive, "Software");
      tv::RegKey key;
      ASSERT_NE(key.Open(hive, tv::patch::PLAYER_KEY), tv::REG_ERROR_SUCCESS);
    }
  }

  // The three shipped files are in place and the old player is kept as one backup.
  void ExpectPatched(const std::string& p) {
    EXPECT_EQ(ReadFile(p + "/Talvenor_Ani.exe"), NEW_PLAYER);
    EXPECT_EQ(ModeOf(p + "/Talvenor_Ani.exe"), 0755u);
    EXPECT_EQ(ReadFile(p + "/skin/ani/main/button.ini"), NEW_INI);
    EXPECT_EQ(ReadFile(p + "/audio2.dll"), NEW_DLL);
    auto backups = Backups(p);
    // An assertion, since begin() is dereferenced next and an empty map has no first entry.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadFile(p + "/" + backups.begin()->second), OLD_PLAYER);
  }

  // Backups of the player by their tick number.
  static std::map<long long, std::string> Backups(const std::string& p) {
    // Numeric keys put tick 999 before 1000, which sorting by name would not, so begin() is the
    // backup with the lowest tick.
    std::map<long long, std::string> out;
    for (const auto& entry : fs::directory_iterator(p)) {
      std::string name = entry.path().filename().string();
      const std::string prefix = "Talvenor_Ani_", suffix = ".exe";
      // Prefix and suffix take 17 characters, so the 16 of "Talvenor_Ani.exe" are skipped here,
      // before the subtraction below could wrap around.
      if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      std::string number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
      // The patch folder's own player fits the pattern too, and stoll would throw on its name.
      if (number == "vista") continue;
      size_t used = 0;
      // stoll stops at the first non-digit: "12a" gives 12 with used at 2, which the size check
      // then reports.
      long long tick = std::stoll(number, &used);
      EXPECT_EQ(used, number.size()) << name;
      out[tick] = name;
    }
    return out;
  }

  // No temporary file of a copy is left anywhere under the folder.
  static void ExpectNoTemporaries(const std::string& root) {
    for (const auto& [rel, what] : Snapshot(root))
      EXPECT_EQ(rel.find(".patch-"), std::string::npos) << rel;
  }

  std::string Reg() const { return m_dir + "/reg"; }
  std::string Inst() const { return m_dir + "/inst"; }
  std::string Q() const { return m_dir + "/q"; }
  std::string Outside() const { return m_dir + "/outside"; }

  std::string m_dir;
};
