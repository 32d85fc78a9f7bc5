/*
 * Checks how the application finds the learning disc, notices its loss, opens its drive and builds
 * its paths. The tests set up drives and player values through the fixture, then call FindDisc or
 * ReadProgramPath before anything that depends on the remembered letter or program path. Some use
 * a local CAppPaths and others the global one, which the fixture renews for each test.
 */
#include "app_fixture.h"

#include <sys/stat.h>

#include <functional>

#include "time_bound.h"

namespace {

using AppPaths = AppFixture;

// Among several discs the later letter wins, so D: and F: give F:. A search that finds nothing
// ends with the letter D.
TEST_F(AppPaths, FindDiscTakesTheLatestCdromLetterWithTheMarker) {
  struct Drive {
    char letter;
    bool marker;
  };
  struct Case {
    const char* name;
    std::vector<Drive> drives;
    bool found;
    char letter;  // the remembered letter afterwards
  } cases[] = {
      {"empty D:, disc in E:", {{'D', false}, {'E', true}}, true, 'E'},
      {"discs in D: and F:", {{'D', true}, {'F', true}}, true, 'F'},
      {"disc in A: is never examined", {{'A', true}}, false, 'D'},
      {"B: is the last letter examined", {{'B', true}}, true, 'B'},
      {"no drives at all", {}, false, 'D'},
      {"film files without the marker", {{'E', false}}, false, 'D'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // MapDrive only adds letters, so the mappings of the case before must go first.
    tv::RegDeleteTree(tv::RegHive::CurrentUser, tv::DRIVES_KEY);
    for (const auto& d : c.drives) MapDrive(d.letter, d.marker);
    CAppPaths paths;
    EXPECT_EQ(paths.FindDisc(), c.found);
    EXPECT_EQ(paths.GetDiscLetter(), c.letter);
    // The folders go as well: the first case leaves a marker in drive-E, and the last case, which
    // maps E: without one, would otherwise find a disc.
    std::filesystem::remove_all(m_dir / "drive-A");
    std::filesystem::remove_all(m_dir / "drive-B");
    std::filesystem::remove_all(m_dir / "drive-D");
    std::filesystem::remove_all(m_dir / "drive-E");
    std::filesystem::remove_all(m_dir / "drive-F");
  }
}

TEST_F(AppPaths, MarkerIsMatchedWithoutCaseAndMustBeAFile) {
  // The file is stored in capitals while the other tests use small letters; both spellings have to
  // match.
  MapDrive('E', true, "EXT/CAP01.GRM");
  CAppPaths paths;
  EXPECT_TRUE(paths.TestDrive('E'));
  EXPECT_TRUE(paths.TestDrive('e'));
  // Here a directory bears the marker's name, so a check for mere existence would wrongly accept
  // G:. Q: is not mapped at all.
  std::filesystem::create_directories(m_dir / "drive-G/ext/cap01.grm");
  tv::RegKey key;
  ASSERT_EQ(key.Create(tv::RegHive::CurrentUser, tv::DRIVES_KEY), tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("G", m_dir / "drive-G"), tv::REG_ERROR_SUCCESS);
  EXPECT_FALSE(paths.TestDrive('G'));
  EXPECT_FALSE(paths.TestDrive('Q'));
}

// The marker check runs at start and at every device change: a FIFO or a device in
// place of the marker is no disc, and the check says so at once.
TEST_F(AppPaths, SpecialFileAsTheMarkerIsNoDiscAndReturnsAtOnce) {
  struct Case {
    char letter;
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {'E', "fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {'F', "/dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = MapDrive(c.letter, false);
    // MapDrive without a marker creates only the drive folder, so ext has to be made here.
    std::filesystem::create_directories(folder + "/ext");
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reaches
    // an end, so a check that opened or read the marker could hang.
    c.make(folder + "/ext/cap01.grm");
    EXPECT_TRUE(tv::test::ReturnsWithin(
        [&] {
          CAppPaths paths;
          // A marker taken for a disc ends the process with status 2 instead of letting the lambda
          // return normally.
          if (paths.TestDrive(c.letter)) ::_exit(2);
        },
        std::chrono::seconds(1)));
  }
}

TEST_F(AppPaths, DiscLeavingTheDriveIsNoticed) {
  std::string disc = MapDrive('E', true);
  ASSERT_TRUE(theAppPaths.FindDisc());
  EXPECT_TRUE(theAppPaths.IsDiscPresent());
  // Only the folder goes; the registry still maps E:, so the answer has to come from a new look at
  // the drive and not from the mapping or the earlier search.
  std::filesystem::remove_all(disc);
  EXPECT_FALSE(theAppPaths.IsDiscPresent());
  EXPECT_FALSE(theAppPaths.EjectDisc());  // a folder has no door
}

// A door that touches no hardware: it logs each call with its device in order, lets every unmount
// succeed and answers Eject with the value given to the constructor.
class RecordingDoor : public tv::DriveDoor {
 public:
  explicit RecordingDoor(bool opens) : m_opens(opens) {}
  bool Unmount(const std::string& device) override {
    m_calls.push_back("Unmount " + device);
    return true;
  }
  bool Eject(const std::string& device) override {
    m_calls.push_back("Eject " + device);
    return m_opens;
  }
  std::vector<std::string> m_calls;

 private:
  bool m_opens;
};

// The disc's drive is the one FindDisc chose: its device is unmounted, then its door
// opened, and the result is whether the door opened.
TEST_F(AppPaths, EjectDiscOpensTheDoorOfTheDiscsDrive) {
  const std::string mounts = m_dir / "mounts";
  // Two mounted discs in the mount table's usual form of device, folder, type and options. Only
  // the folder of /dev/sr1 gets a marker, so a drive chosen merely for being first would show up
  // as the wrong device.
  std::ofstream(mounts) << "/dev/sr0 " << (m_dir / "empty") << " iso9660 ro 0 0\n"
                        << "/dev/sr1 " << (m_dir / "disc") << " iso9660 ro 0 0\n";
  ::setenv("TALVENOR_MOUNT_TABLE", mounts.c_str(), 1);
  std::filesystem::create_directories(m_dir / "empty");
  std::filesystem::create_directories(m_dir / "disc/EXT");
  std::ofstream(m_dir / "disc/EXT/CAP01.GRM") << "grammar";
  CAppPaths paths;
  ASSERT_TRUE(paths.FindDisc());
  ASSERT_EQ(paths.GetDiscLetter(), 'E');
  // Comparing the whole list checks the order of the two calls and also that /dev/sr0 is left
  // alone.
  const std::vector<std::string> calls = {"Unmount /dev/sr1", "Eject /dev/sr1"};
  // Both passes use the same paths object without a new search, so the chosen drive must still be
  // known after an eject.
  for (bool opens : {true, false}) {
    RecordingDoor door(opens);
    EXPECT_EQ(paths.EjectDisc(door), opens);
    EXPECT_EQ(door.m_calls, calls);
  }
  ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
  // With the mount table empty again, the mapped F: is the only disc, and the new search replaces
  // the remembered E:.
  MapDrive('F', true);
  ASSERT_TRUE(paths.FindDisc());
  RecordingDoor door(true);
  EXPECT_FALSE(paths.EjectDisc(door)) << "a mapped folder has no door";
  // Not even an unmount may be tried when the drive has no device.
  EXPECT_TRUE(door.m_calls.empty());
}

TEST_F(AppPaths, PathBuilders) {
  MapDrive('E', true);
  SetPlayerValue("Program Path", "/opt/tal");
  ASSERT_TRUE(theAppPaths.ReadProgramPath());
  ASSERT_TRUE(theAppPaths.FindDisc());
  // The cases are built from the global object, so both the program path and the disc letter must
  // be set by now. Part numbers 0 and 1 give the same file, 2 gives the second one, and sound
  // numbers 0 and 4 give an empty path.
  const CAppPaths& p = theAppPaths;
  struct Case {
    std::string got, expected;
  } cases[] = {
      {p.GetProgramPath(), "/opt/tal"},
      {p.GetAniSkinPath(), "/opt/tal\\skin\\ani"},
      {p.GetAsrPcmPath(), "/opt/tal\\board\\asr.pcm"},
      {p.GetTtsPcmPath(), "/opt/tal\\board\\tts.pcm"},
      {p.GetUserPath(), "/opt/tal\\user"},
      {p.GetCaptionPath(0), "E:\\Ext\\capt01.c42"},
      {p.GetCaptionPath(1), "E:\\Ext\\capt01.c42"},
      {p.GetCaptionPath(2), "E:\\Ext\\capt02.c42"},
      {p.GetGrammarPath(0), "E:\\Ext\\cap01.grm"},
      {p.GetGrammarPath(2), "E:\\Ext\\cap02.grm"},
      {p.GetMoviePath(0), "E:\\MPEGAV\\MUSIC01.dat"},
      {p.GetMoviePath(2), "E:\\MPEGAV\\MUSIC02.dat"},
      {p.GetSoundPath(SOUND_READY), "/opt/tal\\Sound\\ready.wav"},
      {p.GetSoundPath(SOUND_TRUE), "/opt/tal\\Sound\\true.wav"},
      {p.GetSoundPath(SOUND_FALSE), "/opt/tal\\Sound\\false.wav"},
      {p.GetSoundPath(0), ""},
      {p.GetSoundPath(4), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  // The builders append backslashes to whatever base is stored; only ResolvePath yields a form the
  // host can open.
  EXPECT_EQ(tv::ResolvePath(p.GetAniSkinPath()), "/opt/tal/skin/ani");
}

// The program path is read once, yet each change of the skin name shows in the next call without
// another read.
TEST_F(AppPaths, SkinNameIsReadAnewAtEveryCall) {
  SetPlayerValue("Program Path", "/i");
  ASSERT_TRUE(theAppPaths.ReadProgramPath());
  EXPECT_EQ(theAppPaths.GetSkinPath(), "/i\\skin\\ani");
  SetPlayerValue("Skin Name", "blue");
  EXPECT_EQ(theAppPaths.GetSkinPath(), "/i\\skin\\blue");
  SetPlayerValue("Skin Name", std::string(258, 's'));  // 258 + NUL fills the 259-byte buffer
  EXPECT_EQ(theAppPaths.GetSkinPath(), "/i\\skin\\" + std::string(258, 's'));
  SetPlayerValue("Skin Name", std::string(259, 's'));  // does not fit: the default
  // The result is the default, neither a shortened name nor the value that was valid before.
  EXPECT_EQ(theAppPaths.GetSkinPath(), "/i\\skin\\ani");
  DeletePlayerValue("Skin Name");
  EXPECT_EQ(theAppPaths.GetSkinPath(), "/i\\skin\\ani");
}

TEST_F(AppPaths, ProgramPathMissingOrTooLongFailsAndLeavesTheKeyCreated) {
  CAppPaths paths;
  EXPECT_FALSE(paths.ReadProgramPath());
  EXPECT_EQ(paths.GetProgramPath(), "");
  EXPECT_EQ(paths.GetUserPath(), "\\user");  // builders never fail
  tv::RegKey key;
  // Nothing in this test has written a player value yet, so the key can only come from the failed
  // read above.
  EXPECT_EQ(key.Open(tv::RegHive::CurrentUser, "Software\\Vantrel\\Talvenor_Ani"), tv::REG_ERROR_SUCCESS);

  // 2047 characters are the longest path accepted; one more makes the read fail.
  SetPlayerValue("Program Path", std::string(2047, 'p'));
  EXPECT_TRUE(paths.ReadProgramPath());
  EXPECT_EQ(paths.GetProgramPath().size(), 2047u);
  SetPlayerValue("Program Path", std::string(2048, 'p'));
  EXPECT_FALSE(paths.ReadProgramPath());
  // A failed read also clears the path that the successful read before it had stored.
  EXPECT_EQ(paths.GetProgramPath(), "");
}

}  // namespace
