#pragma once
// The log-in command of the main menu, as far as the user list goes: the previous
// learner's record is saved, the dialog runs, and after a log-in the list is saved,
// the profile reset and the new learner's record loaded for the film. The main window
// then shows the name on its screens and resets its study lists when the result is
// IDOK and the list has a current user. Whatever the result, the logged-in learner
// may have been removed in the dialog: then nobody is logged in any more, and the
// name shown on the screens is no one's.

#include <string>

#include "users/score_film.h"

class QWidget;

namespace tv {

class CUserList;

// The dialog's result: IDOK, IDCANCEL, or 0 when its picture could not be loaded.
int SwitchUser(QWidget* parent, CUserList& users, const std::string& aniSkinPath,
               const ScoreFilm* film);

template <ScoreFilmSource Model>
int SwitchUser(QWidget* parent, CUserList& users, const std::string& aniSkinPath,
               const Model* model) {
  if (!model) return SwitchUser(parent, users, aniSkinPath, static_cast<const ScoreFilm*>(nullptr));
  ScoreFilm film = ScoreFilmOf(*model);
  return SwitchUser(parent, users, aniSkinPath, &film);
}

}  // namespace tv
