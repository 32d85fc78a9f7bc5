#pragma once
// The print helper's work: an HTML page (code page 949) laid out with QTextDocument and
// printed page by page with the page header and footer, on a CUPS printer or into a PDF
// file. Needs a QGuiApplication.

#include <string>

#include "export/print_page_setup.h"

namespace tv {

struct PrintHtmlRequest {
  std::string pagePath;  // the HTML file
  PageSetup pageSetup;   // header and footer codes, code page 949
  PrintTarget target;
};

// One of the PRINT_HELPER_* exit codes (export/print_job.h); *error says why it failed.
int PrintHtmlPage(const PrintHtmlRequest& request, std::string* error);

}  // namespace tv
