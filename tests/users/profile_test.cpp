// The profile in the registry store, the state save and the log-in around the dialog.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "test_support.h"
#include "users/user_list.h"

using tv::CUserList;
using users_test::FakeCaptions;
using users_test::TempDir;

namespace {

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TALVENOR_REGISTRY_DIR", m_registry.Path().c_str(), 1);
    m_list.SetUserFolder(m_users.Path());
    m_film.movieId = 0x00001a2b;
    m_film.slotCount = 12;
  }
  void TearDown() override { unsetenv("TALVENOR_REGISTRY_DIR"); }

  std::vector<tv::RegValueData> Values() const {
    std::vector<tv::RegValueData> values;
    tv::RegKey key;
    if (key.Open(tv::RegHive::CurrentUser, tv::USER_PROFILE_KEY) == tv::REG_ERROR_SUCCESS)
      key.EnumValues(&values);
    return values;
  }

  TempDir m_registry, m_users;
  CUserList m_list;
  FakeCaptions m_film;
};

std::string Dword(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

}  // namespace

TEST_F(Profile, DefaultsAndReset) {
  EXPECT_EQ(m_list.iCncConf, 4000);
  EXPECT_EQ(m_list.iStudyLevel, 0);
  m_list.iCncConf = 5000;
  m_list.iStudyLevel = 2;
  m_list.SavedMoviePosition = 81.5;
  m_list.iRoleIndex = m_list.iPronMode = m_list.iPronIndex = m_list.iDictMode = m_list.iDictIndex = 7;
  m_list.ResetProfile();
  EXPECT_EQ(m_list.iCncConf, 4000);
  EXPECT_EQ(m_list.iStudyLevel, 0);
  EXPECT_EQ(m_list.SavedMoviePosition, 0.0);
  EXPECT_EQ(m_list.iRoleIndex + m_list.iPronMode + m_list.iPronIndex + m_list.iDictMode +
                m_list.iDictIndex,
            0);
}

TEST_F(Profile, WritesTheNineValuesInOrder) {
  ASSERT_TRUE(m_list.AddUser("\xb1\xe8\xb9\xce"));  // CP949 bytes go into the store as they are
  ASSERT_TRUE(m_list.SelectUser("\xb1\xe8\xb9\xce"));
  m_list.iCncConf = 3000;
  m_list.iStudyLevel = 2;
  m_list.SavedMoviePosition = 12.0;
  m_list.iRoleIndex = 4;
  m_list.iPronMode = 1;
  m_list.iPronIndex = 9;
  m_list.iDictMode = 2;
  m_list.iDictIndex = 11;
  ASSERT_TRUE(m_list.WriteProfile(&m_film));

  struct Expected {
    const char* name;
    uint32_t type;
    std::string data;
  } expected[] = {
      {"userName", tv::REG_TYPE_SZ, "\xb1\xe8\xb9\xce"},
      {"movie", tv::REG_TYPE_SZ, "00001a2b"},
      {"iCncConf", tv::REG_TYPE_DWORD, Dword(3000)},
      {"iStudyLevel", tv::REG_TYPE_DWORD, Dword(2)},
      {"iRoleIndex", tv::REG_TYPE_DWORD, Dword(4)},
      {"iPronMode", tv::REG_TYPE_DWORD, Dword(1)},
      {"iPronIndex", tv::REG_TYPE_DWORD, Dword(9)},
      {"iDictMode", tv::REG_TYPE_DWORD, Dword(2)},
      {"iDictIndex", tv::REG_TYPE_DWORD, Dword(11)},
  };
  std::vector<tv::RegValueData> values = Values();
  ASSERT_EQ(values.size(), std::size(expected)) << "SavedMoviePosition is not written";
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].name, expected[i].name);
    EXPECT_EQ(values[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(values[i].data, expected[i].data) << expected[i].name;
  }

  char movie[16];
  tv::RegKey key;
  ASSERT_EQ(key.Open(tv::RegHive::CurrentUser, "Software\\Vantrel\\Talvenor_Ani\\user"),
            tv::REG_ERROR_SUCCESS);
  ASSERT_EQ(key.QueryString("movie", movie, sizeof movie), tv::REG_ERROR_SUCCESS);
  EXPECT_STREQ(movie, "00001a2b");

  m_film.movieId = 0xfedcba98;
  ASSERT_TRUE(m_list.WriteProfile(&m_film));
  ASSERT_EQ(key.QueryString("movie", movie, sizeof movie), tv::REG_ERROR_SUCCESS);
  EXPECT_STREQ(movie, "fedcba98");
}

