#pragma once
// The control ids of screen 60, scores, by name. The numbers are the
// contract with the skins (their button.ini binds them) and never change.

namespace tv {

// Screen 60, scores.
namespace score_ids {
inline constexpr int TITLE = 1109;
inline constexpr int USER_NAME = 1110;
inline constexpr int ROLE_AVERAGE = 1111;  // then its gauge and its percentage
inline constexpr int ROLE_GAUGE = 1112;
inline constexpr int ROLE_PERCENTAGE = 1113;
inline constexpr int PRON_AVERAGE = 1114;
inline constexpr int PRON_GAUGE = 1115;
inline constexpr int PRON_PERCENTAGE = 1116;
inline constexpr int DICT_AVERAGE = 1117;
inline constexpr int DICT_GAUGE = 1118;
inline constexpr int DICT_PERCENTAGE = 1119;
inline constexpr int SITE = 1105;
inline constexpr int HOME = 1078;
inline constexpr int HELP = 1106;
inline constexpr int MINIMISE = 1107;
inline constexpr int CLOSE = 1108;
}  // namespace score_ids

}  // namespace tv
