/*
 * Lets a learner pick, type, add or remove a name and log in against a CUserList. The list box and
 * the edit mirror each other through m_strName: choosing a row copies its text there and into the
 * edit, while typing copies the edit back and highlights a row with the same name. Lookups and
 * changes to the user list work on CP949 bytes, so NameBytes runs before them. SetUserList has to
 * come before the dialog opens, otherwise the list stays empty and only Cancel has an effect.
 */
#include "dialogs/login_dlg.h"

#include <QLineEdit>
#include <QListWidget>

#include "base/qt_text.h"
#include "dialogs/dialog_result.h"
#include "platform/msgbox.h"
#include "users/user_list.h"

namespace tv {
namespace {

const char* const LOGIN_FAILED_TEXT = "로그인에 실패하였습니다. 다시 시도해 주십시요.";
// A name must come back from the list file as it was typed.
const char* const NAME_NOT_STORABLE_TEXT =
    "이 이름에는 저장할 수 없는 글자가 있습니다.\r\n\r\n다른 이름을 입력해 주십시요.";
const char* const NAME_TOO_LONG_TEXT =
    "이름이 너무 깁니다.\r\n\r\n한글 127자, 영문 254자 이내로 입력해 주십시요.";

constexpr int ROLE_BYTES = Qt::UserRole;  // the stored CP949 bytes of an entry

}  // namespace

// Two entries with different bytes can show the same text; the topmost one then wins.
bool CLoginDlg::NameBytes(std::string* out) const {
  // An entry shown with this very text stands for its stored bytes, even when they are
  // not clean CP949; anything else is what the learner typed.
  for (int row = 0; row < m_pList->count(); ++row)
    if (m_pList->item(row)->text() == m_strName) {
      *out = EntryBytes(row);
      return true;
    }
  return QStringToCp949(m_strName, out);
}

// Keep these in the order of the Hit enum, by which OnHit tells the buttons apart.
const std::vector<HitRect>& CLoginDlg::LoginHitRects() {
  static const std::vector<HitRect> rects = {
      {203, 222, 287, 243},  // Add (new user)
      {317, 222, 401, 243},  // Remove
      {226, 261, 284, 294},  // Log in
      {333, 261, 391, 294},  // Cancel
  };
  return rects;
}

CLoginDlg::CLoginDlg(QWidget* parent, const std::string& aniSkinPath)
    : CSkinnedDialog(parent, aniSkinPath, "login.bmp", LoginHitRects()),
      m_pList(new QListWidget(this)),
      m_pEdit(new QLineEdit(this)) {
  m_pList->setObjectName(QStringLiteral("1148"));
  m_pList->setGeometry(DialogUnitsToPixels(8, 28, 97, 134));
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pList->setSortingEnabled(false);  // entries are placed in order by FillList
  m_pEdit->setObjectName(QStringLiteral("1151"));
  m_pEdit->setGeometry(DialogUnitsToPixels(125, 126, 96, 12));
  m_pEdit->setMaxLength(32767);

  connect(m_pList, &QListWidget::itemSelectionChanged, this, [this] { OnSelChange(); });
  // OnLogin reads the edit, not the clicked item; the selection change made by the first click is
  // what puts the name there.
  connect(m_pList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnLogin(); });
  connect(m_pEdit, &QLineEdit::textChanged, this, [this] { OnEditChange(); });
}

bool CLoginDlg::SetUserList(CUserList* userList) {
  if (!userList) return false;
  m_pUserList = userList;
  return true;
}

void CLoginDlg::OnInitDialog() { FillList(); }

void CLoginDlg::FillList() {
  // Clearing the list can change the selection. The flag makes OnSelChange ignore that, so
  // m_strName survives for the search OnAdd makes after the refill.
  m_bSelecting = true;
  m_pList->clear();
  if (m_pUserList) {
    for (int slot = 0; slot < MAX_USERS; ++slot) {
      std::string name = m_pUserList->GetUserName(slot);
      if (name.empty()) continue;
      QString text = Cp949ToQString(name);
      // Sorted ascending without regard to letter case; equals keep slot order.
      int row = 0;
      // With "anna" and "Carl" in place, "Bob" passes "anna", stops at "Carl" and goes in at row
      // 1; a later "ANNA" compares equal to "anna" and lands just after it.
      while (row < m_pList->count() &&
             QString::compare(m_pList->item(row)->text(), text, Qt::CaseInsensitive) <= 0)
        ++row;
      auto* item = new QListWidgetItem(text);
      item->setData(ROLE_BYTES, QByteArray(name.data(), qsizetype(name.size())));
      m_pList->insertItem(row, item);
    }
  }
  m_bSelecting = false;
}

