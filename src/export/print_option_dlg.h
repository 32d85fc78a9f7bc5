#pragma once
// The print options: which languages, all captions or a range of caption numbers, and
// whether to print or to save the page. The two numbers always stay inside the allowed
// range, and the first never passes the last, while the learner types or steps.

#include <string>
#include <vector>

#include "dialogs/skinned_dialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tv {

class CSpinButton;

class CPrintOptionDlg : public CSkinnedDialog {
  Q_OBJECT

 public:
  enum {
    IDD = 137,
    IDC_ENGLISH = 1110,
    IDC_KOREAN = 1111,
    IDC_ALL_CAPTIONS = 1130,
    IDC_CAPTION_RANGE = 1131,
    IDC_FROM = 1117,
    IDC_FROM_SPIN = 1115,
    IDC_TO = 1118,
    IDC_TO_SPIN = 1116,
    IDC_SAVE_BUTTON = 3,
    IDC_PRINT_BUTTON = 1,
    IDC_CANCEL_BUTTON = 2,
  };
  enum Hit { HIT_PRINT, HIT_SAVE, HIT_CANCEL };
  static const std::vector<HitRect>& PrintHitRects();

  CPrintOptionDlg(QWidget* parent, const std::string& aniSkinPath);

  // The lowest and highest caption number allowed; before the dialog is shown.
  void SetCaptionRange(unsigned minCaption, unsigned maxCaption);
  bool IsSaveToFile() const { return m_bSaveToFile == 1; }

  QCheckBox* EnglishBox() const { return m_pEnglish; }
  QCheckBox* KoreanBox() const { return m_pKorean; }
  QCheckBox* AllBox() const { return m_pAll; }
  QCheckBox* RangeBox() const { return m_pRange; }
  QLineEdit* FromEdit() const { return m_pFromEdit; }
  QLineEdit* ToEdit() const { return m_pToEdit; }
  CSpinButton* FromSpin() const { return m_pFromSpin; }
  CSpinButton* ToSpin() const { return m_pToSpin; }

  unsigned m_nMinCaption = 0;
  unsigned m_nMaxCaption = 0;
  int m_bSaveToFile = 0;
  unsigned m_nTo = 0;
  unsigned m_nFrom = 0;
  int m_bEnglish = 1;
  int m_bKorean = 1;
  int m_bAllCaptions = 0;
  int m_bCaptionRange = 0;

 protected:
  void OnInitDialog() override;
  void OnHit(int index) override;

 private:
  // The controls into the members; false (after the number-entry message) when an edit
  // does not hold a whole number, and then the members keep their values.
  bool ReadControls();
  // The members into the controls; an edit is rewritten only when its text differs.
  void ShowValues();

  void OnChooseAll();
  void OnChooseRange();
  void OnFromSpin(int pos);
  void OnToSpin(int pos);
  void OnFromEdited();
  void OnToEdited();
  void OnPrintOrSave(bool save);

  QCheckBox* m_pEnglish;
  QCheckBox* m_pKorean;
  QCheckBox* m_pAll;
  QCheckBox* m_pRange;
  QLineEdit* m_pFromEdit;
  CSpinButton* m_pFromSpin;
  QLineEdit* m_pToEdit;
  CSpinButton* m_pToSpin;
  QPushButton* m_pSaveButton;
  QPushButton* m_pPrintButton;
  QPushButton* m_pCancelButton;
  bool m_bShowing = false;
};

}  // namespace tv
