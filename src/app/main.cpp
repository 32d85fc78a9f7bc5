#include <QApplication>

#include "app/player_app.h"
#include "captions/caption_file.h"
#include "mainwnd/main_dlg.h"
#include "platform/korean_ui.h"
#include "platform/msgbox.h"

int main(int argc, char** argv) {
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
