// talvenor-print-html [--] FILE: prints an HTML caption page of the player, with the
// page header and footer of the PageSetup key, on the default CUPS printer or where
// the player's Print key says (docs/print.md). Exit codes in export/print_job.h.

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "export/print_html.h"
#include "export/print_job.h"
#include "export/print_page_setup.h"

int main(int argc, char** argv) {
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (argc - first != 1 || argv[first][0] == '\0') {
    std::fprintf(stderr, "usage: talvenor-print-html [--] FILE\n");
    return tv::PRINT_HELPER_USAGE;
  }
  // Nothing is shown: the page is only laid out and printed, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees no arguments: a page named like one of its options stays a page.
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  tv::PrintHtmlRequest request;
  request.pagePath = argv[first];
  request.pageSetup = tv::ReadPageSetup();
  request.target = tv::ReadPrintTarget();
  std::string error;
  const int rc = tv::PrintHtmlPage(request, &error);
  if (rc != tv::PRINT_HELPER_OK) std::fprintf(stderr, "talvenor-print-html: %s\n", error.c_str());
  return rc;
}
