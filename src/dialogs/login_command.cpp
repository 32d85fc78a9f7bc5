/*
 * Runs the login dialog on the user list, bracketed by BeginLogin before it and FinishLogin after
 * it; FinishLogin is reached only when the dialog returns IDOK.
 */
#include "dialogs/login_command.h"

#include "dialogs/dialog_result.h"
#include "dialogs/login_dlg.h"
#include "users/user_list.h"

namespace tv {

int SwitchUser(QWidget* parent, CUserList& users, const std::string& aniSkinPath,
               const ScoreFilm* film) {
  CLoginDlg dialog(parent, aniSkinPath);
  dialog.SetUserList(&users);
  users.BeginLogin();
  int result = dialog.DoModal();
  if (result != IDOK) return result;  // changes to the list stay in memory
  users.FinishLogin(film);
  return result;
}

}  // namespace tv
