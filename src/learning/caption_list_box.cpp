/*
 * Shows captions as a list in which each entry has a label, a header with role name and number,
 * and the text in one or both languages. The Qt model holds nothing but a row count; the delegate
 * passes each row to DrawEntry, which reads the caption model at paint time. Changes of fonts,
 * roles or languages therefore need only a repaint, while a new item height or caption count
 * resets the rows. The role slots decide an entry's label and text colour.
 */
#include "learning/caption_list_box.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QPainter>

#include <algorithm>

#include "base/qt_text.h"
#include "captions/caption_data.h"

namespace tv {

// The entries only count; everything shown is read from the caption model when an
// entry is painted.
class CCaptionEntryModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // The list is flat, so an entry itself has no rows below it.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : m_nRows;
  }
  QVariant data(const QModelIndex&, int) const override { return {}; }

  // The reset makes the view lay out afresh and also drops the selection and current entry. A
  // negative count is taken as none.
  void SetRows(int rows) {
    beginResetModel();
    m_nRows = std::max(0, rows);
    endResetModel();
  }

 private:
  int m_nRows = 0;
};

class CCaptionEntryDelegate : public QAbstractItemDelegate {
 public:
  explicit CCaptionEntryDelegate(CCaptionListBox* list) : QAbstractItemDelegate(list), m_pList(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The current entry of a focused list is highlighted as well, even when it is not selected.
    const bool highlighted = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    // DrawEntry changes clip, font and pen, which must not carry over to the next entry.
    painter->save();
    m_pList->DrawEntry(*painter, index.row(), option.rect, highlighted);
    painter->restore();
  }
  // The list lays every entry out across its whole width; asking for no width keeps it
  // from counting a width it had before its scroll bar appeared.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(1, m_pList->ItemHeight());
  }

 private:
  CCaptionListBox* m_pList;
};

namespace {

// Slots beyond the tenth repeat the ten colours; the role-play mode never assigns more
// than ten characters.
const QColor ROLE_COLOURS[10] = {
    {255, 0, 0},   {196, 97, 0},  {192, 192, 0}, {116, 190, 0}, {0, 158, 149},
    {0, 115, 158}, {0, 51, 218},  {123, 0, 218}, {180, 0, 196}, {196, 0, 88},
};

const QColor LABEL_BACKGROUND(169, 187, 255), LABEL_BACKGROUND_HIGHLIGHT(201, 193, 191);
const QColor HEADER_BACKGROUND(207, 217, 255), HEADER_BACKGROUND_HIGHLIGHT(225, 212, 191);

// Language 0 is the English text and 1 the Korean one. A unit with fewer texts gives the static
// empty string, so the returned reference stays valid.
const std::string& TextOf(const CaptionUnit& unit, int language) {
  static const std::string empty;
  return size_t(language) < unit.Texts.size() ? unit.Texts[size_t(language)] : empty;
}

}  // namespace

CCaptionListBox::CCaptionListBox(QWidget* parent)
    : QListView(parent), m_pEntries(new CCaptionEntryModel(this)), m_pDelegate(new CCaptionEntryDelegate(this)) {
  // Slots start out mapped to the role of the same number, but GetRoleSlot looks only at the first
  // m_nRoleCount of them.
  for (int s = 0; s < MAX_ROLE_SLOTS; ++s) m_roles[s] = s;
  setModel(m_pEntries);
  setItemDelegate(m_pDelegate);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Lets the view take one entry's size for all of them, so a height change needs the model reset
  // done in Setup.
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  // Outside the entries the list is black.
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::black);
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  viewport()->setAutoFillBackground(true);
  // The signal carries no index; a receiver can ask GetCurSel for the entry.
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { emit EntryDoubleClicked(); });
}

CCaptionListBox::~CCaptionListBox() = default;

// An invalid colour keeps the one in use, and the height is at least 1. The rows are reset even
// when nothing changed, so an existing selection is lost.
bool CCaptionListBox::Setup(QWidget* owner, int itemHeight, const QColor& selectedBackground,
                            const QColor& normalBackground) {
  m_pOwner = owner;
  m_nItemHeight = std::max(1, itemHeight);
  if (selectedBackground.isValid()) m_selectedBackground = selectedBackground;
  if (normalBackground.isValid()) m_normalBackground = normalBackground;
  // Every entry has the same height; the layout asks again.
  m_pEntries->SetRows(m_pEntries->rowCount());
  return true;
}

