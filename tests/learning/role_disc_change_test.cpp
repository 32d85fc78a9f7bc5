// The disc changed while the role choice is open: the choice ends on the film it was
// made for, then the new film is loaded and starts without roles.

#include <QListWidget>
#include <QTest>

#include <filesystem>

#include "learning/learner_roles.h"
#include "learning/role_select_dlg.h"
#include "main_dlg_fixture.h"
#include "platform/winmsg.h"
#include "qt_modal.h"
#include "skin/screen_table.h"

namespace tv::test {
namespace {

const QString INSERT_DISC = QStringLiteral(
    "CD-ROM에 학습 CD 타이틀을 삽입하신 후 확인 버튼을 눌러주세요.\r\n취소버튼을 누르시면 종료됩니다.");

using RoleDiscChangeTest = MainDlgFixture;

TEST_F(RoleDiscChangeTest, ADiscChangedWhileTheRoleChoiceIsOpenWaitsForIt) {
  DiscLayout three;
  three.roles = 3;
  ASSERT_TRUE(Start(three));
  LogIn();
  ASSERT_TRUE(m_dlg->Users().PrepareScores(&m_dlg->Captions()));

  // The new disc, asked for by the prompt, holds a film of one character.
  bool swapped = false;
  m_onBox = [&](const MsgBoxRequest& r) {
    if (r.text != INSERT_DISC || swapped) return;
    DiscLayout one;
    one.roles = 1;
    MakeDisc(one);
    swapped = true;
  };
  m_answers = {MsgAnswer::Ok};
  tv_test::WhenModal<CRoleSelectDlg>([this](CRoleSelectDlg* d) {
    ASSERT_EQ(d->ListBox()->count(), 3);
    // The disc goes out while the learner chooses the third character.
    std::filesystem::rename(m_disc, m_disc + "-old");
    m_dlg->OnWinMessage(CWinMessageEvent(WM_DEVICECHANGE, 0x8004, 0));
    d->ListBox()->item(2)->setSelected(true);
    QTest::mouseClick(d, Qt::LeftButton, {}, d->HitRects()[CRoleSelectDlg::HIT_OK].Center());
  });
  Press(menu_ids::ROLE_PLAY);
  // Chosen on the old film, for the old film.
  EXPECT_FALSE(swapped) << "the film changed under the open dialog";

  // The held-back change follows: the new film, no roles, the main menu.
  QTRY_VERIFY_WITH_TIMEOUT(swapped && !m_dlg->IsBusy(), 5000);
  EXPECT_EQ(m_dlg->Captions().GetRolePlayCount(), 1);
  EXPECT_EQ(m_dlg->Roles().count, 0);
  EXPECT_EQ(m_dlg->CaptionList()->GetRoleCount(), 0);
  EXPECT_EQ(Screen(), SCREEN_MAIN);
  EXPECT_FALSE(m_dlg->IsEnded());
}

}  // namespace
}  // namespace tv::test
