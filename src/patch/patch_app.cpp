#include "patch/patch_app.h"

#include "patch/patch_dlg.h"

CTalvenor_Ani_PatchApp theApp;

bool CTalvenor_Ani_PatchApp::InitInstance() {
  CTalvenor_Ani_PatchDlg dlg;
  dlg.DoModal();
  m_exitCode = dlg.ExitCode();
  return false;  // the dialog was the whole program
}
