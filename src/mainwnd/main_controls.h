#pragma once
// Every control of the main window, by dialog id, and its kind (grouped by the first
// screen that addresses it). The window creates them all from this table at once; the skin shows,
// places and hides them per screen.

#include <span>

#include "learning/dict_ids.h"
#include "learning/pron_ids.h"
#include "learning/role_play_ids.h"
#include "learning/score_ids.h"
#include "mainwnd/film_ids.h"
#include "mainwnd/main_menu_ids.h"

namespace tv {

enum class MainControlKind {
  Button,       // CSkinButton
  Slider,       // CSkinSlider
  Text,         // CSkinText
  Static,       // CSkinStatic (the two graphs of the pronunciation screen)
  LevelMeter,   // CLevelMeter
  MediaPlayer,  // the film (one control on every film-showing screen)
  CaptionList,  // CCaptionListBox
  Combo,        // QComboBox
  RichEdit,     // read-only QTextEdit
  Edit,         // QLineEdit
};

struct MainControlDef {
  int id;
  MainControlKind kind;
};

std::span<const MainControlDef> MainControlTable();

// The five volume sliders and the five seek sliders.
inline constexpr int VOLUME_SLIDERS[] = {film_ids::VOLUME, bar_ids::VOLUME, role_ids::VOLUME, pron_ids::VOLUME,
                                         dict_ids::VOLUME};
inline constexpr int SEEK_SLIDERS[] = {film_ids::SEEK, bar_ids::SEEK, role_ids::SEEK, pron_ids::SEEK, dict_ids::SEEK};
inline constexpr int TITLE_TEXTS[] = {menu_ids::TITLE, film_ids::TITLE, bar_ids::TITLE,  role_ids::TITLE,
                                      pron_ids::TITLE, dict_ids::TITLE, score_ids::TITLE};
inline constexpr int USER_NAME_TEXTS[] = {role_ids::USER_NAME, pron_ids::USER_NAME, dict_ids::USER_NAME,
                                          score_ids::USER_NAME};

}  // namespace tv
