#include "learning/learning_screen.h"

#include <QLineEdit>

#include "base/qt_text.h"
#include "learning/study_list.h"
#include "mainwnd/main_context.h"
#include "playback/playback_controller.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"
#include "users/user_list.h"

namespace tv {

bool CLearningScreen::OnCommand(int id) {
  if (id == 0) return false;
  if (id == m_buttons.home) {
    m_ctx.SwitchScreen(SCREEN_MAIN);
  } else if (id == m_buttons.help) {
    m_ctx.OpenHelp();
  } else if (id == m_buttons.minimise) {
    m_ctx.Minimise();
  } else if (id == m_buttons.close) {
    m_ctx.ConfirmExit();
  } else if (id == m_buttons.changeDisc) {
    m_ctx.HandleDiscChange(true);
  } else {
    return false;
  }
  return true;
}

bool CLearningScreen::Step(int event, int arg) {
  switch (event) {
    case STEP_PAUSE:
      PauseWork();
      return true;
    case STEP_STOP:
      StopWork(arg == 1);
      return true;
    default:
      return false;
  }
}

void CLearningScreen::OnEnter(int) {}

void CLearningScreen::PauseWork() {
  m_ctx.Board().AllStop(0);
  m_ctx.Controller().Pause();
}

void CLearningScreen::StopWork(bool rewind) {
  m_ctx.Board().AllStop(0);
  m_ctx.Controller().Stop(rewind);
}

// --- role-play

CRolePlayScreen::CRolePlayScreen(CMainContext& ctx)
    : CLearningScreen(ctx, SCREEN_ROLE, {1021, 1059, 1060, 1061, 1087}) {}

bool CRolePlayScreen::Step(int event, int arg) {
  switch (event) {
    case STEP_PAUSE:
    case STEP_STOP:
      CLearningScreen::Step(event, arg);
      m_ctx.SetRoleIndicator(0);
      return true;
    case STEP_CHOOSE_ROLES:
      // Until the role selection arrives the screen is entered with the roles it has.
      return true;
    default:
      return false;
  }
}

// --- pronunciation

CPronunciationScreen::CPronunciationScreen(CMainContext& ctx)
    : CLearningScreen(ctx, SCREEN_PRON, {1027, 1064, 1065, 1066, 1095}) {}

void CPronunciationScreen::OnEnter(int) {
  CStudyList& list = m_ctx.PronList();
  list.SetPosition(m_ctx.Users().iPronIndex);
  if (CSkinText* sentence = m_ctx.Text(1047)) sentence->SetText(Cp949ToQString(list.CurrentText()));
  if (list.CurrentCaption() >= 0) m_ctx.Controller().GoToCaption(list.CurrentCaption());
}

// --- dictation

CDictationScreen::CDictationScreen(CMainContext& ctx)
    : CLearningScreen(ctx, SCREEN_DICT, {1034, 1070, 1071, 1072, 1100}) {}

void CDictationScreen::OnEnter(int) {
  CStudyList& list = m_ctx.DictList();
  list.SetPosition(m_ctx.Users().iDictIndex);
  if (list.CurrentCaption() >= 0) m_ctx.Controller().GoToCaption(list.CurrentCaption());
}

// --- scores

CScoreScreen::CScoreScreen(CMainContext& ctx)
    : CLearningScreen(ctx, SCREEN_SCORE, {1078, 1106, 1107, 1108, 0}) {}

bool CScoreScreen::OnCommand(int id) {
  if (id == 1105) {
    m_ctx.OpenSiteLink();
    return true;
  }
  return CLearningScreen::OnCommand(id);
}

void CScoreScreen::OnEnter(int) {}

}  // namespace tv