std::string CLoginDlg::EntryBytes(int row) const {
  QByteArray bytes = m_pList->item(row)->data(ROLE_BYTES).toByteArray();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

// Letter case counts here, unlike in the sort order: "ann" does not find "Ann".
int CLoginDlg::FindExact(const std::string& cp949) const {
  for (int row = 0; row < m_pList->count(); ++row)
    if (EntryBytes(row) == cp949) return row;
  return -1;
}

void CLoginDlg::SelectRow(int row) {
  m_bSelecting = true;
  if (row < 0) {
    m_pList->clearSelection();
    m_pList->setCurrentRow(-1);
  } else {
    m_pList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  }
  m_bSelecting = false;
}

void CLoginDlg::UpdateName() { m_strName = m_pEdit->text(); }

void CLoginDlg::ShowName() {
  // setText moves the cursor and, through textChanged, runs OnEditChange, so an edit that already
  // shows the name is left alone.
  if (m_pEdit->text() != m_strName) m_pEdit->setText(m_strName);
}

// Filling the edit leads on to OnEditChange, which may select a row again; SelectRow raises
// m_bSelecting, and the early return here ends the circle. An empty selection keeps the current
// name.
void CLoginDlg::OnSelChange() {
  if (m_bSelecting) return;
  QList<QListWidgetItem*> selected = m_pList->selectedItems();
  if (selected.isEmpty()) return;
  m_strName = selected.first()->text();
  ShowName();
}

void CLoginDlg::OnEditChange() {
  UpdateName();
  std::string bytes;
  if (!NameBytes(&bytes)) return;  // not storable, so not listed either
  int row = FindExact(bytes);
  // Without a match the old highlight stays. It does not decide who logs in, since OnLogin goes by
  // the edit.
  if (row >= 0) SelectRow(row);
}

void CLoginDlg::OnHit(int index) {
  switch (index) {
    case HIT_ADD: OnAdd(); break;
    case HIT_REMOVE: OnRemove(); break;
    case HIT_LOGIN: OnLogin(); break;
    case HIT_CANCEL: done(IDCANCEL); break;
    default: break;
  }
}

void CLoginDlg::OnAdd() {
  UpdateName();
  if (m_strName.isEmpty() || !m_pUserList) return;
  std::string bytes;
  if (!NameBytes(&bytes)) {
    ShowMessageBox(this, QString::fromUtf8(NAME_NOT_STORABLE_TEXT));
    return;
  }
  if (FindExact(bytes) >= 0) return;
  if (CUserList::CheckName(bytes) == CUserList::NameCheck::TooLong) {
    ShowMessageBox(this, QString::fromUtf8(NAME_TOO_LONG_TEXT));
    return;
  }
  if (m_pUserList->AddUser(bytes)) FillList();
  // The first entry that begins with the name, searched from the second entry round to
  // the first.
  int count = m_pList->count();
  int found = -1;
  // Three entries are tried as rows 1, 2, 0; a single entry gives 1 % 1 = 0. An empty list skips
  // the loop, so found stays -1 and SelectRow clears the selection.
  for (int k = 1; k <= count && found < 0; ++k) {
    int row = k % count;
    if (m_pList->item(row)->text().startsWith(m_strName, Qt::CaseInsensitive)) found = row;
  }
  SelectRow(found);
}

// A name that is not listed removes nobody, yet the list is still refilled and the edit emptied.
void CLoginDlg::OnRemove() {
  UpdateName();
  if (m_strName.isEmpty() || !m_pUserList) return;
  std::string bytes;
  if (NameBytes(&bytes) && FindExact(bytes) >= 0) m_pUserList->RemoveUser(bytes);
  FillList();
  m_strName.clear();
  ShowName();
  SelectRow(-1);
}

void CLoginDlg::OnLogin() {
  UpdateName();
  if (m_strName.isEmpty() || !m_pUserList) return;
  std::string bytes;
  // An unstorable name and a refusal by SelectUser both end at the message, with the dialog still
  // open for another try.
  if (NameBytes(&bytes) && m_pUserList->SelectUser(bytes)) {
    done(IDOK);
    return;
  }
  ShowMessageBox(this, QString::fromUtf8(LOGIN_FAILED_TEXT));
}

}  // namespace tv
