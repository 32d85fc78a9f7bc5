#pragma once
// The page header and footer that printing a caption page uses, kept where the browser
// keeps them (the PageSetup key, values "header" and "footer"), and where our print
// helper sends the page (the player's Print key). No Qt: the print job and the helper
// share this. See docs/print.md.

#include <string>
#include <string_view>

namespace tv {

inline constexpr const char* PAGE_SETUP_KEY = "Software\\Microsoft\\Internet Explorer\\PageSetup";
inline constexpr const char* DEFAULT_PAGE_HEADER = "&w&bPage &p of &P";
inline constexpr const char* DEFAULT_PAGE_FOOTER = "&u&b&d";
// Values longer than this (with their terminating zero) are not taken.
inline constexpr unsigned PAGE_SETUP_BUFFER = 512;

struct PageSetup {
  std::string header = DEFAULT_PAGE_HEADER;
  std::string footer = DEFAULT_PAGE_FOOTER;
};

// The current page setup: the current user's key, else the machine's, else the
// defaults; a value that is missing or too long keeps its default.
PageSetup ReadPageSetup();

// Writes both values into the current user's key, which must exist. On failure
// *failureText is the text to show: "프린트 실패." when the key cannot be opened,
// "RegSetValueEx() failed for header." or "... for footer." when a write fails (the
// header may then be written already).
bool WritePageSetup(const PageSetup& setup, std::string* failureText);

// Where the helper prints: a PDF file when "PDF File" names one, else the CUPS printer
// "Printer Name", else the default printer.
inline constexpr const char* PRINT_SETTINGS_KEY = "Software\\Vantrel\\Talvenor_Ani\\Print";
struct PrintTarget {
  std::string pdfFile;
  std::string printerName;
};
PrintTarget ReadPrintTarget();

// A header or footer with its codes expanded, in its three places. &w window title,
// &u address, &d and &D short and long date, &t and &T time, &p page, &P pages, && one
// ampersand; &b breaks: text after one &b goes to the right, after two the middle part
// is centred and the rest goes right. Other codes are kept as written.
struct PageCodeValues {
  std::string windowTitle, address, shortDate, longDate, time, time24;
  int page = 1, pages = 1;
};
struct PageBand {
  std::string left, centre, right;
};
PageBand ExpandPageCodes(std::string_view code, const PageCodeValues& values);

}  // namespace tv
