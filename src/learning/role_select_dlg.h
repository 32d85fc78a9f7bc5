#pragma once
// The characters the learner speaks in role-play: CRoleSelectDlg lists the film's
// characters (the first ten role-play units, most lines first) on the ani skin's
// other/roleplay.bmp; the learner selects one or more and may rename one by a double
// click, which opens CRoleNameDlg.

#include <QDialog>
#include <QString>

#include <string>

#include "dialogs/skinned_dialog.h"
#include "learning/learner_roles.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tv {

class CCaptionData;

// The name a character gets for the learner: at most ten characters, all of them
// storable in CP949.
class CRoleNameDlg : public QDialog {
 public:
  enum { IDD = 155, IDC_NAME = 1126, MAX_NAME = 10 };

  explicit CRoleNameDlg(QWidget* parent = nullptr);

  // The name typed last (kept between runs), and its CP949 bytes.
  const QString& Name() const { return m_strName; }
  const std::string& NameBytes() const { return m_strNameBytes; }
  // IDOK or IDCANCEL. The edit starts with the name typed last.
  int DoModal();

  QLineEdit* NameEdit() const { return m_pEdit; }
  QPushButton* OkButton() const { return m_pOk; }
  QPushButton* CancelButton() const { return m_pCancel; }

 protected:
  void accept() override;
  void reject() override;

 private:
  QString m_strName;
  std::string m_strNameBytes;
  QLineEdit* m_pEdit;
  QPushButton* m_pOk;
  QPushButton* m_pCancel;
};

class CRoleSelectDlg : public CSkinnedDialog {
 public:
  enum { IDD = 133, IDC_ROLE_LIST = 1148 };
  enum Hit { HIT_OK, HIT_CANCEL };
  static const std::vector<HitRect>& RoleHitRects();

  CRoleSelectDlg(QWidget* parent, const std::string& aniSkinPath);

  // The captions whose characters are offered (not owned). Returns true.
  bool SetCaptionData(const CCaptionData* captions);
  // The learner's choice after IDOK.
  void GetResult(LearnerRoles* roles) const;
  const LearnerRoles& Result() const { return m_result; }

  QListWidget* ListBox() const { return m_pList; }
  CRoleNameDlg& NameDialog() { return m_nameDlg; }

 protected:
  void OnInitDialog() override;
  void OnHit(int index) override;

 private:
  void OnOk();
  void OnRename();
  std::string EntryBytes(int row) const;

  const CCaptionData* m_pCaptions = nullptr;
  LearnerRoles m_result;
  CRoleNameDlg m_nameDlg;
  QListWidget* m_pList;
};

}  // namespace tv
