#pragma once
// The login dialog: pick a known learner, add or remove a name, and log in. Changes go
// to the user list in memory only; the caller saves the list after a log-in.

#include <QString>

#include <string>

#include "dialogs/skinned_dialog.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace tv {

class CUserList;

class CLoginDlg : public CSkinnedDialog {
  Q_OBJECT

 public:
  enum { IDD = 131, IDC_USER_LIST = 1148, IDC_USER_NAME = 1151 };
  enum Hit { HIT_ADD, HIT_REMOVE, HIT_LOGIN, HIT_CANCEL };
  static const std::vector<HitRect>& LoginHitRects();

  CLoginDlg(QWidget* parent, const std::string& aniSkinPath);

  // The list the dialog edits (not owned). A null pointer is refused.
  bool SetUserList(CUserList* userList);

  QListWidget* ListBox() const { return m_pList; }
  QLineEdit* NameEdit() const { return m_pEdit; }

 protected:
  void OnInitDialog() override;
  void OnHit(int index) override;

 private:
  void FillList();
  void UpdateName();       // the edit into the name text
  void ShowName();         // the name text into the edit
  void SelectRow(int row); // without counting as the learner's choice
  int FindExact(const std::string& cp949) const;
  bool NameBytes(std::string* out) const;  // the name text as stored bytes
  std::string EntryBytes(int row) const;

  void OnSelChange();
  void OnEditChange();
  void OnAdd();
  void OnRemove();
  void OnLogin();

  CUserList* m_pUserList = nullptr;
  QListWidget* m_pList;
  QLineEdit* m_pEdit;
  QString m_strName;
  bool m_bSelecting = false;
};

}  // namespace tv
