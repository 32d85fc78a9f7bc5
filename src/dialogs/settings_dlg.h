#pragma once
// The settings dialog: the current learner's study level, the name of the sound card's
// mixer, and microphone optimisation (the microphone made the recording source at two
// thirds of its recording volume). The level takes effect when the caller reads it
// after OK; the microphone is set at once and stays set after Cancel.

#include <string>
#include <vector>

#include "dialogs/skinned_dialog.h"

class QCheckBox;
class QLabel;

namespace tv {

class CMicrophoneMixer;

class CSettingsDlg : public CSkinnedDialog {
  Q_OBJECT

 public:
  enum { IDD = 136, IDC_LEVEL0 = 1104, IDC_LEVEL1 = 1105, IDC_LEVEL2 = 1106, IDC_DEVICE_NAME = 1108 };
  enum Hit { HIT_OPTIMISE, HIT_OK, HIT_CANCEL };
  static const std::vector<HitRect>& SettingsHitRects();

  CSettingsDlg(QWidget* parent, const std::string& aniSkinPath);

  // The process's mixer (not owned). A null pointer is refused.
  bool SetMixer(CMicrophoneMixer* mixer);

  // IDOK, IDCANCEL, or 0 when the picture cannot be loaded (after its message) or no
  // mixer was given.
  int DoModal();

  QCheckBox* LevelBox(int level) const { return m_pLevel[level]; }
  QLabel* DeviceNameLabel() const { return m_pDeviceName; }

  // The voice-command confidence as an index 0..2: kept for the caller, not shown.
  int m_nCncConfIndex = 0;
  std::string m_strDeviceName;
  // The chosen level 0..2; set by the caller, -1 until then.
  int m_nStudyLevel = -1;
  int m_bLevel0 = 0;
  int m_bLevel1 = 0;
  int m_bLevel2 = 0;

 protected:
  void OnInitDialog() override;
  void OnHit(int index) override;

 private:
  void ChooseLevel(int level);
  void ReadControls();
  void ShowValues();
  void OnOptimiseMicrophone();

  CMicrophoneMixer* m_pMixer = nullptr;
  QCheckBox* m_pLevel[3];
  QLabel* m_pDeviceName;
};

}  // namespace tv
