// The caption page as bytes: the fixed parts, the escaped texts, the rows and their
// numbers, the file name rule and the replacing write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/encoding.h"
#include "captions/caption_data.h"
#include "captions/caption_file.h"
#include "export/html_page.h"

#include "temp_dir.h"

namespace tv {
namespace {

std::string Cp949(const char* utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp949(utf8, &out)) << utf8;
  return out;
}

// "굴림" as the page carries it, then the Korean font of a Linux desktop.
const std::string FONTS = "\xB1\xBC\xB8\xB2, Gulim, Liberation Sans, NanumGothic";

// The code page is declared, so a browser in any locale reads the Korean text.
const std::string HEAD =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\"></head>"
    "<body style=\"font-family: " + FONTS + "; font-size: 9pt\">\r\n";
const std::string TABLE_START =
    "<table style=\"font-family: " + FONTS +
    "; font-size: 9pt; border-top-width:1px; border-top-color:gray; border-top-style:dotted;\" "
    "border=\"0\" width=\"100%\">\r\n<tr><td width=\"150\" valign=\"top\">\r\n<p><b><font color=\"gray\">";
const std::string TAIL = "</body></html>";

std::string Row(int number, const std::string& role, const std::string& cells) {
  return TABLE_START + std::to_string(number) + ")</font> " + role + "</b></p></td><td><p>\r\n" + cells +
         "</p></td></tr></table>";
}

// A film of three captions: markup characters in the title, a role name and an
// English text; the second caption has no character.
CCaptionData Film() {
  CaptionFileContent c;
  c.Title = "Tom & <Jerry>";
  c.Captions.push_back({-1, 1.0, 2.0, {"Hi <there> & you", Cp949("안녕 & 잘 가")}});
  c.Captions.push_back({-1, 3.0, 4.0, {"Two", Cp949("둘")}});
  c.Captions.push_back({-1, 5.0, 6.0, {"Three >", Cp949("셋")}});
  c.RoleBase.push_back({7, "Ann"});
  c.RoleBase.push_back({8, "B&B"});
  c.RolePlays.push_back({0, "", {0}});
  c.RolePlays.push_back({1, "", {2}});
  const std::string bytes = BuildCaptionFile(c);
  MemoryByteSource source(bytes);
  CCaptionData data;
  data.LoadFromSource(source);
  return data;
}

TEST(CaptionPage, WholeFilmInBothLanguagesByteForByte) {
  const CCaptionData film = Film();
  ASSERT_EQ(film.GetCaptionCount(), 3);
  const std::string expected =
      HEAD + "<p>Movie Title : <b><u>Tom &amp; &lt;Jerry&gt;</u></b></p>\r\n" +
      Row(1, "Ann", "Hi &lt;there&gt; &amp; you\r\n<br>" + Cp949("안녕 &amp; 잘 가") + "\r\n") +
      Row(2, "", "Two\r\n<br>" + Cp949("둘") + "\r\n") +
      Row(3, "B&amp;B", "Three &gt;\r\n<br>" + Cp949("셋") + "\r\n") + TAIL;
  EXPECT_EQ(BuildCaptionPage(film, {1, 3, true, true}), expected);
}

TEST(CaptionPage, LanguagesAndRanges) {
  const CCaptionData film = Film();
  const std::string title = "<p>Movie Title : <b><u>Tom &amp; &lt;Jerry&gt;</u></b></p>\r\n";
  struct Case {
    CaptionPageChoice choice;
    std::string rows;
  } cases[] = {
      // Only Korean: no line break element before it.
      {{2, 2, false, true}, Row(2, "", Cp949("둘") + "\r\n")},
      {{2, 2, true, false}, Row(2, "", "Two\r\n")},
      // One caption, numbered with its own number.
      {{3, 3, true, true}, Row(3, "B&amp;B", "Three &gt;\r\n<br>" + Cp949("셋") + "\r\n")},
      // A range past the film's end stops at its last caption.
      {{2, 99, false, true}, Row(2, "", Cp949("둘") + "\r\n") + Row(3, "B&amp;B", Cp949("셋") + "\r\n")},
      // Nothing chosen in range: the page has only its title.
      {{4, 9, true, true}, ""},
      {{3, 2, true, true}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildCaptionPage(film, c.choice), HEAD + title + c.rows + TAIL)
        << c.choice.from << ".." << c.choice.to << " en " << c.choice.english << " ko " << c.choice.korean;
  }
}

TEST(CaptionPage, FilmWithoutCaptionsOrTitle) {
  CCaptionData empty;
  EXPECT_EQ(BuildCaptionPage(empty, {1, 0, true, true}), HEAD + "<p>Movie Title : <b><u></u></b></p>\r\n" + TAIL);
}

TEST(CaptionPage, EscapingTouchesOnlyTheThreeCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a&b", "a&amp;b"},
      {"<<>>", "&lt;&lt;&gt;&gt;"},
      {"&amp;", "&amp;amp;"},
      {"\"quoted\" 'single' %d %s \\", "\"quoted\" 'single' %d %s \\"},
      // Two-byte characters whose second byte is a letter stay whole.
      {Cp949("똠<각>"), Cp949("똠&lt;각&gt;")},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapePageText(c.in), c.out) << c.in;
}

TEST(CaptionPage, FileNameGetsTheExtensionOnlyWhenItHasNone) {
  struct Case {
    const char* chosen;
    const char* written;
  } cases[] = {
      {"/home/a/notes", "/home/a/notes.htm"},
      {"/home/a/notes.txt", "/home/a/notes.txt"},
      {"/home/a/notes.htm", "/home/a/notes.htm"},
      {"/home/a.b/notes", "/home/a.b/notes.htm"},  // a dot in a folder is no extension
      {"/home/a/notes.", "/home/a/notes..htm"},
      {"/home/a/my \"odd\" 'notes'", "/home/a/my \"odd\" 'notes'.htm"},
      {"/home/a/-notes", "/home/a/-notes.htm"},
      {"/home/a/자막 모음", "/home/a/자막 모음.htm"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageFileName(c.chosen), c.written) << c.chosen;
}

TEST(CaptionPage, WritingReplacesTheFileWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir / "자막 \"page\".htm";
  {
    std::ofstream(path, std::ios::binary) << "an older and longer page than the new one";
  }
  ASSERT_TRUE(WriteCaptionPage(path, "new"));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");

  std::string error;
  EXPECT_FALSE(WriteCaptionPage(dir / "missing/page.htm", "x", &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::create_directory(dir / "folder.htm");
  EXPECT_FALSE(WriteCaptionPage(dir / "folder.htm", "x", &error));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.htm"));
  // No temporary file is left behind.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace tv
