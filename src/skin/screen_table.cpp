/*
 * Holds the fixed layout data of every screen and looks a screen up by its code. Each screen entry
 * joins a code and a folder to two lists of ids, the placed windows and the controls. CSkin walks
 * these lists in step with the rectangles of button.ini, so the position of an id in its list
 * decides which rectangle it gets. All of it is constant data, so the spans and pointers handed
 * out stay valid for the whole run.
 */
#include "skin/screen_table.h"

#include <array>

namespace tv {
namespace {

constexpr SkinKind B = SkinKind::Button;
constexpr SkinKind S = SkinKind::Slider;
constexpr SkinKind T = SkinKind::Text;
constexpr SkinKind P = SkinKind::Static;

// For the usual control, which reports its own id; one that reports another id is written out in
// full instead.
constexpr SkinControlEntry C(int id, SkinKind k) { return {id, k, id}; }

// The array size must match the list: with too few entries the rest are zero-filled, and
// LoadScreens would then ask for a control with id 0.
constexpr std::array<SkinControlEntry, 15> MAIN_CONTROLS{{
    C(1075, T), C(1011, B), C(1012, B), C(1010, B), C(1001, B), C(1002, B), C(1003, B), C(1004, B),
    C(1013, B), C(1074, B), C(1076, B), C(1103, B), C(1104, B), C(1153, B), C(1154, B)}};

// Shared by screens 20, 70 and 80. On screen 80 ApplyLayout gives the film rectangle to the first
// placed window, so 1000 has to stay in front.
constexpr std::array<int, 1> MOVIE_WINDOWS{1000};
constexpr std::array<SkinControlEntry, 20> MOVIE_CONTROLS{{
    C(1009, B), C(1077, T), C(1055, B), C(1056, B), C(1057, B), C(1058, B), C(1030, S),
    C(1019, T), C(1054, S), C(1005, B), C(1006, B), C(1007, B), C(1079, B), C(1016, B),
    C(1017, B), C(1020, B), C(1053, B), C(1080, B), C(1081, B), C(1082, B)}};

constexpr std::array<SkinControlEntry, 1> MOVIEFS_CONTROLS{{C(1102, T)}};

constexpr std::array<SkinControlEntry, 17> MOVIEFS2_CONTROLS{{
    C(1136, T), C(1137, T), C(1138, B), C(1139, B), C(1140, B), C(1141, B), C(1142, B),
    C(1143, B), C(1151, B), C(1144, B), C(1145, B), C(1146, B), C(1152, B), C(1148, B),
    C(1147, B), C(1150, S), C(1149, S)}};

constexpr std::array<int, 2> ROLE_WINDOWS{1000, 1008};
constexpr std::array<SkinControlEntry, 22> ROLE_CONTROLS{{
    C(1021, B), C(1083, T), C(1084, T), C(1059, B), C(1060, B), C(1061, B), C(1085, T),
    C(1043, S), C(1121, T), C(1086, P), C(1062, S), C(1014, B), C(1042, B), C(1015, B),
    C(1087, B), C(1022, B), C(1023, B), C(1026, B), C(1041, B), C(1088, B), C(1089, B),
    C(1063, B)}};

constexpr std::array<int, 3> PRON_WINDOWS{1090, 1122, 1000};
// The two automatic-mode buttons report each other's id; the command handling of the
// pronunciation screen and the tooltips count on it.
constexpr std::array<SkinControlEntry, 27> PRON_CONTROLS{{
    C(1027, B), C(1092, T), C(1093, T), C(1064, B), C(1065, B), C(1066, B), C(1046, P),
    C(1047, T), C(1048, P), C(1068, S), C(1120, T), C(1094, P), C(1067, S), C(1044, T),
    C(1024, B), C(1025, B), C(1028, B), C(1029, B), C(1095, B), C(1031, B), C(1096, B),
    {1097, B, 1069}, {1069, B, 1097}, C(1124, B), C(1125, B), C(1045, B), C(1128, T)}};

// Windows take their rectangles before controls: here rectangle 0 is the main window, 1 to 6 are
// these, and 7 belongs to control 1034.
constexpr std::array<int, 6> DICT_WINDOWS{1091, 1123, 1037, 1039, 1049, 1000};
constexpr std::array<SkinControlEntry, 20> DICT_CONTROLS{{
    C(1034, B), C(1098, T), C(1099, T), C(1070, B), C(1071, B), C(1072, B), C(1040, T),
    C(1050, S), C(1073, S), C(1051, T), C(1052, T), C(1032, B), C(1035, B), C(1036, B),
    C(1100, B), C(1038, B), C(1101, B), C(1033, B), C(1126, B), C(1127, B)}};

constexpr std::array<SkinControlEntry, 16> SCORE_CONTROLS{{
    C(1078, B), C(1109, T), C(1110, T), C(1106, B), C(1107, B), C(1108, B), C(1111, T),
    C(1112, S), C(1113, T), C(1114, T), C(1115, S), C(1116, T), C(1117, T), C(1118, S),
    C(1119, T), C(1105, B)}};

// The order matters: screens are read in it, so it decides which failure is met first.
constexpr std::array<SkinScreenEntry, 8> SCREENS{{
    {SCREEN_MAIN, "main", {}, MAIN_CONTROLS},
    {SCREEN_MOVIE, "movie", MOVIE_WINDOWS, MOVIE_CONTROLS},
    {SCREEN_MOVIEFS, "moviefs", MOVIE_WINDOWS, MOVIEFS_CONTROLS},
    {SCREEN_MOVIEFS2, "moviefs2", MOVIE_WINDOWS, MOVIEFS2_CONTROLS},
    {SCREEN_ROLE, "role", ROLE_WINDOWS, ROLE_CONTROLS},
    {SCREEN_PRON, "pron", PRON_WINDOWS, PRON_CONTROLS},
    {SCREEN_DICT, "dict", DICT_WINDOWS, DICT_CONTROLS},
    {SCREEN_SCORE, "score", {}, SCORE_CONTROLS},
}};

}  // namespace

std::span<const SkinScreenEntry> SkinScreenTable() { return SCREENS; }

// The pointer leads into the constant table, so the caller does not own it.
const SkinScreenEntry* FindSkinScreen(int code) {
  for (const SkinScreenEntry& s : SCREENS)
    if (s.code == code) return &s;
  return nullptr;
}

}  // namespace tv
