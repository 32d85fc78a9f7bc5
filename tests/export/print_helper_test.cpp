// The real print path: talvenor-print-html rendering pages into a PDF (read back with
// pdftotext), printing through a CUPS daemon of the test's own, and failing clearly
// without a printer; the player's print job driving it; the saved page as a browser
// (headless Chromium) shows it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDate>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/dialog_result.h"
#include "export/html_page.h"
#include "export/print_command.h"
#include "export/print_job.h"
#include "export/print_option_dlg.h"
#include "export/print_page_setup.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/registry.h"

#include "print_test_util.h"
#include "qt_wait.h"
#include "temp_dir.h"

namespace tv {
namespace {

// Drives the print helper as a separate process and checks what comes out of it. A test writes a
// caption page into its own folder, stores print settings in a private registry folder and runs
// the helper, or lets the player's print command run it. It then judges the exit code and the PDF,
// whose text is turned into sets of lines without blanks. Settings reach the child process through
// environment variables and that registry folder, so both must be in place before the helper
// starts. One test also starts a CUPS daemon, and another prints the saved page with Chromium
// instead of the helper.
bool HaveProgram(const char* path) { return ::access(path, X_OK) == 0; }

// Without blanks and control characters: pdftotext reads the space glyph of some fonts
// in Qt's PDFs as U+0001.
std::string Squeeze(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') out += c;
  return out;
}

// The text of a PDF, one entry per page, each a set of its lines without blanks (the
// PDF's glyph positions decide where pdftotext puts spaces).
std::vector<std::set<std::string>> PdfPages(const std::string& pdf, const std::string& scratch) {
  std::vector<std::set<std::string>> pages;
  const std::string txt = scratch + "/pdf.txt";
  // A failed conversion gives no pages, so the callers' checks on the number of pages report it.
  if (RunProgram({"pdftotext", "-enc", "UTF-8", pdf, txt}, 30000) != 0) return pages;
  const std::string text = tv_test::ReadAll(txt);
  std::set<std::string> page;
  std::string line;
  for (char c : text) {
    // pdftotext ends a page with a form feed, which closes the current line as well as the page.
    // For "a b\nc\f" the result is one page holding "ab" and "c".
    if (c == '\n' || c == '\f') {
      if (!Squeeze(line).empty()) page.insert(Squeeze(line));
      line.clear();
      if (c == '\f') {
        // A page is stored at its form feed, even when it has no text, so the index into the
        // result stays the page number less one.
        pages.push_back(page);
        page.clear();
      }
    } else {
      line += c;
    }
  }
  return pages;
}

// Finds the needle inside a line, after squeezing it like the lines themselves. A number at its
// end also matches longer numbers: "대사 1" is found in "대사 10". Tests that need the exact line
// count it in the set instead.
bool Contains(const std::set<std::string>& lines, const std::string& needle) {
  for (const std::string& l : lines)
    if (l.find(Squeeze(needle)) != std::string::npos) return true;
  return false;
}

// Gives a test its own registry folder and working folder and points CUPS at a socket path in that
// folder. The environment is overwritten in each SetUp, so a daemon address set by an earlier test
// does not carry over.
class PrintHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    tv_test::PrintTestApp();
    setenv("TALVENOR_REGISTRY_DIR", m_registry.Path().c_str(), 1);
    setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    // No CUPS unless a test starts its own.
    setenv("CUPS_SERVER", (m_dir / "no-cups.sock").c_str(), 1);
    const char* helper = std::getenv("TALVENOR_PRINT_HELPER");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with an empty
    // helper path.
    ASSERT_TRUE(helper && HaveProgram(helper)) << "TALVENOR_PRINT_HELPER names the built helper";
    m_helper = helper;
    // Message boxes are recorded and answered with Ok at once, since nobody is there to close
    // them.
    SetMessageBoxHandler([this](const MsgBoxRequest& box) {
      m_boxes.push_back(box.text);
      return MsgAnswer::Ok;
    });
  }
  // The handler holds a pointer to this fixture, so it has to go before the fixture is destroyed.
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  static void SetValue(const char* keyPath, const char* name, const std::string& value) {
    RegKey key;
    ASSERT_EQ(key.Create(RegHive::CurrentUser, keyPath), REG_ERROR_SUCCESS);
    ASSERT_EQ(key.SetString(name, value), REG_ERROR_SUCCESS);
  }
  std::string WritePage(const std::string& name, const CCaptionData& film, CaptionPageChoice choice) {
    const std::string path = m_dir / name;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(WriteCaptionPage(path, BuildCaptionPage(film, choice)));
    return path;
  }
  // The "--" marks the end of the options by the usual convention, so what follows is meant as the
  // page. The result is the helper's exit code, compared with the PRINT_HELPER_ values.
  int RunHelper(const std::string& page) { return RunProgram({m_helper, "--", page}, 60000); }

