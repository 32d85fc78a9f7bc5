// A learner's files survive the program dying in the middle of a save: a child saves
// both files in a loop and is killed at random moments; every time, both files must
// read back whole, each exactly as one of the child's saves wrote it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>

#include "test_support.h"
#include "users/user_list.h"

using tv::CUserList;
using users_test::FakeCaptions;
using users_test::TempDir;

namespace {

constexpr int32_t SLOTS = 3000;  // a 9 KB score file

FakeCaptions Film() {
  FakeCaptions film;
  film.movieId = 0x7a7a0000;
  film.slotCount = SLOTS;
  return film;
}

// Generation g: 100 users whose names carry g, and a record whose every field says g.
std::string NameOf(int slot, int g) {
  return "user" + std::to_string(slot) + "-" + std::to_string(g) + std::string(200, 'x');
}

void Build(CUserList& list, int g) {
  for (int slot = 0; slot < tv::MAX_USERS; ++slot) {
    list.RemoveUser(list.GetUserName(slot));
    list.AddUser(NameOf(slot, g));
  }
  list.SelectUser(NameOf(7, g));
  FakeCaptions film = Film();
  list.PrepareScores(&film);
  for (int32_t c = 0; c < SLOTS; c += 1 + g % 5) list.RecordScore(tv::SCORE_MODE_PRON, c, 100);
  for (int32_t i = 0; i < g % 97; ++i) list.RecordScore(tv::SCORE_MODE_ROLE, 0, 50);
}

[[noreturn]] void SaveForever(const std::string& folder, int firstGeneration) {
  CUserList list;
  list.SetUserFolder(folder);
  for (int g = firstGeneration;; ++g) {
    Build(list, g);
    if (!list.SaveUserList() || !list.SaveScores()) _exit(3);
  }
}

// The generation both files agree with, or -1 when a file is damaged.
int CheckedGenerationOfList(const std::string& folder) {
  CUserList list;
  list.SetUserFolder(folder);
  if (!list.LoadUserList() || list.GetUserCount() != 100) return -1;
  std::string first = list.GetUserName(0);
  int g = std::stoi(first.substr(first.find('-') + 1));
  for (int slot = 0; slot < tv::MAX_USERS; ++slot)
    if (list.GetUserName(slot) != NameOf(slot, g)) return -1;
  return g;
}

int CheckedGenerationOfScores(const std::string& folder) {
  CUserList list;
  list.SetUserFolder(folder);
  list.AddUser("a");
  // User slot 7 owns the score file.
  for (int i = 1; i <= 7; ++i) list.AddUser("u" + std::to_string(i));
  list.SelectUser("u7");
  FakeCaptions film = Film();
  list.PrepareScores(&film);
  if (!list.LoadScores()) return -1;
  const tv::ScoreRecord& r = list.GetScoreRecord();
  int32_t pronCount = r.PronCount;
  for (int g = 0; g < 5; ++g) {
    // The step between marked slots tells g mod 5; the role count tells g mod 97.
    int32_t step = 1 + g;
    if (pronCount != (SLOTS + step - 1) / step) continue;
    for (int32_t c = 0; c < SLOTS; ++c)
      if (r.PronDone[size_t(c)] != (c % step == 0 ? 1 : 0)) return -1;
    if (r.PronAverage != 100 || r.RoleAverage != (r.RoleCount ? 50 : 0)) return -1;
    return r.RoleCount;  // g mod 97
  }
  return -1;
}

}  // namespace

TEST(CrashSafety, KilledWhileSavingLeavesWholeFiles) {
  TempDir dir;
  {
    CUserList list;
    list.SetUserFolder(dir.Path());
    Build(list, 0);
    ASSERT_TRUE(list.SaveUserList());
    ASSERT_TRUE(list.SaveScores());
  }
  std::mt19937 random(12345);
  int generationsSeen = 0;
  for (int round = 0; round < 60; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) SaveForever(dir.Path(), round * 1000 + 1);
    timespec wait{0, long(std::uniform_int_distribution<int>(200, 15000)(random)) * 1000};
    nanosleep(&wait, nullptr);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;

    int listGeneration = CheckedGenerationOfList(dir.Path());
    ASSERT_GE(listGeneration, 0) << "user list damaged in round " << round;
    ASSERT_GE(CheckedGenerationOfScores(dir.Path()), 0) << "score file damaged in round " << round;
    if (listGeneration != 0) ++generationsSeen;
  }
  // The kills must have hit a child that was saving, not only one still starting.
  EXPECT_GT(generationsSeen, 10);
}
