// The caption model: loading files, ordering role-play units, caption roles and queries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "caption_test_util.h"
#include "time_bound.h"
#include "captions/caption_data.h"
#include "captions/caption_file.h"
#include "platform/drives.h"
#include "platform/registry.h"

namespace tv {
namespace {

using test::TempDir;

// Each test gets its own folder and collects the messages of the model in m_messages, so a test
// can check both what was said and that nothing was said.
class CaptionModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_dir.Path().empty());
    // This state is shared by the whole process, so it is emptied here; otherwise what one test
    // read could affect the next.
    ProcessCaptionReaderCarry() = {};
    // The handler holds a pointer to this fixture, so TearDown has to put the old one back before
    // the fixture is destroyed.
    m_oldMessage = SetCaptionMessageHandler([this](const std::string& t) { m_messages.push_back(t); });
  }
  void TearDown() override { SetCaptionMessageHandler(m_oldMessage); }

  std::string Write(const std::string& name, const CaptionFileContent& c) {
    std::string path = m_dir.File(name);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(WriteCaptionFile(path, c));
    return path;
  }
  // Captions starting at the given times, one second long.
  static CaptionFileContent WithStarts(std::initializer_list<double> starts) {
    CaptionFileContent c;
    for (double s : starts) c.Captions.push_back({-1, s, s + 1.0, {"en", "ko"}});
    return c;
  }

  TempDir m_dir;
  std::vector<std::string> m_messages;
  CaptionMessageHandler m_oldMessage;
};

TEST_F(CaptionModelTest, StartsEmpty) {
  CCaptionData model;
  EXPECT_EQ(model.GetTitle(), "");
  EXPECT_EQ(model.GetCaptionCount(), 0);
  EXPECT_EQ(model.GetRolePlayCount(), 0);
  EXPECT_EQ(model.GetPracticeCount(), 0);
  EXPECT_EQ(model.GetMovieId(), 0u);
  // With no captions the answer is 0, not the -1 given for a time before the first caption. A
  // caller has to check the count before using it as an index.
  EXPECT_EQ(model.FindCaptionAt(3.0), 0);
}