bool CCaptionListBox::SetFonts(const QFont& labelFont, const QFont& textFont) {
  m_labelFont = labelFont;
  m_textFont = textFont;
  viewport()->update();
  return true;
}

bool CCaptionListBox::SetCaptionData(const CCaptionData* model) {
  if (!model) return false;
  // The old rows go before the pointer changes, so that no row of the old model is looked up in
  // the new one. The new model has to stay valid as long as entries are shown, since painting
  // reads from it.
  RemoveAll();
  m_pModel = model;
  m_pEntries->SetRows(model->GetCaptionCount());
  return true;
}

// Only the rows go; m_pModel stays set, so GetEntryText and GetRoleSlot still answer from it.
void CCaptionListBox::RemoveAll() { m_pEntries->SetRows(0); }

int CCaptionListBox::GetCount() const { return m_pEntries->rowCount(); }

// Index -1 clears the selection and returns false, as does an index out of range, which changes
// nothing. True means that the entry really is the selected one afterwards.
bool CCaptionListBox::SelectCaption(int index) {
  if (index == -1) {
    selectionModel()->clearSelection();
    // Clearing the selection leaves the current entry in place, and it would still be painted
    // highlighted while the list has the focus.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return false;
  }
  if (index < 0 || index >= GetCount()) return false;
  const QModelIndex entry = m_pEntries->index(index);
  selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
  scrollTo(entry, QAbstractItemView::PositionAtTop);
  return GetCurSel() == index;
}

int CCaptionListBox::GetCurSel() const {
  const QModelIndexList sel = selectionModel()->selectedIndexes();
  return sel.isEmpty() ? -1 : sel.front().row();
}

// Both arrays must hold count entries, or MAX_ROLE_SLOTS if that is less, as further ones are
// ignored. The order matters: the position becomes the slot, which sets the colour and the number
// in the label.
bool CCaptionListBox::SetRoles(int count, const int* roles, const std::string* names) {
  if (count < 1 || !roles || !names) return false;
  count = std::min(count, MAX_ROLE_SLOTS);
  for (int s = 0; s < count; ++s) {
    m_roles[s] = roles[s];
    m_names[s] = names[s];
  }
  m_nRoleCount = count;
  viewport()->update();
  return true;
}

void CCaptionListBox::ClearRoles() {
  // With no slots in use GetRoleSlot finds nothing, so entries fall back to the "TTS" label and
  // the plain text colour.
  m_nRoleCount = 0;
  viewport()->update();
}

// Turns a caption's role into the slot assigned to it: with roles {4, 7}, a caption of role 7
// gives slot 1. If a role was assigned twice, the first slot wins; -1 stands for no slot or a bad
// index.
int CCaptionListBox::GetRoleSlot(int caption) const {
  if (!m_pModel || caption < 0 || caption >= m_pModel->GetCaptionCount()) return -1;
  const int role = m_pModel->GetCaptionRole(caption);
  for (int s = 0; s < m_nRoleCount; ++s)
    if (m_roles[s] == role) return s;
  return -1;
}

int CCaptionListBox::GetSelectedRoleSlot() const {
  const int sel = GetCurSel();
  return sel < 0 ? -1 : GetRoleSlot(sel);
}

std::string CCaptionListBox::GetRoleDisplayName(int caption) const {
  const int slot = GetRoleSlot(caption);
  return slot < 0 ? std::string() : m_names[slot];
}

// Returns the model's bytes unconverted. With both languages on, the blank line between them is
// added even if one text is empty, so "Hi" without a Korean text gives "Hi\r\n\r\n".
std::string CCaptionListBox::GetEntryText(int caption) const {
  if (!m_pModel || caption < 0 || caption >= m_pModel->GetCaptionCount()) return {};
  const CaptionUnit& unit = m_pModel->GetCaption(caption);
  std::string text;
  if (m_bShowEnglish) text += TextOf(unit, 0);
  if (m_bShowEnglish && m_bShowKorean) text += "\r\n\r\n";
  if (m_bShowKorean) text += TextOf(unit, 1);
  return text;
}