TEST_F(Profile, NoLoginNoWrites) {
  ASSERT_TRUE(m_list.AddUser("Someone"));  // listed, but nobody logged in
  ASSERT_TRUE(m_list.PrepareScores(&m_film));
  EXPECT_FALSE(m_list.WriteProfile(&m_film));
  EXPECT_FALSE(m_list.SaveState(m_film.movieId));
  EXPECT_TRUE(Values().empty());
  EXPECT_TRUE(std::filesystem::is_empty(m_users.Path()));
}

TEST_F(Profile, CurrentUserRemovedWritesNothing) {
  ASSERT_TRUE(m_list.AddUser("Gone"));
  ASSERT_TRUE(m_list.SelectUser("Gone"));
  ASSERT_TRUE(m_list.RemoveUser("Gone"));
  EXPECT_FALSE(m_list.WriteProfile(&m_film)) << "the name is empty now";
  EXPECT_TRUE(Values().empty());
}

TEST_F(Profile, SaveStateWritesScoresAndProfile) {
  ASSERT_TRUE(m_list.AddUser("A"));
  ASSERT_TRUE(m_list.AddUser("B"));
  ASSERT_TRUE(m_list.SelectUser("B"));
  ASSERT_TRUE(m_list.PrepareScores(&m_film));
  m_list.RecordScore(tv::SCORE_MODE_PRON, 2, 70);
  m_list.iPronIndex = 2;
  ASSERT_TRUE(m_list.SaveState(m_film.movieId));
  EXPECT_TRUE(std::filesystem::exists(m_users / "010000.usr"));
  std::vector<tv::RegValueData> values = Values();
  ASSERT_EQ(values.size(), 9u);
  EXPECT_EQ(values[0].data, "B");
  EXPECT_EQ(values[6].data, Dword(2));
}

TEST_F(Profile, LoginCycle) {
  // First run: no list file; the learner adds a name and logs in.
  EXPECT_FALSE(m_list.LoadUserList());
  m_list.BeginLogin();  // nobody to save
  EXPECT_TRUE(std::filesystem::is_empty(m_users.Path()));
  ASSERT_TRUE(m_list.AddUser("Ara"));
  ASSERT_TRUE(m_list.SelectUser("Ara"));
  ASSERT_TRUE(m_list.FinishLogin(&m_film));
  EXPECT_TRUE(std::filesystem::exists(m_users / "userlist.lst"));
  EXPECT_EQ(m_list.GetScoreRecord().SlotCount, 12);

  m_list.iStudyLevel = 2;
  m_list.RecordScore(tv::SCORE_MODE_ROLE, 1, 90);

  // Logging in again: the old record is saved first, the level is back to 0 after,
  // and the record read back.
  m_list.BeginLogin();
  EXPECT_TRUE(std::filesystem::exists(m_users / "000000.usr"));
  ASSERT_TRUE(m_list.FinishLogin(&m_film));
  EXPECT_EQ(m_list.iStudyLevel, 0);
  EXPECT_EQ(m_list.GetScoreRecord().RoleAverage, 90);
  EXPECT_EQ(m_list.GetScoreRecord().RoleDone[1], 1);

  // A different learner starts from an empty record.
  m_list.BeginLogin();
  ASSERT_TRUE(m_list.AddUser("Bo"));
  ASSERT_TRUE(m_list.SelectUser("Bo"));
  ASSERT_TRUE(m_list.FinishLogin(&m_film));
  EXPECT_EQ(m_list.GetScoreRecord().RoleAverage, 0);
  EXPECT_EQ(m_list.GetScoreRecord().RoleDone[1], 0);

  CUserList reread;
  reread.SetUserFolder(m_users.Path());
  ASSERT_TRUE(reread.LoadUserList());
  EXPECT_EQ(reread.FindUser("Bo"), 1);
}

