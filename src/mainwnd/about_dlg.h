#pragma once
// The player's small pictures and windows of its own: the window icon, the splash
// shown while the player starts, and the about box.

#include <QDialog>
#include <QIcon>

#include <string>

namespace tv {

// The player's icon, drawn once.
QIcon PlayerIcon();

// A borderless window showing "splash.bmp" of the installation folder (installFolder in
// the player's form); nullptr when the picture cannot be read.
QWidget* CreateSplashWindow(const std::string& installFolder);

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent);
};

}  // namespace tv
