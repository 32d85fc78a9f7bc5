#pragma once
// The control ids of the film screens, by name. The numbers are the
// contract with the skins (their button.ini binds them) and never change.

namespace tv {

// Screen 20, the film in the window.
namespace film_ids {
inline constexpr int FILM = 1000;  // the film itself, on every film-showing screen
inline constexpr int TITLE = 1077;
inline constexpr int CAPTION = 1019;
inline constexpr int SEEK = 1030;
inline constexpr int VOLUME = 1054;
inline constexpr int PLAY = 1005;
inline constexpr int PAUSE = 1006;
inline constexpr int STOP = 1007;
inline constexpr int PREVIOUS = 1016;  // the previous caption
inline constexpr int NEXT = 1017;  // the next caption
inline constexpr int SPEAK = 1020;  // the caption in the standard voice
inline constexpr int VOICE_ON = 1053;  // voice commands on
inline constexpr int VOICE_OFF = 1080;  // voice commands off
inline constexpr int KOREAN = 1081;  // hides the Korean line
inline constexpr int ENGLISH = 1082;  // hides the English line
inline constexpr int CHANGE_DISC = 1079;
inline constexpr int WHOLE_SCREEN = 1055;
inline constexpr int HOME = 1009;
inline constexpr int HELP = 1056;
inline constexpr int MINIMISE = 1057;
inline constexpr int CLOSE = 1058;
}  // namespace film_ids

// Screen 70, the film on the whole screen.
namespace whole_screen_ids {
inline constexpr int CAPTION = 1102;
}  // namespace whole_screen_ids

// Screen 80, the whole screen with the control bar.
namespace bar_ids {
inline constexpr int CAPTION = 1136;  // one line
inline constexpr int TITLE = 1137;
inline constexpr int SEEK = 1150;
inline constexpr int VOLUME = 1149;
inline constexpr int PLAY = 1143;
inline constexpr int PAUSE = 1151;
inline constexpr int STOP = 1146;
inline constexpr int PREVIOUS = 1144;
inline constexpr int NEXT = 1145;
inline constexpr int SPEAK = 1142;
inline constexpr int ENGLISH = 1147;
inline constexpr int KOREAN = 1148;
inline constexpr int CHANGE_DISC = 1152;
inline constexpr int BACK = 1138;  // back to the film in the window
inline constexpr int HELP = 1139;
inline constexpr int MINIMISE = 1140;
inline constexpr int CLOSE = 1141;
}  // namespace bar_ids

}  // namespace tv
