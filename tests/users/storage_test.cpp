// Nothing a learner did is lost: marks on the disc when they are made, no record
// deleted or overwritten after a failed read, and saving or reading failures told once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "test_support.h"
#include "users/user_list.h"

using tv::CUserList;
using tv::StorageProblem;
using users_test::FakeCaptions;
using users_test::ReadAll;
using users_test::TempDir;
using users_test::WriteAll;

namespace {

constexpr uid_t LEARNER = 65534;  // nobody: a user the permission bits hold back

FakeCaptions Film() {
  FakeCaptions film;
  film.movieId = 0x0a210001;  // score file key 0a21
  film.slotCount = 6;
  return film;
}

// Runs body as a learner who is not root (in a child, with the folder given to that
// learner) when the test runs as root, whom permission bits do not stop; the child's
// failures fail the test.
void AsLearner(const std::string& folder, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    ASSERT_EQ(::lchown(e.path().c_str(), LEARNER, LEARNER), 0);
  ASSERT_EQ(::chown(folder.c_str(), LEARNER, LEARNER), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(LEARNER) != 0 || ::setuid(LEARNER) != 0) ::_exit(2);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the learner's part failed: " << status;
}

struct Told {
  std::vector<StorageProblem> problems;
  void Attach(CUserList& list) {
    list.SetProblemHandler([this](const StorageProblem& p) { problems.push_back(p); });
  }
};

class Storage : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TALVENOR_REGISTRY_DIR", m_registry.Path().c_str(), 1);
    m_list.SetUserFolder(m_users.Path());
    m_told.Attach(m_list);
  }
  void TearDown() override { unsetenv("TALVENOR_REGISTRY_DIR"); }

  // Learner A in slot 0 with marks for the film, saved with the list.
  void MakeA() {
    ASSERT_TRUE(m_list.AddUser("A"));
    ASSERT_TRUE(m_list.SelectUser("A"));
    ASSERT_TRUE(m_list.FinishLogin(&m_film));
    m_list.RecordScore(tv::SCORE_MODE_DICT, 2, 90);
    ASSERT_TRUE(m_list.SaveScores());
    m_aFile = ReadAll(m_users / "000a21.usr");
    ASSERT_FALSE(m_aFile.empty());
  }

  TempDir m_registry, m_users;
  CUserList m_list;
  FakeCaptions m_film = Film();
  Told m_told;
  std::string m_aFile;
};

}  // namespace

// Each score is on the disc as soon as it is recorded: a crash or a logout right after
// loses nothing.
TEST_F(Storage, EachRecordedScoreIsSavedAtOnce) {
  ASSERT_TRUE(m_list.AddUser("A"));
  ASSERT_TRUE(m_list.SelectUser("A"));
  ASSERT_TRUE(m_list.FinishLogin(&m_film));
  m_list.RecordScore(tv::SCORE_MODE_DICT, 1, 100);
  CUserList reader;  // another process, as it were, after this one died
  reader.SetUserFolder(m_users.Path());
  ASSERT_TRUE(reader.LoadUserList());
  ASSERT_TRUE(reader.SelectUser("A"));
  ASSERT_TRUE(reader.PrepareScores(&m_film));
  ASSERT_TRUE(reader.LoadScores());
  EXPECT_EQ(reader.GetScoreRecord().DictCount, 1);
  EXPECT_EQ(reader.GetScoreRecord().DictAverage, 100);
  EXPECT_EQ(reader.GetScoreRecord().DictDone[1], 1);
  EXPECT_TRUE(m_told.problems.empty());
}

