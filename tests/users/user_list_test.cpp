// The user list in memory and its file "userlist.lst".
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "test_support.h"
#include "users/user_list.h"

using tv::CUserList;
using users_test::ReadAll;
using users_test::TempDir;
using users_test::WriteAll;

namespace {

struct Record {
  int32_t slot;
  std::string name;
};

// Builds the bytes of a list file without going through CUserList, so a save can be compared with
// something independent of it. The count is an argument of its own because some load cases
// announce more or fewer records than they hold. The head is 16 bytes of magic and 4 of count; a
// record is 4 of slot, 4 of length and the name, so 9 bytes for a one-letter name.
std::string ListFile(const std::vector<Record>& records, int32_t count,
                     const std::string& magic = "QV_USER_LIST_100") {
  tv::ByteWriter out;
  out.PutBytes(magic);
  out.PutI32(count);
  for (const Record& r : records) {
    out.PutI32(r.slot);
    out.PutU32(uint32_t(r.name.size()));
    out.PutBytes(r.name);
  }
  return out.Take();
}

// Reads the slots by position, with "" for a free one, so comparing two results also shows a user
// who landed in the wrong slot.
std::vector<std::string> Slots(const CUserList& list) {
  std::vector<std::string> names;
  for (int slot = 0; slot < tv::MAX_USERS; ++slot) names.push_back(list.GetUserName(slot));
  return names;
}

}  // namespace

TEST(UserList, SlotsNeverMoveAndTheFileListsThemInOrder) {
  TempDir dir;
  CUserList list;
  list.SetUserFolder(dir.Path());
  ASSERT_TRUE(list.AddUser("A"));
  ASSERT_TRUE(list.AddUser("B"));
  ASSERT_TRUE(list.AddUser("C"));
  // Slots 0, 1 and 2 hold A, B and C. Removing B frees slot 1, and the next AddUser takes that
  // lowest free slot, so D gets 1 while C stays in 2.
  ASSERT_TRUE(list.RemoveUser("B"));
  EXPECT_EQ(list.GetUserName(1), "");
  EXPECT_EQ(list.GetUserCount(), 2);
  ASSERT_TRUE(list.AddUser("D"));
  EXPECT_EQ(list.FindUser("D"), 1);
  EXPECT_EQ(list.FindUser("C"), 2);
  ASSERT_TRUE(list.SaveUserList());
  // The records follow slot order, not the order of adding: D came last but stands second.
  EXPECT_EQ(ReadAll(dir / "userlist.lst"), ListFile({{0, "A"}, {1, "D"}, {2, "C"}}, 3));

  CUserList again;
  again.SetUserFolder(dir.Path());
  ASSERT_TRUE(again.LoadUserList());
  EXPECT_EQ(Slots(again), Slots(list));
  EXPECT_EQ(again.GetUserCount(), 3);
}

TEST(UserList, Operations) {
  CUserList list;
  EXPECT_FALSE(list.HasCurrentUser());
  EXPECT_EQ(list.GetCurrentUserName(), "");
  EXPECT_TRUE(list.AddUser("Mina"));
  EXPECT_FALSE(list.AddUser("Mina")) << "duplicates are refused";
  EXPECT_TRUE(list.AddUser("mina")) << "letter case makes another user";
  EXPECT_FALSE(list.AddUser("")) << "an empty name would be a free slot";
  EXPECT_FALSE(list.AddUser(std::string(255, 'x'))) << "the reader takes 254 bytes at most";
  EXPECT_TRUE(list.AddUser(std::string(254, 'x')));
  EXPECT_TRUE(list.AddUser("   ")) << "spaces only is a name";
  EXPECT_EQ(list.GetUserCount(), 4);
  EXPECT_EQ(list.GetUserName(100), "");
  EXPECT_EQ(list.GetUserName(-1), "");

  EXPECT_FALSE(list.SelectUser("Nobody"));
  EXPECT_FALSE(list.HasCurrentUser());
  EXPECT_TRUE(list.SelectUser("mina"));
  EXPECT_EQ(list.GetCurrentUser(), 1);
  EXPECT_EQ(list.GetCurrentUserName(), "mina");

  // Removing another learner leaves the current one logged in; removing the current
  // one leaves nobody logged in, so the slot's next learner is not logged in by it.
  EXPECT_FALSE(list.RemoveUser("Nobody"));
  EXPECT_TRUE(list.RemoveUser("Mina"));
  EXPECT_EQ(list.GetCurrentUserName(), "mina");
  EXPECT_TRUE(list.RemoveUser("mina"));
  EXPECT_EQ(list.GetCurrentUser(), -1);
  EXPECT_FALSE(list.HasCurrentUser());
  EXPECT_EQ(list.GetCurrentUserName(), "");
  // Slots 0 and 1 are both free by now, while 2 and 3 are still taken, so Next goes into slot 0.
  ASSERT_TRUE(list.AddUser("Next"));
  EXPECT_EQ(list.FindUser("Next"), 0);
  EXPECT_FALSE(list.HasCurrentUser());
  EXPECT_EQ(list.GetCurrentUserName(), "");
}

