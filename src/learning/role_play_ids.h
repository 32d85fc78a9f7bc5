#pragma once
// The control ids of screen 30, role-play, by name. The numbers are the
// contract with the skins (their button.ini binds them) and never change.

namespace tv {

// Screen 30, role-play.
namespace role_ids {
inline constexpr int CAPTION_LIST = 1008;
inline constexpr int TITLE = 1083;
inline constexpr int USER_NAME = 1084;
inline constexpr int CAPTION = 1085;
inline constexpr int SEEK = 1043;
inline constexpr int VOLUME = 1062;
inline constexpr int INDICATOR = 1121;  // the listening indicator and its line
inline constexpr int METER = 1086;  // the level meter
inline constexpr int PLAY = 1014;
inline constexpr int PAUSE = 1042;
inline constexpr int STOP = 1015;
inline constexpr int PREVIOUS = 1022;
inline constexpr int NEXT = 1023;
inline constexpr int FILM_VOICE = 1026;  // the other characters' lines from the film
inline constexpr int STANDARD_VOICE = 1041;  // the other characters' lines in the standard voice
inline constexpr int KOREAN = 1088;
inline constexpr int ENGLISH = 1089;
inline constexpr int CHOOSE_ROLES = 1063;
inline constexpr int CHANGE_DISC = 1087;
inline constexpr int HOME = 1021;
inline constexpr int HELP = 1059;
inline constexpr int MINIMISE = 1060;
inline constexpr int CLOSE = 1061;
}  // namespace role_ids

}  // namespace tv