  TempDir m_registry, m_dir;
  std::string m_helper;
  std::vector<QString> m_boxes;
};

TEST_F(PrintHelper, PdfPagesCarryTheExpandedHeaderAndFooterAndEveryCaption) {
  if (!HaveProgram("/usr/bin/pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  // Of 90 captions the page takes 3 to 84, which leaves some out at both ends: 1 and 2, and 85 to
  // 90.
  const CCaptionData film = tv_test::MakeFilm(90);
  // A name no shell would take as it is.
  const std::string page = WritePage("-자막 \"쪽\" $(x).htm", film, {3, 84, true, true});
  const std::string pdf = m_dir / "out.pdf";
  SetValue(PRINT_SETTINGS_KEY, "PDF File", pdf);
  SetValue(PAGE_SETUP_KEY, "header", "&w&bPage &p of &P");
  // The registry string is stored in code page 949, so the Korean word must be converted from this
  // source's UTF-8 first. The doubled ampersand should print as a single one.
  SetValue(PAGE_SETUP_KEY, "footer", tv_test::Cp949("&u&b인쇄 &d && &p"));
  ASSERT_EQ(RunHelper(page), PRINT_HELPER_OK);

  const auto pages = PdfPages(pdf, m_dir.Path());
  // At least two pages are needed for the page numbers to mean something: with one page, a header
  // stuck at "Page 1 of 1" would pass.
  ASSERT_GE(pages.size(), 2u) << "82 captions fill more than a page";
  const int count = int(pages.size());
  // The expected address is built with QUrl from the same path, so the Korean letters, quotes and
  // blanks of the name take the form that QUrl gives them.
  const std::string address =
      QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString();
  const std::string date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
  std::set<std::string> all;
  for (int p = 1; p <= count; ++p) {
    const auto& lines = pages[size_t(p - 1)];
    EXPECT_TRUE(Contains(lines, "-자막 \"쪽\" $(x).htm")) << "page " << p << ": the window title";
    EXPECT_TRUE(Contains(lines, "Page " + std::to_string(p) + " of " + std::to_string(count))) << "page " << p;
    EXPECT_TRUE(Contains(lines, address)) << "page " << p << ": " << address;
    EXPECT_TRUE(Contains(lines, "인쇄 " + date + " & " + std::to_string(p))) << "page " << p;
    // The pages are merged because the test does not fix where the page breaks fall. As a set, the
    // result counts a line as 0 or 1, however often it was printed.
    all.insert(lines.begin(), lines.end());
  }
  EXPECT_TRUE(Contains(pages[0], "Movie Title : Tom & <Jerry>"));
  for (int k = 1; k <= 90; ++k) {
    const bool inRange = k >= 3 && k <= 84;
    // Whole lines are compared here, since a search would find "3)Ann" in "13)Ann" as well. Odd
    // captions are spoken by Ann and even ones by B&B, so caption 4 must give the line "4)B&B".
    EXPECT_EQ(all.count(Squeeze(std::to_string(k) + ") " + (k % 2 ? "Ann" : "B&B"))), inRange ? 1u : 0u) << k;
    EXPECT_EQ(all.count(Squeeze("Line " + std::to_string(k) + " <b> & c")), inRange ? 1u : 0u) << k;
    EXPECT_EQ(all.count(Squeeze("대사 " + std::to_string(k))), inRange ? 1u : 0u) << k;
  }
}

TEST_F(PrintHelper, FailsClearlyWithoutAPrinterOrAPage) {
  const std::string page = WritePage("cap.htm", tv_test::MakeFilm(2), {1, 2, true, true});
  // CUPS_SERVER names a socket nobody listens on: no CUPS at all.
  EXPECT_EQ(RunHelper(page), PRINT_HELPER_NO_PRINTER);
  // A printer name that cannot be found gives the same exit code as having no name set and no
  // CUPS.
  SetValue(PRINT_SETTINGS_KEY, "Printer Name", "nosuch");
  EXPECT_EQ(RunHelper(page), PRINT_HELPER_NO_PRINTER);
  EXPECT_EQ(RunHelper(m_dir / "missing.htm"), PRINT_HELPER_NO_PAGE);
  // No page at all and two pages are both usage errors; the helper takes exactly one.
  EXPECT_EQ(RunProgram({m_helper}, 30000), PRINT_HELPER_USAGE);
  EXPECT_EQ(RunProgram({m_helper, page, page}, 30000), PRINT_HELPER_USAGE);
  // A PDF file in a folder that cannot take it.
  SetValue(PRINT_SETTINGS_KEY, "PDF File", "/proc/self/fdinfo/out.pdf");
  // "Printer Name" still says "nosuch" at this point. Getting PRINT_HELPER_FAILED and not
  // PRINT_HELPER_NO_PRINTER shows that the PDF file setting goes before the printer. The kernel
  // lets nobody create files in that /proc folder, not even root.
  EXPECT_EQ(RunHelper(page), PRINT_HELPER_FAILED);
}

// The player's print command with the real helper: the page printed into a PDF while
// the header and footer are blanked, so the printout has neither; afterwards they are
// back.
TEST_F(PrintHelper, PrintCommandThroughTheHelper) {
  if (!HaveProgram("/usr/bin/pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TempDir skin, install;
  tv_test::WritePrintPicture(skin.Path());
  const std::string pdf = m_dir / "job.pdf";
  SetValue(PRINT_SETTINGS_KEY, "PDF File", pdf);
  SetValue(PAGE_SETUP_KEY, "header", "&w&bPage &p of &P");
  SetValue(PAGE_SETUP_KEY, "footer", "&u&b&d");
  const CCaptionData film = tv_test::MakeFilm(5);
  // The timer must be queued before RunPrintCommand, which opens the options as a modal dialog. It
  // fires inside the dialog's own event loop and plays the learner there.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<CPrintOptionDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    // The dialog opens with both languages chosen, so this click turns English off and leaves
    // Korean.
    QTest::mouseClick(d->EnglishBox(), Qt::LeftButton, {}, d->EnglishBox()->rect().center());
    QTest::mouseClick(d, Qt::LeftButton, {}, CPrintOptionDlg::PrintHitRects()[CPrintOptionDlg::HIT_PRINT].Center());
  });
  RunPrintCommand(nullptr, film, skin.Path(), install.Path());
  // The job outlives the print command, so the PDF and the restored settings can be looked at once
  // the job is no longer busy.
  ASSERT_TRUE(tv_test::WaitFor([] { return !CPrintJob::IsBusy(); }, 60000));
  // Lets events still queued at the end of the job run, so that a late message box would be
  // recorded before the list is checked.
  tv_test::Spin(50);
  EXPECT_TRUE(m_boxes.empty());

  const auto pages = PdfPages(pdf, m_dir.Path());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Contains(pages[0], "대사 5"));
  EXPECT_FALSE(Contains(pages[0], "Line 5")) << "English was not chosen";
  EXPECT_FALSE(Contains(pages[0], "Page 1 of 1")) << "the header was blank while printing";
  EXPECT_FALSE(Contains(pages[0], "cap.htm"));
  RegKey key;
  char buffer[600] = {};
  // The header was blanked in the stored settings themselves, so it is read back from the registry
  // to see that the learner's text has returned.
  ASSERT_EQ(key.Open(RegHive::CurrentUser, PAGE_SETUP_KEY), REG_ERROR_SUCCESS);
  ASSERT_EQ(key.QueryString("header", buffer, sizeof buffer), REG_ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "&w&bPage &p of &P");
}

// A CUPS daemon of the test's own: private configuration and spool, a Unix socket, one
// printer whose device is a file (its driver passes the PDF through).
class PrivateCups {
 public:
  explicit PrivateCups(const std::string& root) : m_root(root) {}
  ~PrivateCups() {
    // The pid is -1 before Start and after a failed fork, and kill with -1 would signal every
    // process this user may signal. Waiting for the daemon's end also keeps it from writing into
    // the folder while that is being removed.
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
  }
  std::string Socket() const { return m_root + "/cups.sock"; }
  std::string Output() const { return m_root + "/out/job.prn"; }

  // Builds the folders and configuration, starts the daemon, waits for its socket and then adds
  // the printer. The order matters: lpadmin needs a daemon that already answers. False means that
  // the socket never appeared or lpadmin failed.
  bool Start() {
    // The filters run as CUPS's own user, who must reach the spool under the test's folder.
    ::chmod(std::filesystem::path(m_root).parent_path().c_str(), 0755);
    std::filesystem::create_directories(m_root);
    ::chmod(m_root.c_str(), 0755);
    for (const char* d : {"spool", "cache", "state", "log", "out", "ppd"})
      std::filesystem::create_directories(m_root + "/" + d);
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement, before the daemon is started. The open policy lets lpadmin add a printer without
    // a password.
    std::ofstream(m_root + "/cupsd.conf") << "Listen " << Socket() << "\n"
        << "LogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    // FileDevice is needed because cupsd otherwise refuses a printer whose device is a file. The
    // remaining paths keep spool, cache, state and logs inside the test's folder.
    std::ofstream(m_root + "/cups-files.conf")
        << "FileDevice Yes\nServerRoot " << m_root << "\nRequestRoot " << m_root << "/spool\n"
        << "CacheDir " << m_root << "/cache\nStateDir " << m_root << "/state\nTempDir " << m_root << "/spool\n"
        << "ErrorLog " << m_root << "/log/error_log\nAccessLog " << m_root << "/log/access_log\n"
        << "PageLog " << m_root << "/log/page_log\nSandboxing Relaxed\n";
    std::ofstream(m_root + "/file.ppd") << PPD;
    const pid_t pid = ::fork();
    // The daemon stays in the foreground with -f, so the pid from fork is the daemon's own and can
    // be stopped and waited for. If exec fails, _exit leaves the child without running the exit
    // handlers it shares with the test process.
    if (pid == 0) {
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (m_root + "/cupsd.conf").c_str(), "-s",
              (m_root + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Stored before the wait, so the destructor stops the daemon even when Start returns false.
    m_pid = pid;
    if (!tv_test::WaitFor([this] { return std::filesystem::exists(Socket()); }, 10000)) return false;
    setenv("CUPS_SERVER", Socket().c_str(), 1);
    // The -E has to follow -p: there it enables the printer and lets it accept jobs, while in
    // front it would ask for encryption. The second call makes this printer the default.
    return RunProgram({"lpadmin", "-p", "talvenor-test", "-E", "-v", "file://" + Output(), "-P",
                       m_root + "/file.ppd"}, 30000) == 0 &&
           RunProgram({"lpadmin", "-d", "talvenor-test"}, 30000) == 0;
  }

 private:
  // Describes a printer with A4 as its single paper size, 595 by 842 points. The dash in
  // cupsFilter2 means that no filter program runs, so the PDF arrives at the device as a PDF.
  static constexpr const char* PPD = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TVFILE.PPD"
*Manufacturer: "Talvenor"
*Product: "(Talvenor test printer)"
*ModelName: "Talvenor file printer"
*ShortNickName: "Talvenor file printer"
*NickName: "Talvenor file printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
)PPD";

  std::string m_root;
  pid_t m_pid = -1;
};

TEST_F(PrintHelper, PrintsThroughACupsDaemon) {
  for (const char* p : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/pdftotext"})
    if (!HaveProgram(p)) GTEST_SKIP() << p << " is not installed (packages cups, poppler-utils)";
  // A local object, so the daemon is stopped at the end of the test body, before the fixture
  // removes the folder it works in.
  PrivateCups cups(m_dir / "cups");
  ASSERT_TRUE(cups.Start()) << "see " << m_dir.Path() << "/cups/log/error_log";
  const std::string page = WritePage("cap.htm", tv_test::MakeFilm(4), {2, 3, true, true});
  // A printer name that CUPS does not know, then the default printer.
  SetValue(PRINT_SETTINGS_KEY, "Printer Name", "nosuch");
  // The daemon answers now, so this code means an unknown printer and not a missing CUPS.
  EXPECT_EQ(RunHelper(page), PRINT_HELPER_NO_PRINTER);
  SetValue(PRINT_SETTINGS_KEY, "Printer Name", "");
  ASSERT_EQ(RunHelper(page), PRINT_HELPER_OK);

  // The job reaches the printer's device.
  ASSERT_TRUE(tv_test::WaitFor([&] {
    std::error_code ec;
    // For a file that does not exist yet, file_size returns the largest possible number, which is
    // above 0, hence the look at the error code. The file then grows while the job is written, and
    // the PDF's end marker shows that its end has arrived.
    return std::filesystem::file_size(cups.Output(), ec) > 0 && !ec &&
           tv_test::ReadAll(cups.Output()).find("%%EOF") != std::string::npos;
  }, 30000)) << "nothing arrived; see " << m_dir.Path() << "/cups/log/error_log";
  EXPECT_EQ(tv_test::ReadAll(cups.Output()).substr(0, 5), "%PDF-");
  const auto pages = PdfPages(cups.Output(), m_dir.Path());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Contains(pages[0], "Line 2 <b> & c"));
  EXPECT_TRUE(Contains(pages[0], "대사 3"));
  EXPECT_FALSE(Contains(pages[0], "대사 4"));
}

// The saved page as a browser renders it: markup characters of the captions shown as
// characters, the Korean text readable in a browser set to English (the page declares
// its code page).
TEST_F(PrintHelper, SavedPageInABrowser) {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/pdftotext"})
    if (!HaveProgram(p)) GTEST_SKIP() << p << " is not installed (packages chromium, poppler-utils)";
  const std::string page = WritePage("notes.htm", tv_test::MakeFilm(12), {1, 12, true, true});
  const std::string pdf = m_dir / "browser.pdf";
  // A fresh profile keeps the browser apart from one the user may have open and from its settings.
  TempDir profile;
  ASSERT_EQ(RunProgram({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
                        "--lang=en-US", "--user-data-dir=" + profile.Path(), "--print-to-pdf=" + pdf,
                        QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString()},
                       120000),
            0);
  const auto pages = PdfPages(pdf, m_dir.Path());
  // The browser breaks pages by its own rules, so the number of pages is left open and their lines
  // are merged.
  ASSERT_FALSE(pages.empty());
  std::set<std::string> all;
  for (const auto& p : pages) all.insert(p.begin(), p.end());
  EXPECT_TRUE(Contains(all, "Movie Title : Tom & <Jerry>"));
  for (int k = 1; k <= 12; ++k) {
    EXPECT_TRUE(Contains(all, "Line " + std::to_string(k) + " <b> & c")) << k;
    EXPECT_EQ(all.count(Squeeze("대사 " + std::to_string(k))), 1u) << k;
  }
  // Had the page escaped its text twice, the browser would show "&amp;" where the caption has "&".
  EXPECT_FALSE(Contains(all, "&amp;")) << "entities are shown as their characters";
}

}  // namespace
}  // namespace tv
