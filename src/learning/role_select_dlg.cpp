/*
 * Lets the learner pick characters from a list, rename them and take the choice away as a
 * LearnerRoles. OnInitDialog fills the list from the captions, so SetCaptionData has to come
 * before it. An entry holds its name twice, as display text and as the CP949 bytes that go into
 * the result, and a rename replaces both. Row numbers double as role-play unit indexes, which OnOk
 * relies on when it turns selected rows back into roles.
 */
#include "learning/role_select_dlg.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "base/qt_text.h"
#include "captions/caption_data.h"
#include "dialogs/dialog_result.h"
#include "platform/msgbox.h"

namespace tv {
namespace {

const char* const NOTHING_CHOSEN_TEXT = "등장인물 1명 이상 선택하시기 바랍니다.";
// The name goes into the caption list and the learner's roles as CP949 bytes.
const char* const NAME_NOT_STORABLE_TEXT =
    "이 이름에는 저장할 수 없는 글자가 있습니다.\r\n\r\n다른 이름을 입력해 주십시요.";

constexpr int ENTRY_BYTES = Qt::UserRole;  // the CP949 bytes an entry stands for

}  // namespace

// ---------------------------------------------------------------- CRoleNameDlg

CRoleNameDlg::CRoleNameDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_pEdit(new QLineEdit(this)),
      m_pOk(new QPushButton(QStringLiteral("확인"), this)),
      m_pCancel(new QPushButton(QStringLiteral("취소"), this)) {
  setWindowTitle(QStringLiteral("역활 놀이 이름 입력"));
  QFont font;
  font.setFamilies({QStringLiteral("Gulim"), QStringLiteral("굴림"), QStringLiteral("NanumGothic")});
  font.setPointSize(9);
  setFont(font);
  setModal(true);
  setFixedSize(DialogUnitsToPixels(0, 0, 83, 51).size());
  m_pEdit->setObjectName(QString::number(IDC_NAME));
  m_pEdit->setGeometry(DialogUnitsToPixels(7, 7, 69, 14));
  // The limit counts characters, not bytes: ten Hangul syllables fit and take 20 bytes in CP949.
  m_pEdit->setMaxLength(MAX_NAME);
  m_pOk->setObjectName(QStringLiteral("1"));
  m_pOk->setGeometry(DialogUnitsToPixels(7, 29, 33, 14));
  m_pOk->setDefault(true);
  m_pCancel->setObjectName(QStringLiteral("2"));
  m_pCancel->setGeometry(DialogUnitsToPixels(43, 29, 33, 14));
  connect(m_pOk, &QPushButton::clicked, this, [this] { accept(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Starts from the name accepted last, since m_strName changes in accept() alone; a cancelled run
// leaves both the name and its bytes as they were.
int CRoleNameDlg::DoModal() {
  m_pEdit->setText(m_strName);
  m_pEdit->selectAll();
  m_pEdit->setFocus();
  return exec();
}

// A name that cannot be converted keeps the dialog open with the typed text still in the edit.
// Text and bytes are stored together, after the conversion succeeded, so they stay two forms of
// one name.
void CRoleNameDlg::accept() {
  const QString typed = m_pEdit->text();
  std::string bytes;
  if (!QStringToCp949(typed, &bytes)) {
    ShowMessageBox(this, QString::fromUtf8(NAME_NOT_STORABLE_TEXT));
    return;
  }
  m_strName = typed;
  m_strNameBytes = bytes;
  done(IDOK);
}

void CRoleNameDlg::reject() { done(IDCANCEL); }

// ---------------------------------------------------------------- CRoleSelectDlg

const std::vector<HitRect>& CRoleSelectDlg::RoleHitRects() {
  // The order must match enum Hit, because OnHit compares the index with HIT_OK (0) and HIT_CANCEL
  // (1).
  static const std::vector<HitRect> rects = {
      {91, 280, 148, 314},   // OK
      {199, 280, 256, 314},  // Cancel
  };
  return rects;
}

CRoleSelectDlg::CRoleSelectDlg(QWidget* parent, const std::string& aniSkinPath)
    : CSkinnedDialog(parent, aniSkinPath, "roleplay.bmp", RoleHitRects()),
      m_nameDlg(this),
      m_pList(new QListWidget(this)) {
  m_pList->setObjectName(QString::number(IDC_ROLE_LIST));
  m_pList->setGeometry(DialogUnitsToPixels(8, 23, 142, 154));
  // A click toggles an entry.
  m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
  m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Sorting would break the link between a row and its role-play unit.
  m_pList->setSortingEnabled(false);
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(m_pList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnRename(); });
}

bool CRoleSelectDlg::SetCaptionData(const CCaptionData* captions) {
  m_pCaptions = captions;
  return true;
}

void CRoleSelectDlg::OnInitDialog() {
  m_pList->clear();
  if (!m_pCaptions) return;
  // The list offers no more entries than a LearnerRoles can hold.
  const int n = std::min<int>(m_pCaptions->GetRolePlayCount(), LearnerRoles::MAX_ROLES);
  for (int i = 0; i < n; ++i) {
    const std::string name = m_pCaptions->GetRoleName(m_pCaptions->GetRolePlayRole(i));
    auto* item = new QListWidgetItem(Cp949ToQString(name));
    item->setData(ENTRY_BYTES, QByteArray(name.data(), qsizetype(name.size())));
    m_pList->insertItem(i, item);
  }
}

// The row must exist, as the item is used unchecked.
std::string CRoleSelectDlg::EntryBytes(int row) const {
  const QByteArray bytes = m_pList->item(row)->data(ENTRY_BYTES).toByteArray();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

void CRoleSelectDlg::OnHit(int index) {
  if (index == HIT_OK) OnOk();
  else if (index == HIT_CANCEL) done(IDCANCEL);
}

void CRoleSelectDlg::OnOk() {
  std::vector<int> rows;
  for (int row = 0; row < m_pList->count(); ++row)
    if (m_pList->item(row)->isSelected()) rows.push_back(row);
  if (rows.empty()) {
    ShowMessageBox(this, QString::fromUtf8(NOTHING_CHOSEN_TEXT));
    return;
  }
  LearnerRoles result;
  for (int row : rows) {
    if (result.count == LearnerRoles::MAX_ROLES) break;
    result.roles[size_t(result.count)] = m_pCaptions ? m_pCaptions->GetRolePlayRole(row) : -1;
    result.names[size_t(result.count)] = EntryBytes(row);
    ++result.count;
  }
  // Replaced on OK alone, so after a cancel GetResult still gives the earlier choice.
  m_result = result;
  done(IDOK);
}

void CRoleSelectDlg::OnRename() {
  const int row = m_pList->currentRow();
  if (row < 0) return;
  // An empty name accepted with OK leaves the entry as it was.
  if (m_nameDlg.DoModal() != IDOK || m_nameDlg.Name().isEmpty()) return;
  QListWidgetItem* item = m_pList->item(row);
  const std::string& bytes = m_nameDlg.NameBytes();
  item->setText(m_nameDlg.Name());
  item->setData(ENTRY_BYTES, QByteArray(bytes.data(), qsizetype(bytes.size())));
  // Clicks toggle entries in this selection mode, so a double click may leave the entry
  // unselected. Select adds the row without clearing the others, and the renamed character ends up
  // chosen.
  m_pList->setCurrentRow(row, QItemSelectionModel::Select);
  item->setSelected(true);
}

void CRoleSelectDlg::GetResult(LearnerRoles* roles) const {
  if (roles) *roles = m_result;
}

}  // namespace tv
