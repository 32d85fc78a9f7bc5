/*
 * Holds the fixed list from which the main window makes its controls. CMainDlg::CreateControls
 * walks it once, in order, makes a hidden widget for each row and files it under the row's id.
 * Screens later fetch the widgets by id through getters that cast to the expected class, so a
 * row's kind must match the getter used for it.
 */
#include "mainwnd/main_controls.h"

namespace tv {
namespace {

using K = MainControlKind;
// Short forms for the kinds that fill most rows; the rarer kinds are written out.
constexpr K B = K::Button;
constexpr K S = K::Slider;
constexpr K T = K::Text;

// An id may stand here only once, since a second row would replace the first widget in the
// window's map. Keep a single MediaPlayer row too, as the window remembers one player. The volume
// and seek slider ids must be S, because the window's setup uses the result of Slider(id)
// directly.
constexpr MainControlDef CONTROLS[] = {
    // main menu
    {1075, T}, {1001, B}, {1002, B}, {1003, B}, {1004, B}, {1013, B},
    {1074, B}, {1076, B}, {1103, B}, {1104, B}, {1153, B}, {1154, B},
    {1011, B}, {1012, B}, {1010, B},
    // film in the window
    {1000, K::MediaPlayer}, {1077, T}, {1019, T}, {1030, S}, {1054, S},
    {1005, B}, {1006, B}, {1007, B}, {1016, B}, {1017, B}, {1020, B},
    {1053, B}, {1080, B}, {1081, B}, {1082, B}, {1079, B}, {1055, B},
    {1009, B}, {1056, B}, {1057, B}, {1058, B},
    // role-play
    {1008, K::CaptionList}, {1083, T}, {1084, T}, {1085, T}, {1043, S},
    {1062, S}, {1121, T}, {1086, K::LevelMeter}, {1014, B}, {1042, B},
    {1015, B}, {1022, B}, {1023, B}, {1026, B}, {1041, B}, {1088, B},
    {1089, B}, {1063, B}, {1087, B}, {1021, B}, {1059, B}, {1060, B},
    {1061, B},
    // pronunciation
    {1090, K::Combo}, {1122, K::Combo}, {1124, B}, {1125, B}, {1092, T},
    {1093, T}, {1047, T}, {1046, K::Static}, {1048, K::Static}, {1044, T},
    {1045, B}, {1128, T}, {1068, S}, {1067, S}, {1120, T},
    {1094, K::LevelMeter}, {1024, B}, {1025, B}, {1028, B}, {1029, B},
    {1031, B}, {1096, B}, {1069, B}, {1097, B}, {1095, B}, {1027, B},
    {1064, B}, {1065, B}, {1066, B},
    // dictation
    {1091, K::Combo}, {1123, K::Combo}, {1126, B}, {1127, B}, {1098, T},
    {1099, T}, {1037, K::RichEdit}, {1039, K::RichEdit}, {1049, K::Edit},
    {1040, T}, {1051, T}, {1052, T}, {1050, S}, {1073, S}, {1032, B},
    {1035, B}, {1036, B}, {1038, B}, {1101, B}, {1033, B}, {1100, B},
    {1034, B}, {1070, B}, {1071, B}, {1072, B},
    // scores
    {1109, T}, {1110, T}, {1111, T}, {1112, S}, {1113, T}, {1114, T},
    {1115, S}, {1116, T}, {1117, T}, {1118, S}, {1119, T}, {1105, B},
    {1078, B}, {1106, B}, {1107, B}, {1108, B},
    // full screen
    {1102, T},
    // full screen with the control bar
    {1136, T}, {1137, T}, {1150, S}, {1149, S}, {1143, B}, {1151, B},
    {1146, B}, {1144, B}, {1145, B}, {1142, B}, {1147, B}, {1148, B},
    {1152, B}, {1138, B}, {1139, B}, {1140, B}, {1141, B},
};

}  // namespace

// The span refers to the constant array itself, which lasts for the whole run, so callers may keep
// it.
std::span<const MainControlDef> MainControlTable() { return CONTROLS; }

}  // namespace tv
