#pragma once
// The settings command of the main menu, as far as the learner's settings go: the
// dialog opens on the current study level and command confidence, and only OK takes
// the level and the confidence back (a confidence other than 4000 or 5000 becomes
// 3000). Nothing is written here; the profile is saved with the learner's data. After
// IDOK the main window clears the dictation's prepared flag, so that the next sentence
// is prepared with the new level.

#include <string>

class QWidget;

namespace tv {

class CMicrophoneMixer;
class CUserList;

// The dialog's result: IDOK, IDCANCEL, or 0 when its picture could not be loaded.
int RunSettingsCommand(QWidget* parent, CMicrophoneMixer& mixer, const std::string& aniSkinPath,
                       CUserList& users);

// The confidence in the registry (3000, 4000, 5000) and the dialog's index for it.
int CncConfToIndex(int cncConf);
int IndexToCncConf(int index);

}  // namespace tv
