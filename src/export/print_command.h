#pragma once
// The main menu's caption printing: the print options, then the page saved where the
// learner chooses or written to "cap.htm" in the installation folder and printed.

#include <string>

class QWidget;

namespace tv {

class CCaptionData;

// aniSkinPath: the ani skin folder in the player's form (GetAniSkinPath);
// installFolder: the installation folder (GetProgramPath). Every outcome is shown to
// the learner; a print runs on after this returns.
void RunPrintCommand(QWidget* parent, const CCaptionData& captions, const std::string& aniSkinPath,
                     const std::string& installFolder);

}  // namespace tv
