#include "learning/dict_screen.h"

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

CDictationScreen::CDictationScreen(CMainContext& ctx)
    : CLearningScreen(ctx, SCREEN_DICT, {1034, 1070, 1071, 1072, 1100}) {}

bool CDictationScreen::OnCommand(int id) {
  // The dialog's default command (Enter) checks the answer when the answer has the focus.
  if (id == 1) {
    if (QLineEdit* edit = m_ctx.AnswerEdit(); edit && edit->hasFocus()) OnAnswerEntered();
    return true;
  }
  return CLearningScreen::OnCommand(id);
}

void CDictationScreen::OnEnter(int) {
  CStudyList& list = m_ctx.DictList();
  list.SetPosition(m_ctx.Users().iDictIndex);
  if (list.CurrentCaption() >= 0) m_ctx.Controller().GoToCaption(list.CurrentCaption());
}

}  // namespace tv
