#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A door that writes down what it is asked and answers as told.
class RecordingDoor : public tv::DriveDoor {
 public:
  RecordingDoor(bool unmounts, bool opens) : m_unmounts(unmounts), m_opens(opens) {}
  bool Unmount(const std::string& device) override {
    m_calls.push_back("Unmount " + device);
    return m_unmounts;
  }
  bool Eject(const std::string& device) override {
    m_calls.push_back("Eject " + device);
    return m_opens;
  }
  std::vector<std::string> m_calls;

 private:
  bool m_unmounts, m_opens;
};

TEST(EjectDrive, UnmountsFirstAndReportsWhetherTheDoorOpened) {
  tv::DriveTable drives;
  drives.Add({'E', tv::DRIVE_CDROM, "/media/learner/TALVENOR", "/dev/sr0"});
  drives.Add({'F', tv::DRIVE_CDROM, "", "/dev/sr1"});  // a drive with no disc
  drives.Add({'G', tv::DRIVE_CDROM, "/home/learner/disc", ""});  // a mapped folder
  const std::vector<std::string> both = {"Unmount /dev/sr0", "Eject /dev/sr0"};
  struct Case {
    const char* name;
    char letter;
    bool unmounts, opens;
    bool result;
    std::vector<std::string> calls;
  } cases[] = {
      {"the door opens", 'e', true, true, true, both},
      {"the door stays shut", 'E', true, false, false, both},
      {"the unmount fails: no eject", 'E', false, true, false, {"Unmount /dev/sr0"}},
      {"an empty drive", 'F', true, true, true, {"Unmount /dev/sr1", "Eject /dev/sr1"}},
      {"a mapped folder has no door", 'G', true, true, false, {}},
      {"no such drive", 'Q', true, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDoor door(c.unmounts, c.opens);
    EXPECT_EQ(tv::EjectDrive(c.letter, drives, door), c.result);
    EXPECT_EQ(door.m_calls, c.calls);
  }
}

// What can be seen of the system's door without a drive: a device that is not mounted
// needs no unmount, and a device that is no CD-ROM drive, or none at all, stays shut.
TEST(EjectDrive, SystemDoorReportsFailure) {
  tv::DriveDoor& door = tv::SystemDriveDoor();
  EXPECT_TRUE(door.Unmount("/dev/null"));
  EXPECT_FALSE(door.Eject("/dev/null"));
  EXPECT_FALSE(door.Eject("/dev/talvenor-no-such-drive"));
}

// A mounted device goes to udisksctl, found in PATH and given its arguments one by one;
// what counts is the mount table afterwards. A stand-in udisksctl records its arguments
// and unmounts nothing, so the device is still mounted and the unmount has failed.
TEST(EjectDrive, SystemDoorUnmountsThroughUdisksctl) {
  std::string text;
  {
    std::ifstream in("/proc/self/mounts");
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto mounts = tv::ParseMountTable(text);
  ASSERT_FALSE(mounts.empty());
  const std::string device = mounts.front().device;
  TempDir dir;
  const std::string tool = dir / "udisksctl";
  std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << (dir / "args") << "'\n";
  fs::permissions(tool, fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (dir.Path() + ":" + path).c_str(), 1);
  const bool unmounted = tv::SystemDriveDoor().Unmount(device);
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(unmounted);
  std::ifstream args(dir / "args");
  std::vector<std::string> got;
  for (std::string line; std::getline(args, line);) got.push_back(line);
  const std::vector<std::string> expected = {"unmount", "--block-device", device, "--no-user-interaction"};
  EXPECT_EQ(got, expected);
}

TEST(RunProgram, ExitStatusFailureAndTimeout) {
  EXPECT_EQ(tv::RunProgram({"true"}, 5000), 0);
  EXPECT_EQ(tv::RunProgram({"sh", "-c", "exit 3"}, 5000), 3);
  EXPECT_EQ(tv::RunProgram({"talvenor-no-such-program"}, 5000), tv::RUN_FAILED);
  EXPECT_EQ(tv::RunProgram({}, 5000), tv::RUN_FAILED);
  EXPECT_EQ(tv::RunProgram({"sh", "-c", "kill -9 $$"}, 5000), tv::RUN_FAILED);
  // Arguments go as they are, with no shell between: the quote and the semicolon reach
  // the program.
  EXPECT_EQ(tv::RunProgram({"test", "a'; exit 7", "=", "a'; exit 7"}, 5000), 0);
  // Standard input is empty: a program waiting for it ends at once.
  EXPECT_EQ(tv::RunProgram({"sh", "-c", "read line; exit 4"}, 5000), 4);
  // A program that hangs is killed when its time is up.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tv::RunProgram({"sleep", "30"}, 200), tv::RUN_TIMED_OUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(RunProgram, HowItEnded) {
  using End = tv::ProgramRun::End;
  struct Case {
    std::vector<std::string> argv;
    tv::ProgramOptions options;
    End end;
    int status;
  };
  const Case cases[] = {
      {{"sh", "-c", "sleep 0.3; exit 5"}, {-1, true}, End::Exited, 5},  // no time limit
      {{"sh", "-c", "kill -9 $$"}, {-1, true}, End::Killed, 0},
      {{"talvenor-no-such-program"}, {-1, true}, End::NotStarted, 0},
      {{"sleep", "30"}, {200, true}, End::TimedOut, 0},
  };
  for (const Case& c : cases) {
    const tv::ProgramRun run = tv::RunProgram(c.argv, c.options);
    EXPECT_EQ(run.end, c.end) << c.argv.back();
    EXPECT_EQ(run.status, c.status) << c.argv.back();
  }
}

// Not quiet, its output goes where this process's goes.
TEST(RunProgram, OutputWhereOursGoes) {
  TempDir dir;
  const std::string out = dir / "out.txt";
  std::fflush(stdout);  // what the test has printed stays ours
  const int saved = ::dup(1);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 1);
  const tv::ProgramRun loud = tv::RunProgram({"echo", "heard"}, tv::ProgramOptions{-1, false});
  const tv::ProgramRun quiet = tv::RunProgram({"echo", "not heard"}, tv::ProgramOptions{-1, true});
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fd);
  EXPECT_EQ(loud.end, tv::ProgramRun::End::Exited);
  EXPECT_EQ(quiet.end, tv::ProgramRun::End::Exited);
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "heard\n");
}

}  // namespace
