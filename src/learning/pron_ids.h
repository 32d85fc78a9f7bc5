#pragma once
// The control ids of screen 40, sentence pronunciation, by name. The numbers are the
// contract with the skins (their button.ini binds them) and never change.

namespace tv {

// Screen 40, sentence pronunciation.
namespace pron_ids {
inline constexpr int CHARACTER_BOX = 1090;
inline constexpr int PRACTICE_BOX = 1122;
inline constexpr int PRACTICE_BUTTON = 1124;  // 50문장
inline constexpr int CHARACTER_BUTTON = 1125;  // 등장인물
inline constexpr int TITLE = 1092;
inline constexpr int USER_NAME = 1093;
inline constexpr int SENTENCE = 1047;
inline constexpr int VOICE_GRAPH = 1046;
inline constexpr int WORD_GRAPH = 1048;
inline constexpr int VERDICT = 1044;
inline constexpr int HINT_BUTTON = 1045;
inline constexpr int HINT = 1128;  // the translation or the weak sounds
inline constexpr int SEEK = 1068;
inline constexpr int VOLUME = 1067;
inline constexpr int INDICATOR = 1120;
inline constexpr int METER = 1094;
inline constexpr int PLAY = 1024;
inline constexpr int PAUSE = 1025;
inline constexpr int PREVIOUS = 1028;
inline constexpr int NEXT = 1029;
inline constexpr int FILM_VOICE = 1031;  // the sentence from the film
inline constexpr int REPLAY = 1096;  // 내발음 듣기
inline constexpr int AUTO_OFF = 1069;  // the "off" button; the "on" button posts it
inline constexpr int AUTO_ON = 1097;  // the "on" button; the "off" button posts it
inline constexpr int CHANGE_DISC = 1095;
inline constexpr int HOME = 1027;
inline constexpr int HELP = 1064;
inline constexpr int MINIMISE = 1065;
inline constexpr int CLOSE = 1066;
}  // namespace pron_ids

}  // namespace tv