// A list that is missing, damaged or unreadable makes every slot look free: the name
// added next must neither delete nor take over the records a lost name left.
TEST_F(Storage, AFailedListLoadDeletesNoRecordOnReAdd) {
  enum class ListState { Missing, Damaged, Unreadable };
  struct Case {
    const char* what;
    ListState state;
  } cases[] = {{"missing", ListState::Missing}, {"damaged", ListState::Damaged},
               {"unreadable", ListState::Unreadable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir users;
    {
      CUserList first;
      first.SetUserFolder(users.Path());
      ASSERT_TRUE(first.AddUser("A"));
      ASSERT_TRUE(first.SelectUser("A"));
      ASSERT_TRUE(first.FinishLogin(&m_film));
      first.RecordScore(tv::SCORE_MODE_ROLE, 0, 80);
    }
    const std::string aFile = ReadAll(users / "000a21.usr");
    ASSERT_FALSE(aFile.empty());
    const std::string list = users / "userlist.lst";
    std::string listBefore = ReadAll(list);
    if (c.state == ListState::Missing) std::filesystem::remove(list);
    if (c.state == ListState::Damaged) WriteAll(list, listBefore = "QV_USER_LIST_1xx broken");
    if (c.state == ListState::Unreadable) {
      ASSERT_EQ(::chmod(list.c_str(), 0), 0);
    }

    AsLearner(users.Path(), [&] {
      CUserList again;
      Told told;
      told.Attach(again);
      again.SetUserFolder(users.Path());
      EXPECT_FALSE(again.LoadUserList());
      again.BeginLogin();
      ASSERT_TRUE(again.AddUser("A"));  // the learner types the name again
      EXPECT_NE(again.FindUser("A"), 0) << "slot 0 still holds the lost name's record";
      ASSERT_TRUE(again.SelectUser("A"));
      ASSERT_TRUE(again.FinishLogin(&m_film));
      EXPECT_EQ(again.GetScoreRecord().RoleCount, 0) << "someone else's record was read";
      again.RecordScore(tv::SCORE_MODE_ROLE, 1, 60);
      EXPECT_EQ(ReadAll(users / "000a21.usr"), aFile);
      if (c.state == ListState::Unreadable) {
        ASSERT_EQ(told.problems.size(), 1u);
        EXPECT_EQ(told.problems[0].kind, StorageProblem::Kind::CannotRead);
        EXPECT_EQ(told.problems[0].path, list);
        EXPECT_FALSE(again.SaveUserList()) << "the unreadable list is not replaced";
      } else {
        EXPECT_TRUE(told.problems.empty());
      }
    });
    if (c.state == ListState::Unreadable) {
      ASSERT_EQ(::chmod(list.c_str(), 0644), 0);
      EXPECT_EQ(ReadAll(list), listBefore);
    }
  }
}

// A learner removed in the dialog keeps the records until the dialog's OK writes the
// list without the name; a cancelled dialog deletes nothing, even with a name added.
TEST_F(Storage, RecordsGoOnlyWithASavedRemoval) {
  MakeA();
  ASSERT_TRUE(m_list.AddUser("B"));
  m_list.BeginLogin();
  ASSERT_TRUE(m_list.RemoveUser("A"));
  ASSERT_TRUE(m_list.AddUser("C"));
  EXPECT_EQ(m_list.FindUser("C"), 2) << "slot 0 still has A's records";
  // Cancelled: no FinishLogin.
  EXPECT_EQ(ReadAll(m_users / "000a21.usr"), m_aFile);

  m_list.BeginLogin();
  ASSERT_TRUE(m_list.SelectUser("B"));
  ASSERT_TRUE(m_list.FinishLogin(&m_film));  // OK: the list without A is written
  EXPECT_FALSE(std::filesystem::exists(m_users / "000a21.usr"));
  ASSERT_TRUE(m_list.AddUser("D"));
  EXPECT_EQ(m_list.FindUser("D"), 0) << "the slot is free for good now";
}

// A score file that exists but cannot be read is left alone and said once; the marks of
// the session do not replace it.
TEST_F(Storage, AnUnreadableRecordIsNeverOverwritten) {
  MakeA();
  const std::string file = m_users / "000a21.usr";
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  AsLearner(m_users.Path(), [&] {
    CUserList list;
    Told told;
    told.Attach(list);
    list.SetUserFolder(m_users.Path());
    ASSERT_TRUE(list.LoadUserList());
    ASSERT_TRUE(list.SelectUser("A"));
    ASSERT_TRUE(list.FinishLogin(&m_film));
    list.RecordScore(tv::SCORE_MODE_PRON, 3, 70);
    EXPECT_FALSE(list.SaveScores());
    list.BeginLogin();
    ASSERT_TRUE(list.FinishLogin(&m_film));  // read again: still unreadable, not told twice
    ASSERT_EQ(told.problems.size(), 1u);
    EXPECT_EQ(told.problems[0].kind, StorageProblem::Kind::CannotRead);
    EXPECT_EQ(told.problems[0].path, file);
    const std::string text = tv::StorageProblemText(told.problems[0]);
    EXPECT_NE(text.find(file), std::string::npos) << text;
  });
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(ReadAll(file), m_aFile);
}

// The same for the review record beside it: neither renamed as damaged nor saved over.
TEST_F(Storage, AnUnreadableReviewRecordIsNeverOverwritten) {
  MakeA();
  const std::string file = m_users / "000a21.rev";
  const std::string before = ReadAll(file);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  AsLearner(m_users.Path(), [&] {
    CUserList list;
    list.SetUserFolder(m_users.Path());
    ASSERT_TRUE(list.LoadUserList());
    ASSERT_TRUE(list.SelectUser("A"));
    ASSERT_TRUE(list.FinishLogin(&m_film));
    list.RecordScore(tv::SCORE_MODE_PRON, 3, 70);
    list.RecordMiss(tv::SCORE_MODE_PRON, 4);
    list.SaveScores();
  });
  EXPECT_FALSE(std::filesystem::exists(file + tv::REVIEW_SET_ASIDE_SUFFIX));
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(ReadAll(file), before);
}

// A full or unwritable user folder: the learner is told once, where; the files on the
// disc stay as they were.
TEST_F(Storage, ASaveThatFailsIsToldOnceAndKeepsTheOldFiles) {
  MakeA();
  const std::string list = ReadAll(m_users / "userlist.lst");
  FakeCaptions big = m_film;
  big.slotCount = 4000;  // a 12 kB record, beyond the limit below
  ASSERT_TRUE(m_list.PrepareScores(&big));

  struct rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  m_list.RecordScore(tv::SCORE_MODE_DICT, 3000, 50);
  const bool saved = m_list.SaveScores();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(m_list.AddUser("learner " + std::to_string(i) + std::string(240, 'n')));
  const bool listSaved = m_list.SaveUserList();  // about 5 kB
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_FALSE(listSaved);
  ASSERT_EQ(m_told.problems.size(), 1u) << "told once for the session";
  EXPECT_EQ(m_told.problems[0].kind, StorageProblem::Kind::CannotSave);
  EXPECT_EQ(m_told.problems[0].path, m_users / "000a21.usr");
  EXPECT_FALSE(m_told.problems[0].reason.empty());
  EXPECT_EQ(ReadAll(m_users / "000a21.usr"), m_aFile);
  EXPECT_EQ(ReadAll(m_users / "userlist.lst"), list);
  for (const auto& e : std::filesystem::directory_iterator(m_users.Path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

// The profile that cannot be written is a failed save, not a success.
TEST_F(Storage, AProfileThatCannotBeWrittenIsAFailure) {
  ASSERT_TRUE(m_list.AddUser("A"));
  ASSERT_TRUE(m_list.SelectUser("A"));
  ASSERT_EQ(::chmod(m_registry.Path().c_str(), 0500), 0);
  bool written = true;
  AsLearner(m_registry.Path(), [&] {
    written = m_list.WriteProfile(m_film.movieId);
    EXPECT_FALSE(written);
    ASSERT_EQ(m_told.problems.size(), 1u);
    EXPECT_EQ(m_told.problems[0].kind, StorageProblem::Kind::CannotSave);
  });
  ::chmod(m_registry.Path().c_str(), 0700);
}

// The learner's files are as private as the folder they live in.
TEST_F(Storage, NewFilesTakeTheFoldersPrivacy) {
  struct Case {
    unsigned folder, file;
  } cases[] = {{0700, 0600}, {0755, 0644}};
  const mode_t mask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TempDir users;
    ASSERT_EQ(::chmod(users.Path().c_str(), c.folder), 0);
    CUserList list;
    list.SetUserFolder(users.Path());
    ASSERT_TRUE(list.AddUser("A"));
    ASSERT_TRUE(list.SelectUser("A"));
    ASSERT_TRUE(list.FinishLogin(&m_film));
    ASSERT_TRUE(list.SaveScores());
    for (const char* name : {"userlist.lst", "000a21.usr"}) {
      struct stat st{};
      ASSERT_EQ(::stat((users / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 0777, c.file) << name;
    }
  }
  ::umask(mask);
}
