#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "platform/registry.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

class Drives : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TALVENOR_REGISTRY_DIR", m_dir.Path().c_str(), 1);
    ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
  }
  void TearDown() override {
    ::unsetenv("TALVENOR_REGISTRY_DIR");
    ::unsetenv("TALVENOR_MOUNT_TABLE");
  }
  void Map(const char* letter, const std::string& folder) {
    tv::RegKey key;
    ASSERT_EQ(key.Create(tv::RegHive::CurrentUser, tv::DRIVES_KEY), tv::REG_ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(letter, folder), tv::REG_ERROR_SUCCESS);
  }
  static void Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
  }
  TempDir m_dir;
};

TEST_F(Drives, MappedLettersAreCdromDrivesBesideTheFixedC) {
  fs::create_directories(m_dir / "disc");
  Map("e", m_dir / "disc");
  Map("F", m_dir / "not-there");
  Map("EE", m_dir / "disc");  // not a letter: ignored
  tv::DriveTable t = tv::DriveTable::Current();
  EXPECT_EQ(tv::GetDriveTypeOf("C:"), tv::DRIVE_FIXED);
  EXPECT_EQ(tv::GetDriveTypeOf("E:"), tv::DRIVE_CDROM);
  EXPECT_EQ(tv::GetDriveTypeOf("f:\\"), tv::DRIVE_CDROM);  // a drive with no disc in it
  EXPECT_EQ(tv::GetDriveTypeOf("G:"), tv::DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(t.Find('E')->root, m_dir / "disc");
  EXPECT_TRUE(t.Find('F')->root.empty());
  EXPECT_EQ(t.LogicalDrives(), (1u << 2) | (1u << 4) | (1u << 5));
}

TEST_F(Drives, DiscPathsMatchNamesWithoutRegardToCase) {
  Touch(m_dir / "disc/EXT/CAPT01.C42");
  Touch(m_dir / "disc/mpegav/music01.dat");
  Map("E", m_dir / "disc");
  struct Case {
    const char* path;
    std::string expected;
  } cases[] = {
      {"E:\\Ext\\capt01.c42", m_dir / "disc/EXT/CAPT01.C42"},
      {"e:\\ext\\CAPT01.c42", m_dir / "disc/EXT/CAPT01.C42"},
      {"E:\\MPEGAV\\MUSIC01.DAT", m_dir / "disc/mpegav/music01.dat"},
      {"E:\\Ext\\capt02.c42", m_dir / "disc/EXT/capt02.c42"},  // missing: kept as asked
      {"E:\\", m_dir / "disc"},
      {"Q:\\Ext\\capt01.c42", ""},                             // no such drive
      {"/opt/talvenor\\skin\\ani\\main\\button.ini", "/opt/talvenor/skin/ani/main/button.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(tv::ResolvePath(c.path), c.expected) << c.path;
}

TEST_F(Drives, MountTableGivesOpticalDiscsTheNextFreeLetters) {
  std::string table = m_dir / "mounts";
  std::ofstream(table) << "/dev/vda1 / ext4 rw 0 0\n"
                          "proc /proc proc rw 0 0\n"
                          "/dev/sr0 /media/learner/TALVENOR\\040ANI iso9660 ro 0 0\n"
                          "/dev/loop3 /mnt/image udf ro 0 0\n";
  ::setenv("TALVENOR_MOUNT_TABLE", table.c_str(), 1);
  fs::create_directories(m_dir / "mapped");
  Map("D", m_dir / "mapped");
  tv::DriveTable t = tv::DriveTable::Current();
  ASSERT_NE(t.Find('E'), nullptr);
  EXPECT_EQ(t.Find('E')->root, "/media/learner/TALVENOR ANI");
  EXPECT_EQ(t.Find('E')->device, "/dev/sr0");
  ASSERT_NE(t.Find('F'), nullptr);
  EXPECT_EQ(t.Find('F')->root, "/mnt/image");
  EXPECT_EQ(t.Find('D')->root, m_dir / "mapped");
  EXPECT_EQ(t.Find('G'), nullptr);
}

TEST(MountTable, ParsesFieldsAndOctalEscapes) {
  auto m = tv::ParseMountTable("a\\011b /x\\134y vfat rw 0 0\n\nbroken\n");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].device, "a\tb");
  EXPECT_EQ(m[0].mountPoint, "/x\\y");
  EXPECT_FALSE(tv::IsOpticalMount(m[0]));
  EXPECT_TRUE(tv::IsOpticalMount({"/dev/sr1", "/m", "auto"}));
}

}  // namespace
