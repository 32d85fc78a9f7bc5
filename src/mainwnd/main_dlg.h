#pragma once
// The main dialog. For now a plain window that shows the title and the disc it found;
// the screens, skin and engine come with the main window's own work.

#include <QDialog>

class CMainDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CMainDlg(QWidget* parent = nullptr);
  int DoModal() { return exec(); }
};
