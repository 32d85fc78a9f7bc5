// The screen state machine of the main window: the switch between screens with its
// log-in rule, what leaving and entering each screen does, and the routing of commands
// to the current screen's handler.

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "learning/caption_list_box.h"
#include "learning/dict_screen.h"
#include "learning/graphs.h"
#include "learning/pron_screen.h"
#include "learning/role_play_screen.h"
#include "learning/score_screen.h"
#include "mainwnd/main_dlg.h"
#include "mainwnd/main_menu.h"
#include "mainwnd/movie_screen.h"
#include "mainwnd/trace.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"

namespace tv {

namespace {

bool IsFilmScreen(int code) { return code == SCREEN_MOVIE || code == SCREEN_MOVIEFS || code == SCREEN_MOVIEFS2; }

}  // namespace

CLearningScreen* CMainDlg::LearningScreen(int code) {
  auto it = m_learningScreens.find(code);
  return it == m_learningScreens.end() ? nullptr : it->second;
}

void CMainDlg::LeaveScreen(int oldScreen, int newScreen) {
  switch (oldScreen) {
    case SCREEN_MOVIE:
    case SCREEN_MOVIEFS:
    case SCREEN_MOVIEFS2:
      // Among the three film screens the film plays on.
      if (IsFilmScreen(newScreen) && newScreen != oldScreen) break;
      m_users.SavedMoviePosition = m_controller.GetPosition();
      m_pBoard->CNCStop();
      m_controller.Pause();
      m_pBoard->AllStop(0);
      if (oldScreen != SCREEN_MOVIE) {
        m_pPlayer->SetBoolProperty(PLAYER_PROP_23, false);
        m_pPlayer->SetBoolProperty(PLAYER_PROP_26, false);
      }
      break;
    case SCREEN_ROLE:
      m_users.iRoleIndex = CaptionList()->GetCurSel();
      m_pRole->Step(STEP_PAUSE, 1);
      break;
    case SCREEN_PRON:
      m_users.iPronIndex = m_pronList.Position;
      m_pPron->Step(STEP_PAUSE, 1);
      break;
    case SCREEN_DICT:
      m_users.iDictIndex = m_dictList.Position;
      m_pDict->Step(STEP_PAUSE, 1);
      break;
    default:
      break;
  }
}

void CMainDlg::SetPlayPauseStates(int playId, int pauseId, int32_t state) {
  switch (state) {
    case PLAYSTATE_STOPPED:
      Button(playId)->SetDisplayState(0);
      Button(pauseId)->SetDisplayState(0);
      break;
    case PLAYSTATE_PAUSED:
      Button(playId)->SetDisplayState(0);
      Button(pauseId)->SetDisplayState(2);
      break;
    case PLAYSTATE_PLAYING:
      Button(playId)->SetDisplayState(2);
      Button(pauseId)->SetDisplayState(0);
      break;
    default:
      break;
  }
}

void CMainDlg::EnterScreen(int oldScreen, int newScreen, bool* stay) {
  *stay = false;
  switch (newScreen) {
    case SCREEN_MOVIE:
    case SCREEN_MOVIEFS2: {
      const int play = newScreen == SCREEN_MOVIE ? 1005 : 1143;
      const int pause = newScreen == SCREEN_MOVIE ? 1006 : 1151;
      const int seek = newScreen == SCREEN_MOVIE ? 1030 : 1150;
      if (IsFilmScreen(oldScreen) && oldScreen != newScreen) {
        SetPlayPauseStates(play, pause, m_pPlayer->GetPlayState());
      } else {
        m_controller.SeekTo(m_users.SavedMoviePosition);
        Slider(seek)->SetPos(static_cast<int>(m_users.SavedMoviePosition));
      }
      break;
    }
    case SCREEN_MOVIEFS:
      // Where the window stood, to put it back when the film returns to it.
      if (oldScreen == SCREEN_MOVIE) m_windowPlace = pos();
      break;
    case SCREEN_ROLE: {
      m_pRole->OnEnter(oldScreen);
      if (CaptionList()->GetRoleCount() == 0 && !m_pRole->Step(CRolePlayScreen::STEP_CHOOSE_ROLES, 1)) {
        *stay = true;
        return;
      }
      // Entered again by a part change, the film stays at the new part's beginning.
      if (CaptionList()->SelectCaption(m_users.iRoleIndex) && oldScreen != SCREEN_ROLE)
        m_controller.GoToCaption(m_users.iRoleIndex);
      break;
    }
    case SCREEN_PRON:
      m_pPron->OnEnter(oldScreen);
      break;
    case SCREEN_DICT:
      m_pDict->OnEnter(oldScreen);
      break;
    case SCREEN_SCORE:
      m_pScore->OnEnter(oldScreen);
      break;
    default:
      break;
  }
  // Voice commands listen on every film screen while they are switched on; leaving
  // the film screens (or a screen for itself) stopped them.
  if (IsFilmScreen(newScreen) && (!IsFilmScreen(oldScreen) || oldScreen == newScreen))
    m_pMovie->ResumeVoiceCommands();
}

bool CMainDlg::SwitchScreen(int newScreen) {
  const int oldScreen = g_nScreen;
  if (newScreen != SCREEN_MAIN && !m_users.HasCurrentUser()) {
    Message(QStringLiteral("로그인 하여 주십시요."));
    return false;
  }
  LeaveScreen(oldScreen, newScreen);
  bool stay = false;
  EnterScreen(oldScreen, newScreen, &stay);
  if (stay) return true;

  m_skin.SelectScreen(newScreen);
  if (newScreen == SCREEN_MOVIEFS) {
    // The whole screen the window is on.
    setGeometry(ScreenGeometry());
    show();
  } else if (newScreen == SCREEN_MOVIE && (oldScreen == SCREEN_MOVIEFS || oldScreen == SCREEN_MOVIEFS2) &&
             m_windowPlace) {
    move(*m_windowPlace);
  }
  g_nScreen = newScreen;
  update();
  if (newScreen == SCREEN_MOVIE || newScreen == SCREEN_MOVIEFS) {
    m_controller.Sync();
    ShowCaption(m_controller.GetCurrent());
  } else if (newScreen == SCREEN_DICT) {
    if (QLineEdit* edit = AnswerEdit()) edit->setFocus();
  }
  UpdateTimeDisplay(true);
  TheTrace().Screen(oldScreen, newScreen);
  return true;
}

bool CMainDlg::OnCommand(int id) {
  // While a title is reloaded no screen command runs.
  if (m_bBusy) return false;
  const int screen = g_nScreen;
  TheTrace().Command(screen, id);
  // The film's length is known once the film has loaded: every screen's seek slider
  // spans it.
  SetSeekRanges();
  switch (screen) {
    case SCREEN_MAIN:
      m_pMainMenu->OnMainMenuCommand(id);
      break;
    case SCREEN_MOVIE:
      m_pMovie->OnMovieCommand(id);
      break;
    case SCREEN_MOVIEFS:
      m_pMovie->OnMovieFsCommand(id);
      return true;
    case SCREEN_MOVIEFS2:
      m_pMovie->OnMovieFs2Command(id);
      break;
    default:
      if (CLearningScreen* s = LearningScreen(screen)) s->OnCommand(id);
      break;
  }
  // Enter and Escape never close the player.
  return true;
}

}  // namespace tv
