// The page header and footer in the registry store, as the print job saves, blanks and
// restores them, and the codes the print helper expands in them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "export/print_page_setup.h"
#include "platform/registry.h"

#include "temp_dir.h"

namespace tv {
namespace {

// Each fixture test points TALVENOR_REGISTRY_DIR at its own temporary folder, so the keys it makes
// are seen by no other test. A test prepares keys with Put, calls the page setup code, and checks
// either what that code returns or, through Get, what the store holds. The tests start without
// keys and build up state step by step, so the order of the writes inside a test matters. The
// expansion test at the end uses no registry and runs a table of codes against one set of values.
class PageSetupStore : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TALVENOR_REGISTRY_DIR", m_registry.Path().c_str(), 1); }

  // A null name creates the key and stores no value in it. A failed assertion ends only this
  // helper, and the calling test goes on.
  static void Put(RegHive hive, const char* name, const std::string& value) {
    RegKey key;
    ASSERT_EQ(key.Create(hive, PAGE_SETUP_KEY), REG_ERROR_SUCCESS);
    if (name) {
      ASSERT_EQ(key.SetString(name, value), REG_ERROR_SUCCESS);
    }
  }
  // The two markers keep a missing key apart from a query that fails, so a test can tell whether a
  // refused write created the key.
  static std::string Get(RegHive hive, const char* name) {
    RegKey key;
    char buffer[1024] = {};
    if (key.Open(hive, PAGE_SETUP_KEY) != REG_ERROR_SUCCESS) return "<no key>";
    if (key.QueryString(name, buffer, sizeof buffer) != REG_ERROR_SUCCESS) return "<no value>";
    return buffer;
  }

  TempDir m_registry;
};

TEST_F(PageSetupStore, ReadingFallsBackFromUserToMachineToDefaults) {
  PageSetup none = ReadPageSetup();
  EXPECT_EQ(none.header, "&w&bPage &p of &P");
  EXPECT_EQ(none.footer, "&u&b&d");

  Put(RegHive::LocalMachine, "header", "machine header");
  EXPECT_EQ(ReadPageSetup().header, "machine header");
  EXPECT_EQ(ReadPageSetup().footer, "&u&b&d");

  // The user's key wins even without values: each missing value keeps its default.
  Put(RegHive::CurrentUser, nullptr, "");
  // The machine's key still holds "machine header" here, so the default shows that values of the
  // two keys are never mixed.
  EXPECT_EQ(ReadPageSetup().header, "&w&bPage &p of &P");
  // An empty value counts as present: the footer becomes empty and does not return to "&u&b&d".
  Put(RegHive::CurrentUser, "footer", "");
  EXPECT_EQ(ReadPageSetup().footer, "");
  // The query's buffer holds 511 bytes and the terminating zero.
  Put(RegHive::CurrentUser, "header", std::string(511, 'h'));
  EXPECT_EQ(ReadPageSetup().header, std::string(511, 'h'));
  // One byte too many gives the default, not the first 511 characters.
  Put(RegHive::CurrentUser, "header", std::string(512, 'h'));
  EXPECT_EQ(ReadPageSetup().header, "&w&bPage &p of &P");
}

TEST_F(PageSetupStore, WritingNeedsTheUsersKey) {
  std::string failure;
  // Reading would accept the machine's key, but writing must not fall back to it.
  Put(RegHive::LocalMachine, "header", "machine");
  EXPECT_FALSE(WritePageSetup({" ", " "}, &failure));
  EXPECT_EQ(failure, "프린트 실패.");
  EXPECT_EQ(Get(RegHive::CurrentUser, "header"), "<no key>") << "nothing is created";

  Put(RegHive::CurrentUser, nullptr, "");
  failure.clear();
  EXPECT_TRUE(WritePageSetup({" ", "&u"}, &failure));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Get(RegHive::CurrentUser, "header"), " ");
  EXPECT_EQ(Get(RegHive::CurrentUser, "footer"), "&u");
  EXPECT_EQ(Get(RegHive::LocalMachine, "header"), "machine");
}

TEST_F(PageSetupStore, ARefusedWriteNamesTheHeader) {
  Put(RegHive::CurrentUser, "header", "kept");
  // The store takes writes only under its lock file; a folder in its place refuses them
  // while reading still works.
  const std::string lock = RegHiveFile(RegHive::CurrentUser) + ".lock";
  // The lock file has to go first, since a folder cannot be created over an existing file.
  std::filesystem::remove(lock);
  std::filesystem::create_directory(lock);
  std::string failure;
  EXPECT_FALSE(WritePageSetup({" ", " "}, &failure));
  EXPECT_EQ(failure, "RegSetValueEx() failed for header.");
  EXPECT_EQ(Get(RegHive::CurrentUser, "header"), "kept");
}

TEST_F(PageSetupStore, PrintTargetFromThePlayersKey) {
  EXPECT_EQ(ReadPrintTarget().pdfFile, "");
  EXPECT_EQ(ReadPrintTarget().printerName, "");
  RegKey key;
  ASSERT_EQ(key.Create(RegHive::CurrentUser, PRINT_SETTINGS_KEY), REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("PDF File", "/tmp/out.pdf"), REG_ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Printer Name", "office"), REG_ERROR_SUCCESS);
  EXPECT_EQ(ReadPrintTarget().pdfFile, "/tmp/out.pdf");
  EXPECT_EQ(ReadPrintTarget().printerName, "office");
}

TEST(PageCodes, Expansion) {
  PageCodeValues v;
  v.windowTitle = "cap.htm";
  v.address = "file:///opt/t/cap.htm";
  v.shortDate = "18/12/26";
  v.longDate = "18 December 2026";
  v.time = "8:05 PM";
  v.time24 = "20:05:09";
  v.page = 2;
  v.pages = 7;
  // The first &b ends the left part and the second ends the centre; with a single &b the rest goes
  // right, not to the centre. In "a&bb&bc&bd" the third &b adds nothing, so c and d both land on
  // the right as "cd".
  struct Case {
    const char* code;
    PageBand band;
  } cases[] = {
      {"&w&bPage &p of &P", {"cap.htm", "", "Page 2 of 7"}},
      {"&u&b&d", {"file:///opt/t/cap.htm", "", "18/12/26"}},
      {"&D &t &T", {"18 December 2026 8:05 PM 20:05:09", "", ""}},
      {"left&bmiddle&bright", {"left", "middle", "right"}},
      {"&b&b&p", {"", "", "2"}},
      {"a&bb&bc&bd", {"a", "b", "cd"}},
      {"&&b && &&&p", {"&b & &2", "", ""}},
      {"&x & at end&", {"&x & at end&", "", ""}},
      {" ", {" ", "", ""}},
      {"", {"", "", ""}},
  };
  // A doubled & gives one & and is taken before what follows: "&&&p" is & and then page 2. Unknown
  // codes and a lone & at the end stay as written.
  for (const Case& c : cases) {
    const PageBand b = ExpandPageCodes(c.code, v);
    EXPECT_EQ(b.left, c.band.left) << c.code;
    EXPECT_EQ(b.centre, c.band.centre) << c.code;
    EXPECT_EQ(b.right, c.band.right) << c.code;
  }
}

}  // namespace
}  // namespace tv
