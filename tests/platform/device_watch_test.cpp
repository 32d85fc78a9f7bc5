// The device-change watch: drives made of mapped folders and of a test mount table,
// changed under the watcher, and the WM_DEVICECHANGE messages that reach a window.
// One test mounts for real, in a mount namespace of this process's own.
#include "platform/device_watch.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/winmsg.h"
#include "qt_wait.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tv_test::Spin;
using tv_test::WaitFor;

// Filled in by main before the tests run; empty means the private mount namespace is ready.
std::string g_noMounts;  // why the real mount test cannot run

// Receives what the watcher posts and keeps it in order of arrival, so a test can compare the
// whole list and catch surplus messages as well as wrong ones.
class CWindow : public QObject {
 public:
  std::vector<uintptr_t> events;  // wParam of each WM_DEVICECHANGE

 protected:
  void customEvent(QEvent* e) override {
    // Custom events that are not window messages give null here and are ignored.
    if (const tv::CWinMessageEvent* m = tv::AsWinMessage(e)) {
      EXPECT_EQ(m->Message(), tv::WM_DEVICECHANGE);
      EXPECT_EQ(m->LParam(), 0);
      events.push_back(m->WParam());
    }
  }
};

// A printf format: TableText fills in the mount folder.
const char kOptical[] = "/dev/sr0 %s iso9660 ro 0 0\n";
const char kOther[] = "/dev/vda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n";

// Starts each test with two drives: letter E mapped to "disc" through the registry, and an optical
// mount on "cd" listed in the test's mount table. The "other" folder is spare, for cases that swap
// or remap.
class DeviceWatch : public ::testing::Test {
 public:  // the cases below change the drives through it
  void SetUp() override {
    ::setenv("TALVENOR_REGISTRY_DIR", (m_dir / "reg").c_str(), 1);
    fs::create_directories(m_dir / "reg");
    m_table = m_dir / "mounts";
    ::setenv("TALVENOR_MOUNT_TABLE", m_table.c_str(), 1);
    fs::create_directories(m_dir / "disc");
    fs::create_directories(m_dir / "other");
    fs::create_directories(m_dir / "cd");
    Map("E", m_dir / "disc");
    WriteTable(true, false);
  }
  void TearDown() override {
    ::unsetenv("TALVENOR_REGISTRY_DIR");
    ::unsetenv("TALVENOR_MOUNT_TABLE");
  }
  // Can be called again for the same letter, as MappingChanged does to point E at another folder.
  void Map(const char* letter, const std::string& folder) {
    tv::RegKey key;
    ASSERT_EQ(key.Create(tv::RegHive::CurrentUser, tv::DRIVES_KEY), tv::REG_ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(letter, folder), tv::REG_ERROR_SUCCESS);
  }
  std::string TableText(bool optical, bool extra) {
    std::string text = kOther;
    if (optical) {
      char line[512];
      std::snprintf(line, sizeof line, kOptical, (m_dir / "cd").c_str());
      text += line;
    }
    // A mounted stick is not an optical disc, so adding this row changes the table without
    // changing the discs.
    if (extra) text += "/dev/sdb1 /media/stick vfat rw 0 0\n";
    return text;
  }
  // Rewrites the same file in place, while ReplaceTable below renames a new file over it. The
  // watch has to notice both ways of changing a table.
  void WriteTable(bool optical, bool extra) { std::ofstream(m_table) << TableText(optical, extra); }
  void ReplaceTable(bool optical, bool extra) {
    // The temporary stream closes at the end of this statement, so the text is complete before the
    // rename puts it in place.
    std::ofstream(m_table + ".new") << TableText(optical, extra);
    fs::rename(m_table + ".new", m_table);
  }

  TempDir m_dir;
  std::string m_table;
};

// A null "before" keeps the drives from SetUp; an empty "expected" means that the change must post
// nothing.
struct ChangeCase {
  const char* name;
  std::function<void(DeviceWatch&)> before;  // the drives as the watch starts
  std::function<void(DeviceWatch&)> change;
  std::vector<uintptr_t> expected;
};