TEST_F(CaptionModelTest, RolePlaysOrderedByCaptionCountEqualsInFileOrder) {
  CaptionFileContent c = WithStarts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // The units have 5, 9 and 9 captions, so the order becomes roles 1, 2, 0. Role 1 is applied
  // first and loses all its captions again: 0 to 2 and 3 to 4 end with role 0, and 5 to 8 with
  // role 2.
  c.RolePlays = {{0, "", {0, 1, 2, 3, 4}},
                 {1, "", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                 {2, "", {3, 4, 5, 6, 7, 8, 9, 10, 11}}};
  CCaptionData model;
  model.Load(Write("order.c42", c));
  ASSERT_EQ(model.GetRolePlayCount(), 3);
  EXPECT_EQ(model.GetRolePlayRole(0), 1);
  EXPECT_EQ(model.GetRolePlayRole(1), 2);
  EXPECT_EQ(model.GetRolePlayRole(2), 0);
  EXPECT_EQ(model.GetRolePlay(2).Captions.size(), 5u);
  // The unit that comes last in that order wins: 0 for 3 and 4, 2 for 5 to 8.
  const int32_t roles[] = {0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2};
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(model.GetCaptionRole(i), roles[i]) << i;
}

TEST_F(CaptionModelTest, LastUnitInOrderWinsAndBadIndexesAreIgnored) {
  CaptionFileContent c = WithStarts({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // The unit of role 2 is longer and so comes first, which lets role 4 take the shared caption 0.
  // Its last three entries are bad: -1 is negative, 10 is the first index past the ten captions,
  // and 1 << 30 is far beyond them.
  c.RolePlays = {{4, "", {0, 1, 2, 3, 4}}, {2, "", {0, 5, 6, 7, 8, 9, -1, 10, 1 << 30}}};
  // All five entries carry the number 0, yet role 4 is named E and role 2 is named C: a name is
  // found by its position in the list, not by the number stored with it.
  c.RoleBase = {{0, "A"}, {0, "B"}, {0, "C"}, {0, "D"}, {0, "E"}};
  CCaptionData model;
  model.Load(Write("wins.c42", c));
  EXPECT_EQ(model.GetCaptionRole(0), 4);
  EXPECT_EQ(model.GetCaptionRoleName(0), "E");
  EXPECT_EQ(model.GetCaptionRole(9), 2);
  EXPECT_EQ(model.GetCaptionRoleName(9), "C");
}

TEST_F(CaptionModelTest, WithoutRolePlayUnitsNoCaptionHasARole) {
  CCaptionData model;
  model.Load(Write("noroles.c42", WithStarts({1, 4, 9})));
  for (int32_t i = 0; i < model.GetCaptionCount(); ++i) {
    EXPECT_EQ(model.GetCaptionRole(i), -1);
    EXPECT_EQ(model.GetCaptionRoleName(i), "");
  }
}

TEST_F(CaptionModelTest, OutOfRangeQueriesGiveEmptyStrings) {
  CaptionFileContent c = WithStarts({1});
  // One text only, so language 1 is out of range for this caption although the caption itself
  // exists.
  c.Captions[0].Texts = {"only English"};
  c.RoleBase = {{0, "A"}, {1, "B"}};
  c.RolePlays = {{1, "", {0}}};
  CCaptionData model;
  model.Load(Write("range.c42", c));
  struct {
    int32_t role;
    // The smallest int32_t is included because it cannot be negated or decreased without overflow;
    // a range check has to compare it directly.
    const char* name;
  } roles[] = {{-1, ""}, {0, "A"}, {1, "B"}, {2, ""}, {std::numeric_limits<int32_t>::min(), ""}};
  for (const auto& r : roles) EXPECT_EQ(model.GetRoleName(r.role), r.name) << r.role;
  struct {
    int32_t caption, language;
    const char* text;
  } texts[] = {{0, 0, "only English"}, {0, 1, ""}, {0, -1, ""}, {1, 0, ""}, {-1, 0, ""}};
  for (const auto& t : texts)
    EXPECT_EQ(model.GetCaptionText(t.caption, t.language), t.text) << t.caption << "," << t.language;
  EXPECT_EQ(model.GetCaptionRoleName(0), "B");
  EXPECT_EQ(model.GetCaptionRoleName(1), "");
  EXPECT_EQ(model.GetCaptionRoleName(-1), "");
}

TEST_F(CaptionModelTest, FindCaptionAt) {
  CCaptionData model;
  // The answer is the caption before the first one that starts after t. At 3.99 that is caption 0,
  // at 4.0 caption 1. Once every start has passed, from 9.0 on, it is 0 and not 2. A NaN time
  // compares false with every start and so gives -1, like a time before the first caption.
  model.Load(Write("find.c42", WithStarts({1.0, 4.0, 9.0})));
  struct {
    double t;
    int32_t index;
  } cases[] = {{0.5, -1}, {1.0, 0}, {3.99, 0}, {4.0, 1}, {8.9, 1}, {9.0, 0}, {20.0, 0},
               {-INFINITY, -1}, {INFINITY, 0}, {std::nan(""), -1}};
  for (const auto& c : cases) EXPECT_EQ(model.FindCaptionAt(c.t), c.index) << c.t;
}

// The walk exactly as the playback controller expects it.
int32_t WalkFromFirstCaption(const CCaptionData& model, double t) {
  int32_t count = model.GetCaptionCount();
  if (count == 0) return 0;
  int32_t k = 0;
  while (k < count && model.GetCaption(k).Start <= t) ++k;
  // Reaching the end means every start has passed, which gives 0. Stopping at once leaves k at 0
  // and gives -1. A start that is NaN also stops the walk, since NaN <= t is false.
  return k == count ? 0 : k - 1;
}

// The starts are not sorted, so a plain binary search over them would go wrong: with starts 5, 2,
// 9 and t = 3 the walk stops at 5 and gives -1, though caption 1 has started. The fixed seed makes
// a failure repeatable.
TEST_F(CaptionModelTest, FindCaptionAtMatchesTheWalkOnUnorderedStarts) {
  std::mt19937 random(42);
  std::uniform_real_distribution<double> time(0.0, 50.0);
  for (int round = 0; round < 20; ++round) {
    CaptionFileContent c;
    int n = 1 + int(random() % 40);
    for (int i = 0; i < n; ++i) {
      // Rounding down a quarter of the starts produces equal starts and, with the rounded query
      // times below, queries that fall exactly on a start. About one start in 25 becomes NaN, to
      // cover the place where the walk stops early.
      double start = (random() % 4 == 0) ? std::floor(time(random)) : time(random);
      if (random() % 25 == 0) start = std::nan("");
      c.Captions.push_back({-1, start, start + 1, {}});
    }
    CCaptionData model;
    model.Load(Write("random.c42", c));
    for (int q = 0; q < 200; ++q) {
      // Taking away 1.0 lets some queries fall below zero, before any possible start.
      double t = (q % 3 == 0) ? std::floor(time(random)) : time(random) - 1.0;
      ASSERT_EQ(model.FindCaptionAt(t), WalkFromFirstCaption(model, t)) << round << " t=" << t;
    }
  }
}

// Long enough that fields and texts straddle the file reader's buffer.
TEST_F(CaptionModelTest, LongFileReadsWhole) {
  CaptionFileContent c;
  for (int i = 0; i < 6000; ++i) {
    // Lengths run from 0 to 96 and then repeat, so records differ in size and the buffer's edge
    // falls at different places within them. Empty texts are covered too.
    std::string en(size_t(i % 97), char('a' + i % 26));
    c.Captions.push_back({-1, i * 2.0, i * 2.0 + 1.5, {en + "\r\n", "\xC7\xD1 " + std::to_string(i)}});
  }
  CCaptionData model;
  model.Load(Write("long.c42", c));
  ASSERT_EQ(model.GetCaptionCount(), 6000);
  for (int32_t i = 0; i < 6000; ++i) {
    // Exact comparison is right here: multiples of 2.0, and those plus 1.5, have exact double
    // values at this size.
    ASSERT_EQ(model.GetCaption(i).Start, i * 2.0) << i;
    ASSERT_EQ(model.GetCaption(i).End, i * 2.0 + 1.5) << i;
    // The line end was written as \r\n and is expected back as a single \n, so the expected text
    // is rebuilt from the letters alone. The second text has no line end and must return byte for
    // byte.
    ASSERT_EQ(model.GetCaptionText(i, 0), c.Captions[size_t(i)].Texts[0].substr(0, size_t(i % 97)) + "\n") << i;
    ASSERT_EQ(model.GetCaptionText(i, 1), c.Captions[size_t(i)].Texts[1]) << i;
  }
}

TEST_F(CaptionModelTest, SecondFileThatCannotBeOpenedLeavesTheFirst) {
  CaptionFileContent first = WithStarts({1, 4, 9});
  first.Title = "First";
  // A role and a unit are included so that the data worked out from the lists is checked too:
  // after a failed load, caption 1 must still have role 0 and the time search must still find it
  // at 5.0.
  first.RolePlays = {{0, "", {1}}};
  first.RoleBase = {{0, "A"}};
  CCaptionData model;
  model.Load(Write("first.c42", first));
  const char* unopenable[] = {"missing.c42", ""};  // a missing file, the folder itself
  for (const char* name : unopenable) {
    model.Load(m_dir.File(name));
    EXPECT_EQ(model.GetTitle(), "First") << name;
    EXPECT_EQ(model.GetCaptionCount(), 3) << name;
    EXPECT_EQ(model.GetCaptionRole(1), 0) << name;
    EXPECT_EQ(model.GetRolePlayCount(), 1) << name;
    EXPECT_EQ(model.FindCaptionAt(5.0), 1) << name;
  }
  EXPECT_TRUE(m_messages.empty());
}

// A file that ends inside a tag, a payload, a unit or a list was cut; the model keeps
// what came before it and says so. A whole file, or one that cannot be opened, is not.
TEST_F(CaptionModelTest, CutFilesAreSaidToBeCut) {
  CaptionFileContent c = WithStarts({1, 4, 9});
  c.Title = "Whole";
  // The file is built in memory so that the cases can cut it at exact distances from its end.
  const std::string whole = BuildCaptionFile(c);
  struct Case {
    const char* name;
    std::string bytes;
    bool cut;
  } cases[] = {
      {"whole", whole, false},
      {"empty", "", false},
      {"cut inside a payload", whole.substr(0, whole.size() - 10), true},
      {"cut inside a tag", whole.substr(0, whole.size() - 2), true},
      {"cut between units", whole.substr(0, whole.size() - 4), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path = m_dir.File("cut.c42");
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before Load opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << k.bytes;
    CCaptionData model;
    model.Load(path);
    // Opening is enough for a load to count as read: an empty file is read and not cut, and a cut
    // file is read as well. Only the missing file below gives false.
    EXPECT_TRUE(model.LastLoadRead());
    EXPECT_EQ(model.LastLoadCut(), k.cut);
  }
  CCaptionData model;
  model.Load(m_dir.File("missing.c42"));
  EXPECT_FALSE(model.LastLoadRead());
}

// A disc can carry a FIFO or a link to a device where the caption file should be: Load
// treats them as files that cannot be opened, at once, instead of waiting for a writer
// or reading for ever.
TEST_F(CaptionModelTest, SpecialFilesInPlaceOfTheCaptionFileReturnAtOnce) {
  CaptionFileContent first = WithStarts({1, 4, 9});
  first.Title = "First";
  const std::string fifo = m_dir.File("fifo.c42");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a link follows it, so the name alone looks like any caption file; only the type of the
  // target gives the device away.
  std::filesystem::create_symlink("/dev/zero", m_dir.File("zero.c42"));
  std::filesystem::create_symlink("/dev/urandom", m_dir.File("random.c42"));
  for (const char* name : {"fifo.c42", "zero.c42", "random.c42"}) {
    const std::string path = m_dir.File(name);
    const std::string good = Write("first.c42", first);
    EXPECT_TRUE(test::ReturnsWithin(
        [&] {
          CCaptionData model;
          // The good file is loaded first so that the second load has something to destroy: the
          // title and the three captions must survive it.
          model.Load(good);
          model.Load(path);
          if (model.GetTitle() != "First" || model.GetCaptionCount() != 3) ::_exit(2);
        },
        std::chrono::seconds(1)))
        << name;
  }
}

// The reader takes no more than the size the file had when it was opened, so a source
// that never ends (here /dev/zero, whose zero tags are ignored) still ends the reading.
TEST_F(CaptionModelTest, FileSourceStopsAtItsLimit) {
  const int fd = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(test::ReturnsWithin(
      [&] {
        // The limit is 1 << 20, that is 1,048,576 bytes. /dev/zero never reports an end, so the
        // limit alone can stop the reading. The result must be neither a fatal error nor a caption
        // made up from zeros.
        FileByteSource source(fd, 1 << 20);
        CaptionLists lists;
        CaptionReaderCarry carry;
        if (ReadCaptionStream(source, lists, carry).m_bFatal || !lists.Captions.empty()) ::_exit(2);
      },
      std::chrono::seconds(1)));
  ::close(fd);
}

// Load takes the disc path the path builders give ("E:\\Ext\\capt01.c42"), resolved
// through the drive table as the film player resolves its own, and POSIX paths as they
// are. Drive E: is a folder mapped in a private registry store; the disc's names
// differ in letter case from the path, as they may on a disc.
TEST_F(CaptionModelTest, LoadsTheDiscPathOfTheCaptionFile) {
  const std::string registry = m_dir.File("registry");
  ASSERT_TRUE(std::filesystem::create_directories(registry));
  ::setenv("TALVENOR_REGISTRY_DIR", registry.c_str(), 1);
  ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
  {
    RegKey key;
    ASSERT_EQ(key.Create(RegHive::CurrentUser, DRIVES_KEY), REG_ERROR_SUCCESS);
    // The drive letter is the name of the value and the folder is its data. With the mount table
    // set to /dev/null, this is the one drive the test sets up, whatever is mounted on the
    // machine.
    ASSERT_EQ(key.SetString("E", m_dir.File("disc")), REG_ERROR_SUCCESS);
  }
  ASSERT_TRUE(std::filesystem::create_directories(m_dir.File("disc/EXT")));
  CaptionFileContent disc = WithStarts({1, 2, 3});
  disc.Title = "From the disc";
  // The file is stored as EXT/CAPT01.C42 but asked for as Ext\capt01.c42, so both the folder and
  // the file name need a match that ignores case.
  ASSERT_TRUE(WriteCaptionFile(m_dir.File("disc/EXT/CAPT01.C42"), disc));

  CCaptionData model;
  model.Load("E:\\Ext\\capt01.c42");
  EXPECT_EQ(model.GetTitle(), "From the disc");
  EXPECT_EQ(model.GetCaptionCount(), 3);
  // A POSIX path still loads.
  CaptionFileContent plain = WithStarts({5});
  plain.Title = "Plain";
  // This load also sets the state that the two failing paths below must leave alone, with a title
  // and a count that differ from those of the disc file.
  model.Load(Write("plain.c42", plain));
  EXPECT_EQ(model.GetTitle(), "Plain");
  EXPECT_EQ(model.GetCaptionCount(), 1);
  // A letter without a drive, or a file the disc lacks: nothing changes, silently.
  for (const char* path : {"G:\\Ext\\capt01.c42", "E:\\Ext\\capt02.c42"}) {
    model.Load(path);
    EXPECT_EQ(model.GetTitle(), "Plain") << path;
    EXPECT_EQ(model.GetCaptionCount(), 1) << path;
  }
  EXPECT_TRUE(m_messages.empty());
  ::unsetenv("TALVENOR_REGISTRY_DIR");
  ::unsetenv("TALVENOR_MOUNT_TABLE");
}

TEST_F(CaptionModelTest, EmptyPathShowsMessageAndChangesNothing) {
  CCaptionData model;
  model.Load(Write("a.c42", WithStarts({1})));
  // An empty path is treated differently from a file that cannot be opened: it shows a message,
  // exactly one, while a missing file is passed over silently. Both keep the captions already
  // loaded.
  model.Load("");
  EXPECT_EQ(m_messages, std::vector<std::string>{"파일 이름이 없습니다.\n"});
  EXPECT_EQ(model.GetCaptionCount(), 1);
}

TEST_F(CaptionModelTest, NextFileReplacesListsAndHeaderButNotAMissingTitle) {
  CaptionFileContent first = WithStarts({1, 2});
  first.Title = "Part one";
  first.Header.MovieId = 0x12340001;
  first.Header.ScoreSlotCount = 50;
  first.PracticeSentences = {0, 1};
  // The second file has no title, no movie number and no practice sentences. The title stays as it
  // was, but the header is replaced as a whole, so the movie number and slot count fall back to 0
  // instead of keeping the first file's values.
  CaptionFileContent second = WithStarts({3});
  second.Header.ScoreSlotBase = 20;
  CCaptionData model;
  model.Load(Write("one.c42", first));
  EXPECT_EQ(model.GetPracticeCount(), 2);
  model.Load(Write("two.c42", second));
  EXPECT_EQ(model.GetTitle(), "Part one");
  EXPECT_EQ(model.GetCaptionCount(), 1);
  EXPECT_EQ(model.GetCaption(0).Start, 3.0);
  EXPECT_EQ(model.GetPracticeCount(), 0);
  EXPECT_EQ(model.GetMovieId(), 0u);
  EXPECT_EQ(model.GetScoreSlotCount(), 0);
  EXPECT_EQ(model.GetScoreSlotBase(), 20);
}

TEST_F(CaptionModelTest, ResetEmptiesListsOnly) {
  CaptionFileContent c = WithStarts({1, 2});
  c.Title = "Title";
  c.Header.MovieId = 7;
  c.PracticeSentences = {1};
  c.RolePlays = {{0, "", {0}}};
  CCaptionData model;
  model.Load(Write("reset.c42", c));
  // Title and header outlive Reset, so they cannot be used to tell whether captions are loaded;
  // the counts can. The time search again gives 0, as in a new model.
  model.Reset();
  EXPECT_EQ(model.GetCaptionCount(), 0);
  EXPECT_EQ(model.GetRolePlayCount(), 0);
  EXPECT_EQ(model.GetPracticeCount(), 0);
  EXPECT_EQ(model.FindCaptionAt(1.5), 0);
  EXPECT_EQ(model.GetTitle(), "Title");
  EXPECT_EQ(model.GetMovieId(), 7u);
}

TEST_F(CaptionModelTest, ScoreKeyIsTheHighHalfOfTheMovieId) {
  struct {
    uint32_t movieId, key;
  } cases[] = {{0x1A2B0001, 0x1A2B}, {0x1A2BFFFF, 0x1A2B}, {0xFFFF0000, 0xFFFF}, {0x0000FFFF, 0}};
  for (const auto& c : cases) {
    CaptionFileContent content;
    content.Header.MovieId = c.movieId;
    CCaptionData model;
    model.Load(Write("key.c42", content));
    EXPECT_EQ(model.GetMovieId(), c.movieId);
    EXPECT_EQ(model.GetScoreKey(), c.key) << std::hex << c.movieId;
  }
}

TEST_F(CaptionModelTest, RoleNamingFileNumbersItsCharacters) {
  CaptionFileContent c = WithStarts({1, 2, 3});
  c.Header.RoleMode = 1;
  // The units carry names and the role -1, and the file has no role list. Numbers follow file
  // order, Ann 0 and Bob 1, and stay attached when the units are sorted by length, so the first
  // unit afterwards is role 1.
  c.RolePlays = {{-1, "Ann", {0}}, {-1, "Bob", {1, 2}}};
  CCaptionData model;
  model.Load(Write("naming.c42", c));
  ASSERT_EQ(model.GetRolePlayCount(), 2);
  EXPECT_EQ(model.GetRolePlayRole(0), 1);  // Bob speaks more
  EXPECT_EQ(model.GetRoleName(1), "Bob");
  EXPECT_EQ(model.GetCaptionRoleName(0), "Ann");
  EXPECT_EQ(model.GetCaptionRoleName(2), "Bob");
}

// A read error ends the program with the message, through the two handlers.
TEST_F(CaptionModelTest, ReadErrorShowsMessageAndExitsWithOne) {
  std::vector<int> codes;
  // This handler returns instead of ending the program, so the test goes on after Load. It writes
  // to the local codes and is therefore replaced before that goes out of scope.
  CaptionExitHandler old = SetCaptionExitHandler([&](int code) { codes.push_back(code); });
  CCaptionData model;
  model.Load("/proc/self/mem");  // opens, but reading at offset 0 fails
  SetCaptionExitHandler(old);
  EXPECT_EQ(m_messages, std::vector<std::string>{"캡션 파일을 읽을 수 없습니다."});
  // Comparing whole lists also proves that the message and the exit each came exactly once.
  EXPECT_EQ(codes, std::vector<int>{1});
}

// This test does without the fixture, whose message handler would collect the text in memory; here
// it has to reach the error output, which EXPECT_EXIT searches.
TEST(CaptionModelDeathTest, ReadErrorEndsTheProgram) {
  // In this style the child process starts the test program afresh and runs only this test,
  // instead of going on from a fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CCaptionData model;
  EXPECT_EXIT(model.Load("/proc/self/mem"), ::testing::ExitedWithCode(1),
              "캡션 파일을 읽을 수 없습니다.");
}

}  // namespace
}  // namespace tv
