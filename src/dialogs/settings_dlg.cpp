/*
 * Shows three check boxes that act as one choice of study level, displays the mixer's device name
 * and sets up the microphone. The caller puts the level in m_nStudyLevel before DoModal and reads
 * it after IDOK; in between, ChooseLevel keeps that number and the three flags in step, and
 * ShowValues copies the flags to the boxes. SetMixer must come first, or DoModal returns 0.
 * Microphone changes go to the mixer at once, so Cancel does not undo them.
 */
#include "dialogs/settings_dlg.h"

#include <QCheckBox>
#include <QLabel>

#include "audio/microphone_mixer.h"
#include "dialogs/dialog_result.h"
#include "platform/msgbox.h"
#include "skin/dib.h"

namespace tv {
namespace {

const char* const SKIN_ERROR_TEXT = "스킨 이미지 오류입니다.\r\n\r\nTalvenor를 다시 설치하십시요.";
const char* const MIC_FAILED_TEXT = "마이크 선정 실패";
const char* const MIC_DONE_TEXT = "마이크 최적화 성공";
const char* const NO_SOUND_CARD_TEXT = "사운드 카드를 찾을 수 없습니다.";

}  // namespace

const std::vector<HitRect>& CSettingsDlg::SettingsHitRects() {
  static const std::vector<HitRect> rects = {
      {199, 275, 391, 298},  // Microphone optimisation
      {137, 321, 193, 355},  // OK
      {245, 321, 300, 355},  // Cancel
  };
  return rects;
}

CSettingsDlg::CSettingsDlg(QWidget* parent, const std::string& aniSkinPath)
    : CSkinnedDialog(parent, aniSkinPath, "config.bmp", SettingsHitRects()),
      m_pDeviceName(new QLabel(this)) {
  const int ids[3] = {IDC_LEVEL0, IDC_LEVEL1, IDC_LEVEL2};
  const int tops[3] = {38, 62, 86};
  for (int level = 0; level < 3; ++level) {
    m_pLevel[level] = new QCheckBox(this);
    m_pLevel[level]->setObjectName(QString::number(ids[level]));
    m_pLevel[level]->setGeometry(DialogUnitsToPixels(68, tops[level], 8, 8));
    // Qt emits clicked for the learner's clicks but not for setChecked, so ShowValues can set the
    // boxes without coming back into ChooseLevel.
    connect(m_pLevel[level], &QCheckBox::clicked, this, [this, level] { ChooseLevel(level); });
  }
  m_pDeviceName->setObjectName(QString::number(IDC_DEVICE_NAME));
  m_pDeviceName->setGeometry(DialogUnitsToPixels(57, 158, 114, 13));
  m_pDeviceName->setAlignment(Qt::AlignCenter);
  // Keeps a device name that happens to look like markup from being rendered as rich text.
  m_pDeviceName->setTextFormat(Qt::PlainText);
}

bool CSettingsDlg::SetMixer(CMicrophoneMixer* mixer) {
  if (!mixer) return false;
  m_pMixer = mixer;
  return true;
}

int CSettingsDlg::DoModal() {
  if (m_pMixer) return CSkinnedDialog::DoModal();
  // Without a mixer the dialog does not open, silently; a missing picture is still
  // reported first, as opening would.
  CDib picture;
  if (!picture.Load(PicturePath())) ShowMessageBox(parentWidget(), QString::fromUtf8(SKIN_ERROR_TEXT));
  return 0;
}

void CSettingsDlg::OnInitDialog() {
  m_pMixer->FindMicrophoneLine();
  m_strDeviceName = m_pMixer->GetDeviceName();
  // An empty field tells the learner nothing: say that there is no sound card.
  if (m_strDeviceName.empty()) m_strDeviceName = NO_SOUND_CARD_TEXT;
  // A level outside 0 to 2 is left in m_nStudyLevel: 7 ticks no box here, and OK without a click
  // hands 7 back.
  if (m_nStudyLevel >= 0 && m_nStudyLevel <= 2) ChooseLevel(m_nStudyLevel);
  // Still needed when ChooseLevel was skipped, since the device name would otherwise not appear.
  ShowValues();
}

// Clicking the ticked box has already unticked it when this runs; ShowValues ticks it again, so a
// level can be replaced but not switched off.
void CSettingsDlg::ChooseLevel(int level) {
  m_nStudyLevel = level;
  m_bLevel0 = level == 0;
  m_bLevel1 = level == 1;
  m_bLevel2 = level == 2;
  ShowValues();
}

// Refreshes the flags alone; m_nStudyLevel is already current, because each click went through
// ChooseLevel.
void CSettingsDlg::ReadControls() {
  m_bLevel0 = m_pLevel[0]->isChecked();
  m_bLevel1 = m_pLevel[1]->isChecked();
  m_bLevel2 = m_pLevel[2]->isChecked();
}

void CSettingsDlg::ShowValues() {
  m_pLevel[0]->setChecked(m_bLevel0 != 0);
  m_pLevel[1]->setChecked(m_bLevel1 != 0);
  m_pLevel[2]->setChecked(m_bLevel2 != 0);
  // Sound systems name their devices in UTF-8.
  m_pDeviceName->setText(QString::fromStdString(m_strDeviceName));
}

void CSettingsDlg::OnHit(int index) {
  switch (index) {
    case HIT_OPTIMISE: OnOptimiseMicrophone(); break;
    case HIT_OK:
      ReadControls();
      done(IDOK);
      break;
    case HIT_CANCEL: done(IDCANCEL); break;
    default: break;
  }
}

void CSettingsDlg::OnOptimiseMicrophone() {
  // The input is selected only after it has been found, and a failure of either step returns
  // before the volume is touched.
  if (!m_pMixer->FindMicrophoneInput() || !m_pMixer->SelectMicrophoneInput(1)) {
    ShowMessageBox(this, QString::fromUtf8(MIC_FAILED_TEXT));
    return;
  }
  m_pMixer->SetMicrophoneVolume();  // a refused volume still counts as optimised
  ShowMessageBox(this, QString::fromUtf8(MIC_DONE_TEXT));
}

}  // namespace tv
