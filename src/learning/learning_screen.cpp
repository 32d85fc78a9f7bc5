#include "learning/learning_screen.h"

#include <QLineEdit>

#include "base/qt_text.h"
#include "learning/study_list.h"
#include "learning/screen_host.h"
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

void CLearningScreen::OnSpeechMessage(unsigned, uintptr_t, intptr_t) {}

void CLearningScreen::PauseWork() {
  m_ctx.Board().AllStop(0);
  m_ctx.Controller().Pause();
}

void CLearningScreen::StopWork(bool rewind) {
  m_ctx.Board().AllStop(0);
  m_ctx.Controller().Stop(rewind);
}

}  // namespace tv
