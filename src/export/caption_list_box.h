#pragma once
// CCaptionListBox: the script of the film beside the role-play screen's film, one
// entry per caption, the learner's characters marked. This is the list's model side
// and a plain view; the owner-drawn entries come with the role-play screen.

#include <QListWidget>

#include <string>
#include <vector>

namespace tv {

class CCaptionData;

class CCaptionListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit CCaptionListBox(QWidget* parent = nullptr);

  bool Setup(QWidget* owner, int itemHeight, const QColor& selectedBackground,
             const QColor& normalBackground);
  bool SetFonts(const QFont& labelFont, const QFont& textFont);
  // Null is refused. Otherwise one entry per caption of the model.
  bool SetCaptionData(const CCaptionData* model);
  void RemoveAll();
  // Scrolls the entry to the top and selects it; false beyond the last entry.
  bool SelectCaption(int index);
  // -1 when nothing is selected.
  int GetCurSel() const;

  // The learner's characters: up to 30 slots of role number and display name.
  bool SetRoles(int count, const int* roles, const std::string* names);
  int GetRoleCount() const { return static_cast<int>(m_roles.size()); }
  int GetRoleSlot(int caption) const;
  int GetSelectedRoleSlot() const;
  std::string GetRoleDisplayName(int caption) const;
  std::string GetEntryText(int caption) const;
  void ShowLanguage(int language, bool shown);

 signals:
  // LBN_DBLCLK: an entry was double-clicked.
  void EntryDoubleClicked();

 private:
  void RefreshTexts();

  QWidget* m_pOwner = nullptr;
  int m_nItemHeight = 0;
  const CCaptionData* m_pModel = nullptr;
  std::vector<int> m_roles;
  std::vector<std::string> m_names;
  bool m_bShowEnglish = true;
  bool m_bShowKorean = true;
  QFont m_labelFont;
  QFont m_textFont;
};

}  // namespace tv
