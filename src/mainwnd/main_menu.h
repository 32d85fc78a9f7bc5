#pragma once
// Screen 10, the main menu, and what loads a learning title: the speech engine for a
// film part, the film, captions and choice lists, the change to the other part of a
// two-part title, the change of disc, the exit question, help and the web site.

#include <string>

#include "learning/screen.h"

namespace tv {

class CMainDlg;
class CReviewLine;

// The maker's web site unless HKCU "Software\Vantrel\Talvenor_Ani\" "Site Address" says
// otherwise.
inline constexpr const char* DEFAULT_SITE_ADDRESS = "https://www.ostrivane.co.kr/";

class CMainMenu : public CScreen {
 public:
  explicit CMainMenu(CMainDlg& dlg);

  bool SetUpControls() override;
  bool OnCommand(int id) override;
  // Another disc: the main menu again.
  void OnTitleChanged(bool otherDisc) override;
  bool InitSpeechEngine(int part);
  // The engine's part of it, without the message: safe off the window's thread while
  // nothing else uses the engine.
  bool StartSpeechEngine(int part);
  // The grammar's own message when the part's grammar does not load, else the engine's.
  void ShowSpeechEngineFailure(int part = 0);
  bool DetectTitle();
  bool LoadTitle(int part);
  bool SwitchPart();
  bool HandleDiscChange(bool eject);
  bool ConfirmExit();
  void OpenHelp();
  void OpenSiteLink();
  // The log-in command (button 1076).
  void SwitchUser();
  // The settings command (button 1074).
  void OnSettings();
  // Counts the learner's sentences due for review again ("복습할 문장 N개").
  void ShowReviewCount();

  // The site address as set (or the default).
  static std::string SiteAddress();
  // The help file to open: help.chm when the installation has it, else the help page.
  static std::string HelpTarget();

 private:
  void Open(const std::string& target);

  CMainDlg& m_dlg;
  CReviewLine* m_pReviewLine = nullptr;  // a child of the window, made at the first count
};

}  // namespace tv
