#include "learning/score_screen.h"

#include "base/qt_text.h"
#include "learning/study_list.h"
#include "mainwnd/main_context.h"
#include "playback/playback_controller.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"
#include "users/user_list.h"

namespace tv {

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
