/*
 * Reads and writes the page header and footer in the registry, reads where the output goes, and
 * expands a header or footer code into left, centre and right texts. Reading never reports
 * failure: whatever cannot be read keeps the value its struct was constructed with. Writing stops
 * at the first error and hands back the text to show.
 */
#include "export/print_page_setup.h"

#include <vector>

#include "platform/registry.h"

namespace tv {
namespace {

// On failure *out is untouched, which is how the defaults in PageSetup survive a missing value.
bool QueryValue(const RegKey& key, const char* name, std::string* out) {
  char buffer[PAGE_SETUP_BUFFER];
  if (key.QueryString(name, buffer, sizeof buffer) != REG_ERROR_SUCCESS) return false;
  *out = buffer;
  return true;
}

}  // namespace

PageSetup ReadPageSetup() {
  PageSetup setup;
  RegKey key;
  // The choice is made for the whole key: once the user's key opens, a value missing there falls
  // to the default, not to the machine's value.
  if (key.Open(RegHive::CurrentUser, PAGE_SETUP_KEY) != REG_ERROR_SUCCESS &&
      key.Open(RegHive::LocalMachine, PAGE_SETUP_KEY) != REG_ERROR_SUCCESS)
    return setup;
  QueryValue(key, "header", &setup.header);
  QueryValue(key, "footer", &setup.footer);
  key.Close();
  return setup;
}

bool WritePageSetup(const PageSetup& setup, std::string* failureText) {
  RegKey key;
  if (key.Open(RegHive::CurrentUser, PAGE_SETUP_KEY) != REG_ERROR_SUCCESS) {
    *failureText = "프린트 실패.";
    return false;
  }
  if (key.SetString("header", setup.header) != REG_ERROR_SUCCESS) {
    key.Close();
    *failureText = "RegSetValueEx() failed for header.";
    return false;
  }
  if (key.SetString("footer", setup.footer) != REG_ERROR_SUCCESS) {
    key.Close();
    *failureText = "RegSetValueEx() failed for footer.";
    return false;
  }
  key.Close();
  return true;
}

PrintTarget ReadPrintTarget() {
  PrintTarget target;
  RegKey key;
  if (key.Open(RegHive::CurrentUser, PRINT_SETTINGS_KEY) != REG_ERROR_SUCCESS) return target;
  char buffer[4096];
  if (key.QueryString("PDF File", buffer, sizeof buffer) == REG_ERROR_SUCCESS) target.pdfFile = buffer;
  if (key.QueryString("Printer Name", buffer, sizeof buffer) == REG_ERROR_SUCCESS)
    target.printerName = buffer;
  return target;
}

// Builds one part per &b and then places the parts. "&w&bPage &p of &P" with title "Unit", page 2
// of 5, gives left "Unit" and right "Page 2 of 5". Inserted values are not scanned again, so an
// ampersand in a title stays plain text.
PageBand ExpandPageCodes(std::string_view code, const PageCodeValues& v) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < code.size(); ++i) {
    // An ampersand at the very end has no code letter after it and is kept as text.
    if (code[i] != '&' || i + 1 == code.size()) {
      parts.back() += code[i];
      continue;
    }
    const char c = code[++i];
    switch (c) {
      case 'w': parts.back() += v.windowTitle; break;
      case 'u': parts.back() += v.address; break;
      case 'd': parts.back() += v.shortDate; break;
      case 'D': parts.back() += v.longDate; break;
      case 't': parts.back() += v.time; break;
      case 'T': parts.back() += v.time24; break;
      case 'p': parts.back() += std::to_string(v.page); break;
      case 'P': parts.back() += std::to_string(v.pages); break;
      case '&': parts.back() += '&'; break;
      case 'b': parts.emplace_back(); break;
      default:
        parts.back() += '&';
        parts.back() += c;
        break;
    }
  }
  PageBand band;
  band.left = parts[0];
  if (parts.size() == 2) {
    band.right = parts[1];
  } else if (parts.size() > 2) {
    band.centre = parts[1];
    // Breaks after the second add no further place: "A&bB&bC&bD" gives left "A", centre "B" and
    // right "CD".
    for (size_t k = 2; k < parts.size(); ++k) band.right += parts[k];
  }
  return band;
}

}  // namespace tv
