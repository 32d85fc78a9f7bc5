/*
 * Carries the study level and the confidence from the user list into the settings dialog, and back
 * again after IDOK; with other results both stay as they were.
 */
#include "dialogs/settings_command.h"

#include "dialogs/dialog_result.h"
#include "dialogs/settings_dlg.h"
#include "users/user_list.h"

namespace tv {

// Unlisted values share index 0 with 3000, so 3500 opens as index 0 and comes back from
// IndexToCncConf as 3000.
int CncConfToIndex(int cncConf) {
  switch (cncConf) {
    case 4000: return 1;
    case 5000: return 2;
    default: return 0;
  }
}

int IndexToCncConf(int index) {
  switch (index) {
    case 1: return 4000;
    case 2: return 5000;
    default: return 3000;
  }
}

int RunSettingsCommand(QWidget* parent, CMicrophoneMixer& mixer, const std::string& aniSkinPath,
                       CUserList& users) {
  CSettingsDlg dialog(parent, aniSkinPath);
  if (!dialog.SetMixer(&mixer)) return 0;
  dialog.m_nStudyLevel = users.iStudyLevel;
  dialog.m_nCncConfIndex = CncConfToIndex(users.iCncConf);
  const int result = dialog.DoModal();
  if (result != IDOK) return result;
  users.iStudyLevel = dialog.m_nStudyLevel;
  users.iCncConf = IndexToCncConf(dialog.m_nCncConfIndex);
  return result;
}

}  // namespace tv
