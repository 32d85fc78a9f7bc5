#include <QApplication>

#include "patch/patch_app.h"

int main(int argc, char** argv) {
  // The patch reads no command line: Qt is given the program name alone, so that no
  // "-platform" or "-stylesheet" on it is obeyed.
  (void)argc;
  int qtArgc = 1;
  QApplication qtApp(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("Talvenor_Ani_Patch"));
  theApp.InitInstance();
  return theApp.ExitCode();
}