TEST_F(Profile, LoginWithoutAFilmLeavesNoRecordOfThePreviousLearner) {
  ASSERT_TRUE(m_list.AddUser("Ara"));
  ASSERT_TRUE(m_list.AddUser("Bo"));
  ASSERT_TRUE(m_list.SelectUser("Ara"));
  ASSERT_TRUE(m_list.FinishLogin(&m_film));
  m_list.RecordScore(tv::SCORE_MODE_ROLE, 0, 100);

  m_list.BeginLogin();
  ASSERT_TRUE(m_list.SelectUser("Bo"));
  FakeCaptions broken = m_film;
  broken.slotCount = -7;  // a caption file no record can be made for
  ASSERT_TRUE(m_list.FinishLogin(&broken));
  EXPECT_EQ(m_list.GetScoreRecord().RoleCount, 0);
  EXPECT_TRUE(m_list.GetScoreRecord().RoleDone.empty());
  EXPECT_FALSE(m_list.SaveScores()) << "no record, no file";
  EXPECT_FALSE(std::filesystem::exists(m_users / "010000.usr"));
  // No caption model at all: the same.
  ASSERT_TRUE(m_list.SelectUser("Ara"));
  EXPECT_TRUE(m_list.FinishLogin(static_cast<const FakeCaptions*>(nullptr)));
  EXPECT_EQ(m_list.GetScoreRecord().RoleCount, 0);
  EXPECT_FALSE(m_list.SaveScores());
}

// A learner's score files, of every film, leave with the learner: the next learner put
// into the slot starts from nothing. The files go when the removal reaches the disc
// with the list, and a slot that any files name is given to nobody.
TEST_F(Profile, RemovedLearnersScoresPassToNoOne) {
  FakeCaptions other = m_film;
  other.movieId = 0x00b20000;  // another film: score file key 00b2
  auto scoreOnce = [&](const char* name, const FakeCaptions& film, int32_t score) {
    m_list.BeginLogin();
    ASSERT_TRUE(m_list.SelectUser(name));
    ASSERT_TRUE(m_list.FinishLogin(&film));
    m_list.RecordScore(tv::SCORE_MODE_ROLE, 1, score);
    ASSERT_TRUE(m_list.SaveScores());
  };
  ASSERT_TRUE(m_list.AddUser("A"));
  ASSERT_TRUE(m_list.AddUser("B"));
  ASSERT_TRUE(m_list.AddUser("C"));
  scoreOnce("A", m_film, 90);
  scoreOnce("A", other, 80);
  scoreOnce("B", m_film, 70);
  scoreOnce("C", m_film, 60);
  users_test::WriteAll(m_users / "00notes.txt", "not a score file");
  const std::string bFile = users_test::ReadAll(m_users / "010000.usr");

  // Removed in the dialog: until its OK writes the list, A's files stay, and D, added
  // meanwhile, takes the first slot that no files name.
  m_list.BeginLogin();
  ASSERT_TRUE(m_list.RemoveUser("A"));
  ASSERT_TRUE(m_list.AddUser("D"));
  EXPECT_EQ(m_list.FindUser("D"), 3);
  EXPECT_TRUE(std::filesystem::exists(m_users / "000000.usr"));
  EXPECT_TRUE(std::filesystem::exists(m_users / "0000b2.usr"));
  ASSERT_TRUE(m_list.SelectUser("D"));
  ASSERT_TRUE(m_list.FinishLogin(&m_film));
  EXPECT_FALSE(std::filesystem::exists(m_users / "000000.usr"));
  EXPECT_FALSE(std::filesystem::exists(m_users / "0000b2.usr"));
  EXPECT_EQ(m_list.GetScoreRecord().RoleCount, 0);
  EXPECT_EQ(m_list.GetScoreRecord().RoleAverage, 0);
  EXPECT_EQ(m_list.GetScoreRecord().RoleDone[1], 0);

  // Removed, and the list saved at the next log-in: C's files go with it.
  m_list.BeginLogin();
  ASSERT_TRUE(m_list.RemoveUser("C"));
  ASSERT_TRUE(m_list.SelectUser("B"));
  ASSERT_TRUE(m_list.FinishLogin(&m_film));
  EXPECT_FALSE(std::filesystem::exists(m_users / "020000.usr"));
  EXPECT_EQ(m_list.GetScoreRecord().RoleAverage, 70) << "B keeps B's record";
  EXPECT_EQ(users_test::ReadAll(m_users / "010000.usr"), bFile);
  EXPECT_TRUE(std::filesystem::exists(m_users / "00notes.txt"));

  // A free slot with files nobody's list names (a lost list, an older version): the
  // next learner gets another slot, and the files stay.
  CUserList reread;
  reread.SetUserFolder(m_users.Path());
  ASSERT_TRUE(reread.LoadUserList());
  EXPECT_EQ(reread.GetUserName(0), "");
  users_test::WriteAll(m_users / "000000.usr", bFile);
  ASSERT_TRUE(reread.AddUser("E"));  // slot 1 is B's, slot 3 D's
  EXPECT_EQ(reread.FindUser("E"), 2);
  ASSERT_TRUE(reread.SelectUser("E"));
  ASSERT_TRUE(reread.FinishLogin(&m_film));
  EXPECT_EQ(reread.GetScoreRecord().RoleCount, 0);
  EXPECT_EQ(users_test::ReadAll(m_users / "000000.usr"), bFile);
  ASSERT_TRUE(reread.AddUser("F"));
  EXPECT_EQ(reread.FindUser("F"), 4);
}

