#pragma once
// The patch's one window: a line of progress text driven by a chain of one-shot
// timers that finds the installed player and copies the shipped files over it.
//
// Linux has no window system menu for a program to extend, so the menu's items (close,
// and the about box) are offered as the window's context menu: right click, the Menu
// key, Shift+F10 or Alt+Space.

#include <QDialog>
#include <QElapsedTimer>

#include <string>

#include "platform/timers.h"

class QLabel;
class QMenu;

class CTalvenor_Ani_PatchDlg : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 129, IDC_STATUS = 1000 };
  static constexpr unsigned IDM_ABOUTBOX = 0x0010;
  static constexpr unsigned SC_CLOSE = 0xF060;

  // moduleFile stands for the program's own executable, whose folder holds the files
  // to copy; empty means the running executable.
  explicit CTalvenor_Ani_PatchDlg(std::string moduleFile = {}, QWidget* parent = nullptr);

  int DoModal() { return exec(); }

  // A command of the window menu: 16 to 31 open the about box, SC_CLOSE closes.
  void OnSysCommand(unsigned nID);
  QMenu* SystemMenu() const { return m_sysMenu; }

  QLabel* StatusControl() const { return m_status; }
  QString StatusText() const;
  const std::string& InstallFolder() const { return m_strPath; }
  // The installation the copies went to (a real path), and the program's exit status:
  // 0 when every copy was made, 1 when the installation could not be written or a copy
  // failed.
  const std::string& PatchedFolder() const { return m_installFolder; }
  int ExitCode() const { return m_exitCode; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnInitDialog();
  void OnTimer(int id);
  void SetStatus(const QString& text);
  void ShowSystemMenu(const QPoint& globalPos);
  void LogLine(const char* key, const QString& value);

  tv::CTimerTable m_timers{this};
  std::string m_strPath;       // installation folder from the registry
  std::string m_installFolder; // the installation patched, a real path
  int m_exitCode = 0;
  std::string m_moduleFile;
  QLabel* m_status;
  int m_statusWidth = 0;  // the control's width in the template
  QMenu* m_sysMenu;
  bool m_initDone = false;
  QElapsedTimer m_sinceOpen;
};
