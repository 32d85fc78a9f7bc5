#include <QApplication>
#include <QDialog>

#include "app/end_signals.h"
#include "app/player_app.h"
#include "captions/caption_file.h"
#include "mainwnd/main_dlg.h"
#include "platform/korean_ui.h"
#include "platform/screen_fit.h"
#include "skin/skin_fit.h"
#include "platform/msgbox.h"

namespace {

// The session ended from outside (a logout, a shutdown, Ctrl+C): the learner's state is
// saved as at the exit question, every dialog open over the window is closed and the
// window ends, so that its end restores the display mode as a normal end does.
void EndFromOutside(tv::CMainDlg& dlg) {
  if (tv::g_nScreen != 0) dlg.SaveState();  // the screens exist from the main menu on
  for (int open = 0; open < 32; ++open) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == &dlg) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->done(QDialog::Rejected);
    else
      modal->close();
  }
  dlg.EndDialog(0);
}

}  // namespace

int main(int argc, char** argv) {
  // The player reads no command line: Qt is given the program name alone, so that no
  // "-platform" or "-stylesheet" on it is obeyed.
  (void)argc;
  int qtArgc = 1;
  // Qt reads its scale once, when the application object is made; the skin fits what
  // Qt does not (see docs/display.md).
  if (tv::FitSkinToScreen(qtArgc, argv) != 1.0) tv::SetSkinFitting(true);
  QApplication qtApp(qtArgc, argv);
  QApplication::setApplicationName(QStringLiteral("Talvenor_Ani"));
  tv::LoadQtKoreanTranslations(qtApp);
  // The caption reader is Qt-free; its messages reach the learner as the player's boxes.
  tv::SetCaptionMessageHandler([](const std::string& text) {
    tv::ShowMessageBox(nullptr, QString::fromStdString(text));
  });
  CPlayerApp app([] {
    tv::CMainDlg dlg;
    tv::CEndSignals endSignals([&dlg](int) { EndFromOutside(dlg); });
    dlg.DoModal();
  });
  app.InitInstance();
  return 0;
}