// Removing the learner who is logged in logs nobody in: a learner added into the freed
// slot is not logged in by it, and no state save writes the removed learner's record
// under the new name.
TEST_F(Profile, RemovingTheCurrentLearnerLogsNobodyIn) {
  ASSERT_TRUE(m_list.AddUser("A"));
  ASSERT_TRUE(m_list.SelectUser("A"));
  ASSERT_TRUE(m_list.FinishLogin(&m_film));
  m_list.RecordScore(tv::SCORE_MODE_ROLE, 1, 90);
  m_list.BeginLogin();  // A's record is saved as the dialog opens
  ASSERT_TRUE(m_list.RemoveUser("A"));
  ASSERT_TRUE(m_list.AddUser("D"));
  // The dialog is cancelled: no FinishLogin.
  EXPECT_FALSE(m_list.HasCurrentUser());
  EXPECT_EQ(m_list.GetCurrentUserName(), "");
  EXPECT_EQ(m_list.GetScoreRecord().RoleCount, 0) << "A's record does not stay in memory";
  EXPECT_FALSE(m_list.SaveScores());
  EXPECT_FALSE(m_list.SaveState(m_film.movieId));
  EXPECT_EQ(m_list.FindUser("D"), 1) << "A's slot keeps A's record until the removal is saved";
  EXPECT_TRUE(Values().empty()) << "no profile is written under D's name";
}

// The film's other part loaded while the learner stays logged in: each part's marks go
// to its own slots, in the file its caption file names, and none is lost on the way.
TEST_F(Profile, ThePartChangeKeepsEachPartsMarksInItsOwnSlots) {
  struct Case {
    const char* what;
    FakeCaptions first, second;
  } cases[] = {
      // One score file for both parts, the second's captions after the first's.
      {"one file", {0x4a210001, 0, 9, {}}, {0x4a210002, 4, 9, {}}},
      // A file each.
      {"two files", {0x4a210001, 0, 4, {}}, {0x4a220002, 0, 5, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    CUserList list;
    list.SetUserFolder(folder.Path());
    ASSERT_TRUE(list.AddUser("Ara"));
    ASSERT_TRUE(list.SelectUser("Ara"));
    ASSERT_TRUE(list.FinishLogin(&c.first));
    list.RecordScore(tv::SCORE_MODE_PRON, 1, 80);  // the first part's caption 1

    ASSERT_TRUE(list.SwitchFilm(&c.second));
    EXPECT_EQ(list.GetScoreRecord().SlotBase, c.second.slotBase);
    EXPECT_EQ(list.GetScoreRecord().SlotCount, c.second.slotCount);
    list.RecordScore(tv::SCORE_MODE_PRON, 0, 60);  // the second part's caption 0
    const std::vector<uint8_t> second = list.GetScoreRecord().PronDone;
    EXPECT_EQ(second[size_t(c.second.slotBase)], 1);

    ASSERT_TRUE(list.SwitchFilm(&c.first));  // and back: the first part's mark is there
    EXPECT_EQ(list.GetScoreRecord().PronDone[1], 1);
    const bool shared = (c.first.movieId >> 16) == (c.second.movieId >> 16);
    // With one file the second part's mark shows in it too (slot 4); with two it does not.
    EXPECT_EQ(list.GetScoreRecord().PronDone[size_t(c.second.slotBase)], shared ? 1 : 0);
    EXPECT_EQ(list.GetScoreRecord().PronCount, shared ? 2 : 1);
    ASSERT_TRUE(list.SaveScores());
    EXPECT_EQ(std::filesystem::exists(folder / "004a22.usr"), !shared);
    EXPECT_TRUE(std::filesystem::exists(folder / "004a21.usr"));
  }

  // Nobody logged in: nothing is written.
  CUserList nobody;
  nobody.SetUserFolder(m_users.Path());
  EXPECT_FALSE(nobody.SwitchFilm(&m_film));
  EXPECT_TRUE(std::filesystem::is_empty(m_users.Path()));
}
