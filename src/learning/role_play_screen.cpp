#include "learning/role_play_screen.h"

#include "base/qt_text.h"
#include "learning/study_list.h"
#include "mainwnd/main_context.h"
#include "playback/playback_controller.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"
#include "users/user_list.h"

namespace tv {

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

}  // namespace tv
