#include "mainwnd/main_dlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/app_paths.h"

CMainDlg::CMainDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Talvenor 애니메이션"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Talvenor 애니메이션\n학습 CD: %1:")
                                   .arg(QChar(theAppPaths.GetDiscLetter())),
                               this));
  resize(1024, 768);
}
