/*
 * Checks the reader that turns the text of a button.ini into rectangles, and the fixed table of
 * skin screens that says how many rectangles each screen has. The reader is given the wanted count
 * and takes four whole numbers per rectangle, from a string or from a file; either it fills the
 * list with exactly that many or it fails. The table tests pin order, counts and control ids.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "skin/button_ini.h"
#include "skin/screen_table.h"
#include "temp_dir.h"

namespace {

using tv::SkinRect;

// Gives -7, -4, -1, 2 and so on, so negative numbers are covered and each value tells its place.
// The separator goes between numbers only, never at the end.
std::string Numbers(int count, const char* separator) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += separator;
    s += std::to_string(i * 3 - 7);
  }
  return s;
}

TEST(ButtonIni, SeparatorsDoNotMatter) {
  std::vector<SkinRect> oneLine, perLine, mixed;
  ASSERT_TRUE(tv::ParseButtonIni(Numbers(88, " "), 22, oneLine));
  ASSERT_TRUE(tv::ParseButtonIni(Numbers(88, "\r\n") + "\r\n", 22, perLine));
  ASSERT_TRUE(tv::ParseButtonIni("  \t" + Numbers(88, " \t\n\n "), 22, mixed));
  ASSERT_EQ(oneLine.size(), 22u);
  EXPECT_EQ(oneLine, perLine);
  EXPECT_EQ(oneLine, mixed);
  EXPECT_EQ(oneLine[0], (SkinRect{-7, -4, -1, 2}));
  // Rectangle 21 takes numbers 84 to 87, and 84 * 3 - 7 = 245.
  EXPECT_EQ(oneLine[21], (SkinRect{245, 248, 251, 254}));
}

// Reading stops once count * 4 numbers are found, so what follows them does not matter, while
// anything unreadable before that fails the whole text. The limits are those of a signed 32-bit
// number.
TEST(ButtonIni, BadTextFails) {
  struct Case {
    const char* name;
    std::string text;
    size_t count;
    bool ok;
  } cases[] = {
      {"87 of 88", Numbers(87, " "), 22, false},
      {"empty", "", 1, false},
      {"only blanks", " \n\t ", 1, false},
      {"nothing wanted", "", 0, true},
      {"word in the middle", "1 2 x 4", 1, false},
      {"comment line", "; screen\n1 2 3 4", 1, false},
      {"sign alone", "1 2 3 -", 1, false},
      {"decimal point", "1 2 3 4.5", 1, true},  // the fourth number is 4; the rest is not read
      {"decimal point mid-rect", "1.5 2 3 4", 1, false},
      {"too large", "1 2 3 2147483648", 1, false},
      {"largest", "1 2 3 2147483647", 1, true},
      {"smallest", "-2147483648 2 3 4", 1, true},
      {"too small", "-2147483649 2 3 4", 1, false},
      {"very long number", "1 2 3 " + std::string(5000, '9'), 1, false},
      {"trailing junk after", "1 2 3 4 junk", 1, true},
      {"plus sign", "+1 +2 +3 +4", 1, true},
  };
  for (const Case& c : cases) {
    std::vector<SkinRect> rects;
    EXPECT_EQ(tv::ParseButtonIni(c.text, c.count, rects), c.ok) << c.name;
    // A failed read leaves no partial list, even when some numbers were good.
    EXPECT_EQ(rects.size(), c.ok ? c.count : 0u) << c.name;
  }
}

TEST(ButtonIni, AbsurdRectanglesAreKeptAsGiven) {
  std::vector<SkinRect> rects;
  ASSERT_TRUE(tv::ParseButtonIni("2147483647 -2147483648 -2147483648 2147483647", 1, rects));
  // Right minus left is -2147483648 - 2147483647, which does not fit in 32 bits, so the sizes have
  // to be computed in 64.
  EXPECT_EQ(rects[0].Width(), -4294967295LL);
  EXPECT_EQ(rects[0].Height(), 4294967295LL);
}

TEST(ButtonIni, FileRoundTrip) {
  TempDir dir;
  // The last rectangle has its bottom above its top, so the round trip also shows that edges are
  // not reordered.
  const std::vector<SkinRect> rects = {{0, 0, 1024, 768}, {20, 76, 660, 556}, {-5, 3, 9, 1}};
  {
    std::ofstream(dir / "button.ini", std::ios::binary) << tv::FormatButtonIni(rects);
  }
  std::vector<SkinRect> back;
  ASSERT_TRUE(tv::ReadButtonIni(dir / "button.ini", 3, back));
  EXPECT_EQ(back, rects);
  // The file holds 12 numbers and four rectangles need 16.
  EXPECT_FALSE(tv::ReadButtonIni(dir / "button.ini", 4, back));
  EXPECT_FALSE(tv::ReadButtonIni(dir / "missing.ini", 1, back));
}

TEST(ScreenTable, ScreensInLoadOrderWithTheirCounts) {
  struct Case {
    int code;
    const char* folder;
    size_t windows;
    // The rows follow the load order, not the codes: 70 and 80 come before 30.
    size_t controls;
  } expected[] = {
      {10, "main", 0, 15}, {20, "movie", 1, 20}, {70, "moviefs", 1, 1}, {80, "moviefs2", 1, 17},
      {30, "role", 2, 22}, {40, "pron", 3, 27}, {50, "dict", 6, 20},    {60, "score", 0, 16},
  };
  const auto table = tv::SkinScreenTable();
  ASSERT_EQ(table.size(), 8u);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].code, expected[i].code);
    EXPECT_EQ(table[i].folder, expected[i].folder);
    EXPECT_EQ(table[i].placedWindows.size(), expected[i].windows) << table[i].folder;
    EXPECT_EQ(table[i].controls.size(), expected[i].controls) << table[i].folder;
  }
  // One more than the screen's 1 window and 20 controls.
  EXPECT_EQ(tv::FindSkinScreen(20)->RectCount(), 22u);
  EXPECT_EQ(tv::FindSkinScreen(0), nullptr);
  EXPECT_EQ(tv::FindSkinScreen(90), nullptr);
}

// Elsewhere a control's id and boundId are equal; on screen 40 controls 21 and 22 each carry the
// other's id as boundId.
TEST(ScreenTable, OnlyTheAutomaticModePairIsSwapped) {
  for (const tv::SkinScreenEntry& s : tv::SkinScreenTable()) {
    for (size_t i = 0; i < s.controls.size(); ++i) {
      const tv::SkinControlEntry& c = s.controls[i];
      if (s.code == 40 && i == 21) {
        EXPECT_EQ(c.id, 1097);
        EXPECT_EQ(c.boundId, 1069);
      } else if (s.code == 40 && i == 22) {
        EXPECT_EQ(c.id, 1069);
        EXPECT_EQ(c.boundId, 1097);
      } else {
        EXPECT_EQ(c.id, c.boundId) << s.folder << " " << c.id;
      }
    }
  }
  // Kinds that the screens rely on.
  const tv::SkinScreenEntry* role = tv::FindSkinScreen(30);
  EXPECT_EQ(role->controls[9].id, 1086);
  EXPECT_EQ(role->controls[9].kind, tv::SkinKind::Static);
  EXPECT_EQ(role->placedWindows[1], 1008);
}

}  // namespace
