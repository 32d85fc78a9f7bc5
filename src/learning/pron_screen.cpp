#include "learning/pron_screen.h"

#include "base/qt_text.h"
#include "learning/study_list.h"
#include "mainwnd/main_context.h"
#include "playback/playback_controller.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"
#include "users/user_list.h"

namespace tv {

CPronunciationScreen::CPronunciationScreen(CMainContext& ctx)
    : CLearningScreen(ctx, SCREEN_PRON, {1027, 1064, 1065, 1066, 1095}) {}

void CPronunciationScreen::OnEnter(int) {
  CStudyList& list = m_ctx.PronList();
  list.SetPosition(m_ctx.Users().iPronIndex);
  if (CSkinText* sentence = m_ctx.Text(1047)) sentence->SetText(Cp949ToQString(list.CurrentText()));
  if (list.CurrentCaption() >= 0) m_ctx.Controller().GoToCaption(list.CurrentCaption());
}

}  // namespace tv
