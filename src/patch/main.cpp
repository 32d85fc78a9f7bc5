#include <QApplication>

#include "patch/patch_app.h"

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);  // the patch reads no command line
  QApplication::setApplicationName(QStringLiteral("Talvenor_Ani_Patch"));
  theApp.InitInstance();
  return 0;
}
