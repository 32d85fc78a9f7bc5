/*
 * Declares a dialog that runs modally through DoModal(); its accessors lend out child widgets that
 * the dialog owns as their Qt parent.
 */
#pragma once
// The patch program's about box.

#include <QDialog>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 100 };
  explicit CAboutDlg(QWidget* parent = nullptr);

  int DoModal() { return exec(); }

  QLabel* VersionText() const { return m_version; }
  QLabel* PublisherText() const { return m_publisher; }
  QPushButton* OkButton() const { return m_ok; }

 private:
  QLabel* m_version;
  QLabel* m_publisher;
  QPushButton* m_ok;
};