// Found by GoogleTest through argument lookup, so a failure shows the case's name instead of the
// raw bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class DeviceChange : public DeviceWatch, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(DeviceChange, PostsOneMessageForAChangedDiscAndNoneOtherwise) {
  const ChangeCase& c = GetParam();
  // Runs before Start so that the watch takes these drives as its starting point and does not
  // report them as a change.
  if (c.before) c.before(*this);
  // Declared before the watcher so that it is destroyed after it; the watcher is given its
  // address.
  CWindow window;
  tv::CDeviceWatcher watcher(&window);
  watcher.Start();
  Spin(50);
  c.change(*this);
  // With nothing expected there is no event to wait for, and only the quiet wait below applies.
  if (!c.expected.empty()) {
    EXPECT_TRUE(WaitFor([&] { return !window.events.empty(); }, 1000));
  }
  Spin(2 * tv::CDeviceWatcher::QUIET_MS + 200);  // and nothing more after it
  EXPECT_EQ(window.events, c.expected);
}

const uintptr_t kGone = tv::DBT_DEVICEREMOVECOMPLETE;
const uintptr_t kCame = tv::DBT_DEVICEARRIVAL;

// Each name becomes part of a test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceChange,
    ::testing::Values(
        ChangeCase{"MappedFolderRemoved", nullptr, [](DeviceWatch& t) { fs::remove_all(t.m_dir / "disc"); },
                   {kGone}},
        ChangeCase{"MappedFolderRenamed", nullptr,
                   [](DeviceWatch& t) { fs::rename(t.m_dir / "disc", t.m_dir / "disc.old"); }, {kGone}},
        // Another folder put in its place at once still means the disc was taken out.
        ChangeCase{"MappedFolderSwapped", nullptr,
                   [](DeviceWatch& t) {
                     // The path "disc" exists before and after the two renames, so a check for
                     // existence alone would miss the swap.
                     fs::rename(t.m_dir / "disc", t.m_dir / "disc.old");
                     fs::rename(t.m_dir / "other", t.m_dir / "disc");
                   },
                   {kGone}},
        ChangeCase{"MappedFolderBack", [](DeviceWatch& t) { fs::remove_all(t.m_dir / "disc"); },
                   [](DeviceWatch& t) { fs::create_directories(t.m_dir / "disc"); }, {kCame}},
        // Out and in again several times in one burst: one message, and a removal.
        ChangeCase{"Burst", nullptr,
                   [](DeviceWatch& t) {
                     // Five rounds leave disc.0 to disc.4 and a new empty "disc". The drive is
                     // there at the end, yet the one message expected is a removal.
                     for (int i = 0; i < 5; ++i) {
                       fs::rename(t.m_dir / "disc", t.m_dir / ("disc." + std::to_string(i)));
                       fs::create_directories(t.m_dir / "disc");
                     }
                   },
                   {kGone}},
        ChangeCase{"MappingChanged", nullptr, [](DeviceWatch& t) { t.Map("E", t.m_dir / "other"); }, {kGone}},
        ChangeCase{"NewMapping", nullptr, [](DeviceWatch& t) { t.Map("G", t.m_dir / "other"); }, {kCame}},
        ChangeCase{"MountGoneInPlace", nullptr, [](DeviceWatch& t) { t.WriteTable(false, false); }, {kGone}},
        ChangeCase{"MountGoneByRename", nullptr, [](DeviceWatch& t) { t.ReplaceTable(false, false); }, {kGone}},
        ChangeCase{"MountCame", [](DeviceWatch& t) { t.WriteTable(false, false); },
                   [](DeviceWatch& t) { t.WriteTable(true, false); }, {kCame}},
        ChangeCase{"UnrelatedMount", nullptr, [](DeviceWatch& t) { t.ReplaceTable(true, true); }, {}},
        ChangeCase{"FileWrittenBesideTheDisc", nullptr,
                   [](DeviceWatch& t) { std::ofstream(t.m_dir / "notes.txt") << "x"; }, {}},
        ChangeCase{"ProfileWritten", nullptr,
                   [](DeviceWatch&) {
                     // The profile lies in the same hive as the drive mappings, so the store
                     // changes while no drive does.
                     tv::RegKey key;
                     key.Create(tv::RegHive::CurrentUser, "Software\\Vantrel\\Talvenor_Ani\\user");
                     key.SetDword("iStudyLevel", 2);
                   },
                   {}},
        ChangeCase{"NothingHappens", nullptr, [](DeviceWatch&) {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceWatch, NoMessageAfterStopAndStartWatchesAgain) {
  CWindow window;
  tv::CDeviceWatcher watcher(&window);
  watcher.Start();
  Spin(50);
  fs::rename(m_dir / "disc", m_dir / "disc.old");
  Spin(20);  // seen, but its quiet period has not ended
  watcher.Stop();
  EXPECT_FALSE(watcher.IsStarted());
  // Puts the disc back while the watch is stopped, which also leaves a folder for the second half
  // to remove. The optical mount goes at the same time, and neither change may be posted.
  fs::rename(m_dir / "disc.old", m_dir / "disc");
  WriteTable(false, false);
  // Twice the longest hold, so a message still pending from before Stop would have come out by
  // now.
  Spin(2 * tv::CDeviceWatcher::LONGEST_MS);
  EXPECT_TRUE(window.events.empty());

  watcher.Start();
  Spin(50);
  // The restarted watch began with this folder present, so its removal is a new change and brings
  // the single message expected.
  fs::remove_all(m_dir / "disc");
  EXPECT_TRUE(WaitFor([&] { return !window.events.empty(); }, 1000));
  EXPECT_EQ(window.events, std::vector<uintptr_t>{kGone});
}

// A steady stream of changes holds the message back no longer than LONGEST_MS.
TEST_F(DeviceWatch, AStreamOfChangesDoesNotHoldTheMessageForever) {
  CWindow window;
  tv::CDeviceWatcher watcher(&window);
  watcher.Start();
  Spin(50);
  fs::remove_all(m_dir / "disc");
  // Rounds of 50 ms add up to twice LONGEST_MS, and the loop ends early once a message arrives. A
  // limit of 1000 would give 40 rounds.
  for (int i = 0; i < 2 * tv::CDeviceWatcher::LONGEST_MS / 50 && window.events.empty(); ++i) {
    // Even rounds list the optical mount and odd ones drop it, so the stream alters the drives
    // themselves and not just the file.
    WriteTable(i % 2 == 0, false);
    Spin(50);
  }
  EXPECT_FALSE(window.events.empty());
  // The disc folder is not put back, so the first message must be a removal even if the mount is
  // listed again by then.
  EXPECT_EQ(window.events.front(), kGone);
}

// The process's own mount table: an optical mount unmounted under the watch.
TEST(DeviceWatchMounts, AnUnmountedDiscIsSeen) {
  // Uses no fixture, because the fixture would redirect the mount table to a test file and this
  // test needs the real one.
  if (!g_noMounts.empty()) GTEST_SKIP() << g_noMounts;
  TempDir dir;
  ::setenv("TALVENOR_REGISTRY_DIR", dir.Path().c_str(), 1);
  ::unsetenv("TALVENOR_MOUNT_TABLE");
  fs::create_directories(dir / "cd");
  // The device name makes the mount an optical one to the drive table.
  ASSERT_EQ(::mount("/dev/sr7", (dir / "cd").c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0)
      << std::strerror(errno);
  // Confirms that the drive table sees the mount at all; otherwise a missing message later would
  // say nothing about the watch.
  bool found = false;
  const tv::DriveTable table = tv::DriveTable::Current();
  for (const auto& d : table.Drives()) found = found || d.root == dir / "cd";
  ASSERT_TRUE(found);
  CWindow window;
  tv::CDeviceWatcher watcher(&window);
  watcher.Start();
  Spin(100);
  // A disc already present when the watch starts is not announced as an arrival.
  EXPECT_TRUE(window.events.empty());
  // Unmounting fails with EBUSY while a file or folder inside is held open, so this also shows
  // that the running watch does not pin the disc.
  ASSERT_EQ(::umount((dir / "cd").c_str()), 0) << std::strerror(errno);
  EXPECT_TRUE(WaitFor([&] { return !window.events.empty(); }, 1000));
  EXPECT_EQ(window.events, std::vector<uintptr_t>{kGone});
  ::unsetenv("TALVENOR_REGISTRY_DIR");
}

}  // namespace

// Failure to get a namespace, common without root rights, is stored and skips only the real mount
// test. Making the mounts private matters as much as the namespace itself: with shared
// propagation, the test's mount could appear outside this process.
int main(int argc, char** argv) {
  // A mount namespace needs a process of one thread: before Qt starts any.
  if (::unshare(CLONE_NEWNS) != 0)
    g_noMounts = std::string("no mount namespace: ") + std::strerror(errno);
  else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    g_noMounts = std::string("mounts not private: ") + std::strerror(errno);
  // Lives until the tests have finished, since delivery of posted events relies on the application
  // object.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
