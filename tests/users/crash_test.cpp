// A learner's files survive the program dying in the middle of a save: a child saves
// both files in a loop and is killed at random moments; every time, both files must
// read back whole, each exactly as one of the child's saves wrote it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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

constexpr int OWNER_SLOT = 7;  // the learner whose score file is saved

// Generation g: 99 users whose names carry g around the one who owns the score file
// (replacing that one would delete the file), and a record whose every field says g.
std::string NameOf(int slot, int g) {
  std::string generation = slot == OWNER_SLOT ? "owner" : std::to_string(g);
  return "user" + std::to_string(slot) + "-" + generation + std::string(200, 'x');
}

void Build(CUserList& list, int g) {
  for (int slot = 0; slot < tv::MAX_USERS; ++slot) {
    if (list.GetUserName(slot) == NameOf(slot, g)) continue;
    list.RemoveUser(list.GetUserName(slot));
    list.AddUser(NameOf(slot, g));
  }
  list.SelectUser(NameOf(OWNER_SLOT, g));
  FakeCaptions film = Film();
  list.PrepareScores(&film);
  for (int32_t c = 0; c < SLOTS; c += 1 + g % 5) list.RecordScore(tv::SCORE_MODE_PRON, c, 100);
  for (int32_t i = 0; i < g % 97; ++i) list.RecordScore(tv::SCORE_MODE_ROLE, 0, 50);
}

// Saves generation after generation, telling the parent through `done` after each.
[[noreturn]] void SaveForever(const std::string& folder, int firstGeneration, int done) {
  CUserList list;
  list.SetUserFolder(folder);
  list.SetSaveEachScore(false);  // a generation's thousands of scores, saved once
  list.LoadUserList();  // as the player does at start-up
  for (int g = firstGeneration;; ++g) {
    Build(list, g);
    if (!list.SaveUserList() || !list.SaveScores()) _exit(3);
    char byte = 1;
    if (write(done, &byte, 1) != 1) _exit(4);
  }
}

long long NowMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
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
  if (!list.LoadUserList() || !list.SelectUser(NameOf(OWNER_SLOT, 0))) return -1;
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
  // One save cycle, timed here, sets the range of the kill moments, so that they fall
  // inside saves on a fast machine and a slow one alike.
  long long cycle;
  {
    CUserList list;
    list.SetUserFolder(dir.Path());
    list.SetSaveEachScore(false);
    long long start = NowMicroseconds();
    Build(list, 0);
    ASSERT_TRUE(list.SaveUserList());
    ASSERT_TRUE(list.SaveScores());
    cycle = std::max(NowMicroseconds() - start, 100LL);
  }
  std::mt19937 random(12345);
  int newerSeen = 0, roundsAfterASave = 0;
  for (int round = 0; round < 60; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      SaveForever(dir.Path(), round * 1000 + 1, pipeFds[1]);
    }
    close(pipeFds[1]);
    // Let the child finish 0, 1 or 2 saves, then kill it somewhere in the next one.
    int saves = std::uniform_int_distribution<int>(0, 2)(random);
    for (int i = 0; i < saves; ++i) {
      char byte;
      ASSERT_EQ(read(pipeFds[0], &byte, 1), 1) << "the child failed to save";
    }
    long long delay = std::uniform_int_distribution<long long>(0, cycle * 3 / 2)(random);
    timespec wait{time_t(delay / 1000000), long(delay % 1000000) * 1000};
    nanosleep(&wait, nullptr);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;

    int listGeneration = CheckedGenerationOfList(dir.Path());
    ASSERT_GE(listGeneration, 0) << "user list damaged in round " << round;
    ASSERT_GE(CheckedGenerationOfScores(dir.Path()), 0) << "score file damaged in round " << round;
    if (saves > 0) {
      ++roundsAfterASave;
      if (listGeneration > round * 1000) ++newerSeen;
    }
  }
  // A completed save is never lost to a later killed one.
  EXPECT_EQ(newerSeen, roundsAfterASave);

  // The temporary files of the killed saves go with the next save of each file.
  auto temporaries = [&] {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      if (e.path().filename().string().find(".tmp.") != std::string::npos) ++count;
    return count;
  };
  std::printf("temporary files left by 60 killed saves: %d\n", temporaries());
  CUserList list;
  list.SetUserFolder(dir.Path());
  ASSERT_TRUE(list.LoadUserList());
  ASSERT_TRUE(list.SelectUser(NameOf(OWNER_SLOT, 0)));
  FakeCaptions film = Film();
  ASSERT_TRUE(list.PrepareScores(&film));
  ASSERT_TRUE(list.SaveUserList());
  ASSERT_TRUE(list.SaveScores());
  EXPECT_EQ(temporaries(), 0);
}
