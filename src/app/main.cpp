#include <QApplication>

#include "app/player_app.h"
#include "mainwnd/main_dlg.h"

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Talvenor_Ani"));
  CPlayerApp app([] {
    CMainDlg dlg;
    dlg.DoModal();
  });
  app.InitInstance();
  return 0;
}
