#pragma once
// CCaptionListBox: the script of the film beside the role-play screen's film, one
// entry per caption. Every entry is painted from the caption model at the moment it is
// drawn (the list keeps no texts of its own): a label box with the learner's slot
// number, the name the learner gave the character or "TTS", a header with the
// character's name and the caption number, and the caption in English and/or Korean,
// coloured by the learner's role.

#include <QColor>
#include <QFont>
#include <QListView>

#include <string>
#include <vector>

class QPainter;

namespace tv {

class CCaptionData;
class CCaptionEntryModel;
class CCaptionEntryDelegate;

class CCaptionListBox : public QListView {
  Q_OBJECT
 public:
  static constexpr int MAX_ROLE_SLOTS = 30;
  // Parts of an entry, relative to its top-left corner.
  static constexpr int LABEL_WIDTH = 65;
  static constexpr int HEADER_BOTTOM = 30;

  explicit CCaptionListBox(QWidget* parent = nullptr);
  ~CCaptionListBox() override;

  // An invalid colour keeps the default background.
  bool Setup(QWidget* owner, int itemHeight, const QColor& selectedBackground,
             const QColor& normalBackground);
  bool SetFonts(const QFont& labelFont, const QFont& textFont);
  // Null is refused. Otherwise one entry per caption of the model, nothing selected.
  bool SetCaptionData(const CCaptionData* model);
  void RemoveAll();
  int GetCount() const;
  // Scrolls the entry to the top and selects it; false beyond the last entry. -1
  // clears the selection (and returns false).
  bool SelectCaption(int index);
  // -1 when nothing is selected.
  int GetCurSel() const;

  // The learner's characters: up to 30 slots of role number and display name (CP949).
  // False, and nothing changed, for a count below 1 or missing arrays.
  bool SetRoles(int count, const int* roles, const std::string* names);
  int GetRoleCount() const { return m_nRoleCount; }
  void ClearRoles();
  int GetRoleSlot(int caption) const;
  int GetSelectedRoleSlot() const;
  std::string GetRoleDisplayName(int caption) const;
  std::string GetEntryText(int caption) const;
  // language 0 English, 1 Korean; any other changes nothing.
  void ShowLanguage(int language, bool shown);
  bool IsLanguageShown(int language) const;

  int ItemHeight() const { return m_nItemHeight; }
  // The text colour of a learner slot.
  static QColor RoleColour(int slot);
  // Draws entry `index` into rect, as the list paints it.
  void DrawEntry(QPainter& p, int index, const QRect& rect, bool highlighted) const;

 signals:
  // LBN_DBLCLK: an entry was double-clicked.
  void EntryDoubleClicked();

 private:
  QString EntryText(int caption) const;

  QWidget* m_pOwner = nullptr;
  int m_nItemHeight = 126;
  QColor m_plainText = QColor(0, 0, 0);
  QColor m_selectedBackground = QColor(255, 236, 191);
  QColor m_normalBackground = QColor(255, 255, 255);
  QFont m_labelFont;
  QFont m_textFont;
  int m_nRoleCount = 0;
  int m_roles[MAX_ROLE_SLOTS];
  std::string m_names[MAX_ROLE_SLOTS];
  const CCaptionData* m_pModel = nullptr;
  bool m_bShowEnglish = true;
  bool m_bShowKorean = true;
  CCaptionEntryModel* m_pEntries;
  CCaptionEntryDelegate* m_pDelegate;
};

}  // namespace tv