TEST(UserList, HundredSlotsAtMost) {
  CUserList list;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(list.AddUser("user" + std::to_string(i)));
  EXPECT_FALSE(list.AddUser("one more"));
  EXPECT_EQ(list.GetUserCount(), 100);
  EXPECT_EQ(list.GetUserName(99), "user99");
}

TEST(UserList, FileWithTheNameTwiceFindsTheLowerSlot) {
  TempDir dir;
  // AddUser refuses a second Kim, but a file can hold one. Both records are kept, and the search
  // goes by slot, not by record: slot 7 stands first in the file, yet 3 is found.
  WriteAll(dir / "userlist.lst", ListFile({{7, "Kim"}, {3, "Kim"}}, 2));
  CUserList list;
  list.SetUserFolder(dir.Path());
  ASSERT_TRUE(list.LoadUserList());
  EXPECT_EQ(list.FindUser("Kim"), 3);
  EXPECT_EQ(list.GetUserCount(), 2);
}

namespace {

// Outside input: every malformed file is read as far as it is sound, never further.
struct LoadCase {
  // Becomes the test's name with everything but letters and digits turned into '_', so two cases
  // must still differ after that.
  const char* what;
  std::string bytes;
  // In the cases below it is false just where the full magic is absent. A file that breaks off or
  // goes wrong later still loads, with the records before that point.
  bool loaded;
  std::vector<Record> expected;  // the non-empty slots afterwards
};

class UserListLoad : public ::testing::TestWithParam<LoadCase> {};

}  // namespace

TEST_P(UserListLoad, ReadsWhatIsSound) {
  const LoadCase& c = GetParam();
  TempDir dir;
  WriteAll(dir / "userlist.lst", c.bytes);
  CUserList list;
  list.SetUserFolder(dir.Path());
  EXPECT_EQ(list.LoadUserList(), c.loaded);
  // Compares the whole range of slots, so a record taken by mistake shows up even in a slot the
  // case does not mention.
  std::vector<std::string> expected(100);
  for (const Record& r : c.expected) expected[size_t(r.slot)] = r.name;
  EXPECT_EQ(Slots(list), expected);
  EXPECT_EQ(list.GetUserCount(), int(c.expected.size()));
}

// The slot wraps after 100 records: record 100 is "n100" for slot 0. A reader that went past the
// first 100 would replace "n0" there, and the case would fail.
static std::vector<Record> ManyRecords(int n) {
  std::vector<Record> records;
  for (int i = 0; i < n; ++i) records.push_back({i % 100, "n" + std::to_string(i)});
  return records;
}

static std::vector<Record> Slots0To99Of(const std::vector<Record>& records) {
  return std::vector<Record>(records.begin(), records.begin() + 100);
}

