/*
 * Runs the start-up checks in order and calls the main dialog function only when all have passed.
 */
#include "app/player_app.h"

#include "app/app_paths.h"
#include "platform/instance_lock.h"
#include "platform/msgbox.h"

namespace {

// Held until the process ends, like the mutex handle that is never closed.
tv::CInstanceLock& InstanceLock() {
  // Built on the first call and kept until exit, so the lock outlasts InitInstance.
  static tv::CInstanceLock lock;
  return lock;
}

}  // namespace

CPlayerApp::CPlayerApp(MainDialogRunner runMainDialog) : m_runMainDialog(std::move(runMainDialog)) {}

bool CPlayerApp::InitInstance() {
  if (!InstanceLock().Acquire(INSTANCE_MUTEX_NAME)) {
    tv::ShowMessageBox(nullptr, QStringLiteral("Talvenor가 이미 실행 중입니다."));
    return false;
  }

  if (!theAppPaths.ReadProgramPath()) return false;

  if (!theAppPaths.FindDisc()) {
    // Each OK searches again, without limit; any other answer ends the start.
    for (;;) {
      tv::MsgAnswer answer = tv::ShowMessageBox(
          nullptr,
          QStringLiteral("CD-ROM에 학습 CD 타이틀을 삽입하신 후 확인 버튼을 눌러주세요.\r\n"
                         "취소버튼을 누르시면 종료됩니다."),
          tv::kTalvenorCaption, tv::MsgButtons::OkCancel);
      if (answer != tv::MsgAnswer::Ok) return false;
      if (theAppPaths.FindDisc()) break;
    }
  }

  if (m_runMainDialog) m_runMainDialog();
  return false;
}
