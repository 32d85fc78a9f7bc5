/*
 * Keeps one list row per caption of a borrowed model and rewrites the rows' text and colour when
 * the captions, the learner's roles or the shown languages change. Those setters store their input
 * and then call RefreshTexts, which builds each row from the role lookup and GetEntryText. A row
 * number is also the caption index, so rows must stay in caption order and a selection can go
 * straight to GetRoleSlot. The model is held by pointer and has to outlive its use here.
 */
#include "export/caption_list_box.h"

#include <algorithm>

#include "base/qt_text.h"
#include "captions/caption_data.h"

namespace tv {

namespace {
constexpr int MAX_ROLE_SLOTS = 30;
}

CCaptionListBox::CCaptionListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setWordWrap(true);
  setStyleSheet(QStringLiteral("QListWidget { background: black; color: white; }"));
  connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit EntryDoubleClicked(); });
}

bool CCaptionListBox::Setup(QWidget* owner, int itemHeight, const QColor&, const QColor&) {
  m_pOwner = owner;
  m_nItemHeight = itemHeight;
  return true;
}

bool CCaptionListBox::SetFonts(const QFont& labelFont, const QFont& textFont) {
  m_labelFont = labelFont;
  m_textFont = textFont;
  setFont(textFont);
  return true;
}

bool CCaptionListBox::SetCaptionData(const CCaptionData* model) {
  if (!model) return false;
  RemoveAll();
  m_pModel = model;
  for (int i = 0; i < model->GetCaptionCount(); ++i) addItem(QString());
  RefreshTexts();
  return true;
}

void CCaptionListBox::RemoveAll() {
  // takeItem hands the item's ownership to the caller, hence the delete; going from the end keeps
  // the remaining row numbers valid.
  for (int i = count() - 1; i >= 0; --i) delete takeItem(i);
}

bool CCaptionListBox::SelectCaption(int index) {
  if (index < 0 || index >= count()) return false;
  setCurrentRow(index);
  scrollToItem(item(index), QAbstractItemView::PositionAtTop);
  return currentRow() == index;
}

int CCaptionListBox::GetCurSel() const {
  const QList<QListWidgetItem*> sel = selectedItems();
  return sel.isEmpty() ? -1 : row(sel.front());
}

bool CCaptionListBox::SetRoles(int n, const int* roles, const std::string* names) {
  if (n < 1 || !roles || !names) return false;
  // Entries past the limit are dropped, so 35 roles leave the first 30. A count of 0 was refused
  // above and leaves the earlier roles in place.
  n = std::min(n, MAX_ROLE_SLOTS);
  m_roles.assign(roles, roles + n);
  m_names.assign(names, names + n);
  RefreshTexts();
  return true;
}

int CCaptionListBox::GetRoleSlot(int caption) const {
  if (!m_pModel || caption < 0 || caption >= m_pModel->GetCaptionCount()) return -1;
  const int role = m_pModel->GetCaptionRole(caption);
  // The result is a position in m_roles, not a role number: with roles {5, 2}, a caption of role 2
  // gives slot 1, which also indexes m_names. The first of two equal roles wins.
  for (size_t s = 0; s < m_roles.size(); ++s)
    if (m_roles[s] == role) return static_cast<int>(s);
  return -1;
}

int CCaptionListBox::GetSelectedRoleSlot() const {
  const int sel = GetCurSel();
  return sel < 0 ? -1 : GetRoleSlot(sel);
}

std::string CCaptionListBox::GetRoleDisplayName(int caption) const {
  const int slot = GetRoleSlot(caption);
  return slot < 0 ? std::string() : m_names[size_t(slot)];
}

std::string CCaptionListBox::GetEntryText(int caption) const {
  if (!m_pModel) return {};
  std::string text;
  if (m_bShowEnglish) text += m_pModel->GetCaptionText(caption, 0);
  // The blank line separates the two languages, so it is added only when both are shown.
  if (m_bShowEnglish && m_bShowKorean) text += "\r\n\r\n";
  if (m_bShowKorean) text += m_pModel->GetCaptionText(caption, 1);
  return text;
}

void CCaptionListBox::ShowLanguage(int language, bool shown) {
  if (language == 0) m_bShowEnglish = shown;
  else if (language == 1) m_bShowKorean = shown;
  else return;
  RefreshTexts();
}

void CCaptionListBox::RefreshTexts() {
  if (!m_pModel) return;
  // Stops at the shorter of rows and captions, so neither side is read past its end.
  for (int i = 0; i < count() && i < m_pModel->GetCaptionCount(); ++i) {
    QString label = QString::asprintf("[%03d] ", i + 1);
    const std::string name = GetRoleDisplayName(i);
    if (!name.empty()) label += Cp949ToQString(name) + QStringLiteral(": ");
    QString text = Cp949ToQString(GetEntryText(i));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    item(i)->setText(label + text);
    // Both colours are set on each pass, since a change of roles can also take a row's mark away.
    if (GetRoleSlot(i) >= 0) item(i)->setForeground(QColor(255, 220, 90));
    else item(i)->setForeground(Qt::white);
  }
}

}  // namespace tv