// The cut files count in the sizes ListFile produces: 20 bytes of head and 9 for {0, "A"}. Adding
// 8 + 2 keeps the second record's slot and length but two of the five letters of "Bobby"; adding 5
// keeps its slot and one byte of the length. Both times the cut record is dropped and A stays.
// Where a bad slot or length ends the records, the sound {2, "C"} after it is not taken either.
INSTANTIATE_TEST_SUITE_P(
    Files, UserListLoad,
    ::testing::Values(
        LoadCase{"foreign magic", ListFile({{0, "A"}}, 1, "QV_USER_LIST_101"), false, {}},
        LoadCase{"shorter than the magic", "QV_USER", false, {}},
        LoadCase{"empty file", "", false, {}},
        LoadCase{"magic only", "QV_USER_LIST_100", true, {}},
        LoadCase{"no records", ListFile({}, 0), true, {}},
        // 150 records announced and present: only the first 100 are read; they fill
        // slots 0..99 once each.
        LoadCase{"150 records", ListFile(ManyRecords(150), 150), true,
                 Slots0To99Of(ManyRecords(150))},
        LoadCase{"N far beyond the file", ListFile({{5, "E"}}, 0x7fffffff), true, {{5, "E"}}},
        LoadCase{"negative N", ListFile({{5, "E"}}, -3), true, {}},
        LoadCase{"N below the records", ListFile({{1, "A"}, {2, "B"}}, 1), true, {{1, "A"}}},
        LoadCase{"L above 254 ends the records",
                 ListFile({{0, "A"}, {1, std::string(255, 'L')}, {2, "C"}}, 3), true, {{0, "A"}}},
        LoadCase{"L of 254 is taken", ListFile({{4, std::string(254, 'L')}}, 1), true,
                 {{4, std::string(254, 'L')}}},
        LoadCase{"slot 100 ends the records", ListFile({{0, "A"}, {100, "X"}, {2, "C"}}, 3),
                 true, {{0, "A"}}},
        LoadCase{"negative slot ends the records", ListFile({{-1, "X"}, {2, "C"}}, 2), true, {}},
        LoadCase{"name cut short",
                 ListFile({{0, "A"}, {1, "Bobby"}}, 2).substr(0, 20 + 9 + 8 + 2), true,
                 {{0, "A"}}},
        LoadCase{"record header cut short", ListFile({{0, "A"}, {1, "B"}}, 2).substr(0, 20 + 9 + 5),
                 true, {{0, "A"}}},
        LoadCase{"a slot named twice keeps the later", ListFile({{3, "old"}, {3, "new"}}, 2), true,
                 {{3, "new"}}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(UserList, LoadKeepsOtherSlotsAndAMissingFileChangesNothing) {
  TempDir dir;
  CUserList list;
  list.SetUserFolder(dir.Path());
  ASSERT_TRUE(list.AddUser("Kept"));
  EXPECT_FALSE(list.LoadUserList()) << "no file yet";
  EXPECT_EQ(list.GetUserName(0), "Kept");
  // The file names slot 5 alone, so slot 0 keeps its user: a load fills the slots it has records
  // for and does not clear the list first.
  WriteAll(dir / "userlist.lst", ListFile({{5, "Five"}}, 1));
  ASSERT_TRUE(list.LoadUserList());
  EXPECT_EQ(list.GetUserName(0), "Kept");
  EXPECT_EQ(list.GetUserName(5), "Five");
  EXPECT_EQ(list.GetUserCount(), 2);
}

TEST(UserList, WindowsFormFolderAndFailures) {
  TempDir dir;
  CUserList list;
  EXPECT_FALSE(list.SaveUserList()) << "no folder set";
  EXPECT_FALSE(list.LoadUserList());
  // The folder is given with a backslash, yet the save below must land in dir / "user".
  list.SetUserFolder(dir.Path() + "\\user");
  ASSERT_TRUE(list.AddUser("\xb1\xe8"));  // a CP949 name
  EXPECT_FALSE(list.SaveUserList()) << "the folder does not exist";
  std::filesystem::create_directory(dir / "user");
  ASSERT_TRUE(list.SaveUserList());
  EXPECT_EQ(ReadAll(dir / "user/userlist.lst"), ListFile({{0, "\xb1\xe8"}}, 1));
  // A save leaves no temporary file behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir / "user")) (void)e, ++files;
  EXPECT_EQ(files, 1);
}
