/*
 * Gives each test its own registry store and runtime folder below a temporary directory, and an
 * empty mount table, all set through environment variables. Drives are then simulated by registry
 * values that map a letter to a folder.
 */
#pragma once
// A private registry store and runtime folder, and learning discs as mapped folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app_paths.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "temp_dir.h"

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TALVENOR_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
    ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    std::filesystem::create_directories(m_dir / "run");
    // The global object outlives a test, so it is replaced to drop the program path and disc
    // letter an earlier test left in it.
    theAppPaths = CAppPaths();
  }
  void TearDown() override {
    ::unsetenv("TALVENOR_REGISTRY_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
  }

  void SetPlayerValue(const char* name, const std::string& value) {
    tv::RegKey key;
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(key.Create(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY), tv::REG_ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(name, value), tv::REG_ERROR_SUCCESS);
  }
  void DeletePlayerValue(const char* name) {
    tv::RegKey key;
    ASSERT_EQ(key.Open(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY), tv::REG_ERROR_SUCCESS);
    key.DeleteValue(name);
  }
  // Maps a letter to a folder; with marker, the folder is a learning disc.
  std::string MapDrive(char letter, bool marker, const char* markerName = "ext/cap01.grm") {
    std::string folder = m_dir / (std::string("drive-") + letter);
    std::filesystem::create_directories(folder);
    if (marker) {
      std::filesystem::create_directories(std::filesystem::path(folder + "/" + markerName).parent_path());
      std::ofstream(folder + "/" + markerName) << "grammar";
    }
    tv::RegKey key;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(key.Create(tv::RegHive::CurrentUser, tv::DRIVES_KEY), tv::REG_ERROR_SUCCESS);
    EXPECT_EQ(key.SetString(std::string(1, letter), folder), tv::REG_ERROR_SUCCESS);
    return folder;
  }

  TempDir m_dir;
};
