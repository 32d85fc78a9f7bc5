#include <QApplication>

#include "app/player_app.h"
#include "captions/caption_file.h"
#include "mainwnd/main_dlg.h"
#include "platform/korean_ui.h"
#include "platform/screen_fit.h"
#include "skin/skin_fit.h"
#include "platform/msgbox.h"

int main(int argc, char** argv) {
  // Qt reads its scale once, when the application object is made; the skin fits what
  // Qt does not (see docs/display.md).
  if (tv::FitSkinToScreen(argc, argv) != 1.0) tv::SetSkinFitting(true);
  QApplication qtApp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Talvenor_Ani"));
  tv::LoadQtKoreanTranslations(qtApp);
  // The caption reader is Qt-free; its messages reach the learner as the player's boxes.
  tv::SetCaptionMessageHandler([](const std::string& text) {
    tv::ShowMessageBox(nullptr, QString::fromStdString(text));
  });
  CPlayerApp app([] {
    tv::CMainDlg dlg;
    dlg.DoModal();
  });
  app.InitInstance();
  return 0;
}
