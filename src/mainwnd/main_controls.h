#pragma once
// Every control of the main window, by dialog id, and its kind (grouped by the first
// screen that addresses it). The window creates them all from this table at once; the skin shows,
// places and hides them per screen.

#include <span>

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
inline constexpr int VOLUME_SLIDERS[] = {1054, 1149, 1062, 1067, 1073};
inline constexpr int SEEK_SLIDERS[] = {1030, 1150, 1043, 1068, 1050};
inline constexpr int TITLE_TEXTS[] = {1075, 1077, 1137, 1083, 1092, 1098, 1109};
inline constexpr int USER_NAME_TEXTS[] = {1084, 1093, 1099, 1110};

}  // namespace tv
