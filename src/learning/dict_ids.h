#pragma once
// The control ids of screen 50, dictation, by name. The numbers are the
// contract with the skins (their button.ini binds them) and never change.

namespace tv {

// Screen 50, dictation.
namespace dict_ids {
inline constexpr int CHARACTER_BOX = 1091;
inline constexpr int PRACTICE_BOX = 1123;
inline constexpr int PRACTICE_BUTTON = 1126;  // 50문장
inline constexpr int CHARACTER_BUTTON = 1127;  // 등장인물
inline constexpr int TITLE = 1098;
inline constexpr int USER_NAME = 1099;
inline constexpr int BLANKED_VIEW = 1037;  // the sentence with its blanks
inline constexpr int MARKED_VIEW = 1039;  // the marked sentence
inline constexpr int ANSWER = 1049;
inline constexpr int TRANSLATION = 1040;  // the translation or the hint
inline constexpr int SCORE = 1051;
inline constexpr int AVERAGE = 1052;
inline constexpr int SEEK = 1050;
inline constexpr int VOLUME = 1073;
inline constexpr int PLAY = 1032;
inline constexpr int PREVIOUS = 1035;
inline constexpr int NEXT = 1036;
inline constexpr int SPEAK = 1038;  // the sentence in the standard voice
inline constexpr int SHOW_ANSWER = 1101;
inline constexpr int TRANSLATION_BUTTON = 1033;
inline constexpr int CHANGE_DISC = 1100;
inline constexpr int HOME = 1034;
inline constexpr int HELP = 1070;
inline constexpr int MINIMISE = 1071;
inline constexpr int CLOSE = 1072;
}  // namespace dict_ids

}  // namespace tv