// Does not check the model or the index; DrawEntry has done so before calling.
QString CCaptionListBox::EntryText(int caption) const {
  // The same text as GetEntryText, converted straight from the model's bytes.
  const CaptionUnit& unit = m_pModel->GetCaption(caption);
  QString text;
  if (m_bShowEnglish) text += Cp949ToQString(TextOf(unit, 0));
  if (m_bShowEnglish && m_bShowKorean) text += QStringLiteral("\n\n");
  if (m_bShowKorean) text += Cp949ToQString(TextOf(unit, 1));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

void CCaptionListBox::ShowLanguage(int language, bool shown) {
  if (language == 0) m_bShowEnglish = shown;
  else if (language == 1) m_bShowKorean = shown;
  else return;
  viewport()->update();
}

bool CCaptionListBox::IsLanguageShown(int language) const {
  return language == 0 ? m_bShowEnglish : language == 1 ? m_bShowKorean : false;
}

// Any slot gives a colour: 12 uses entry 2, and a negative slot uses entry 0.
QColor CCaptionListBox::RoleColour(int slot) { return ROLE_COLOURS[std::max(0, slot) % 10]; }

// Paints the three backgrounds first, then the label, the header and the text over them. A row
// that the model does not have is left unpainted.
void CCaptionListBox::DrawEntry(QPainter& p, int index, const QRect& r, bool highlighted) const {
  if (!m_pModel || index < 0 || index >= m_pModel->GetCaptionCount()) return;
  // right and bottom lie one past the last pixel, unlike QRect::right() and bottom(): left 0 and
  // width 300 give 300, not 299, so the widths below need no correction.
  const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
  // Starting one pixel down leaves a line of the black list background between entries; the height
  // is one less in return, so the box ends exactly where textArea begins.
  const QRect label(left, top + 1, LABEL_WIDTH, HEADER_BOTTOM - 1);
  const QRect header(left + LABEL_WIDTH, top + 1, right - left - LABEL_WIDTH, HEADER_BOTTOM - 1);
  const QRect textArea(left, top + HEADER_BOTTOM, right - left, bottom - top - HEADER_BOTTOM);
  p.fillRect(label, highlighted ? LABEL_BACKGROUND_HIGHLIGHT : LABEL_BACKGROUND);
  p.fillRect(header, highlighted ? HEADER_BACKGROUND_HIGHLIGHT : HEADER_BACKGROUND);
  p.fillRect(textArea, highlighted ? m_selectedBackground : m_normalBackground);
  p.setBackgroundMode(Qt::TransparentMode);
  // Nothing an entry draws reaches into its neighbours.
  p.setClipRect(r);

  const int caption = index;
  const int role = m_pModel->GetCaptionRole(caption);
  static const std::string noName;
  // The role number is checked against the role table before use; outside it the name is empty,
  // which also leaves the header without text.
  const std::string& roleName =
      role >= 0 && role < m_pModel->GetRoleBaseCount() ? m_pModel->GetRoleBase(role).Name : noName;

  const int slot = GetRoleSlot(caption);
  QString labelText;
  QColor textColour = m_plainText;
  if (slot >= 0) {
    const std::string& shown = m_names[slot];
    // A slot that carries the role's own name shows its number, counted from 1, since the header
    // already gives that name. A different name, such as a player's, is shown itself.
    labelText = shown == roleName ? QString::number(slot + 1) : Cp949ToQString(shown);
    textColour = RoleColour(slot);
  } else {
    labelText = QStringLiteral("TTS");
  }

  p.setFont(m_labelFont);
  p.setPen(Qt::black);
  // Moving top and bottom by the same 8 pixels shifts the rectangle down without changing its
  // height.
  p.drawText(label.adjusted(0, 8, 0, 8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, labelText);
  // Without a role name the caption number is left out too.
  if (!roleName.empty()) {
    // Inset on the left and top only, so that the number keeps clear of the list's edge.
    const QRect h = header.adjusted(5, 8, 0, 8);
    p.drawText(h, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Cp949ToQString(roleName));
    p.drawText(h, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, QString::asprintf("[%d]", caption + 1));
  }
  if (m_bShowEnglish || m_bShowKorean) {
    const QString text = EntryText(caption);
    if (!text.isEmpty()) {
      p.setFont(m_textFont);
      p.setPen(textColour);
      p.drawText(textArea.adjusted(5, 5, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    }
  }
}

}  // namespace tv
