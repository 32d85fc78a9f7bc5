#pragma once
// The screen table as every skin's button.ini counts on it, written out here rather
// than read from the table under test: the screens in loading order, their folders,
// the windows the skin only places, and the skin controls in layout order with their
// kinds and the ids they report.

#include <string_view>
#include <vector>

namespace skintest {

struct ContractControl {
  int id;
  char kind;         // 'B' button, 'S' slider, 'T' text, 'P' other static
  int boundId = 0;   // the id reported when it is not the control's own
  int Bound() const { return boundId ? boundId : id; }
};

struct ContractScreen {
  int code;
  std::string_view folder;
  std::vector<int> placedWindows;
  std::vector<ContractControl> controls;
};

inline const std::vector<ContractScreen>& ScreenContract() {
  static const std::vector<ContractScreen> screens = {
      {10, "main", {},
       {{1075, 'T'}, {1011, 'B'}, {1012, 'B'}, {1010, 'B'}, {1001, 'B'}, {1002, 'B'},
        {1003, 'B'}, {1004, 'B'}, {1013, 'B'}, {1074, 'B'}, {1076, 'B'}, {1103, 'B'},
        {1104, 'B'}, {1153, 'B'}, {1154, 'B'}}},
      {20, "movie", {1000},
       {{1009, 'B'}, {1077, 'T'}, {1055, 'B'}, {1056, 'B'}, {1057, 'B'}, {1058, 'B'},
        {1030, 'S'}, {1019, 'T'}, {1054, 'S'}, {1005, 'B'}, {1006, 'B'}, {1007, 'B'},
        {1079, 'B'}, {1016, 'B'}, {1017, 'B'}, {1020, 'B'}, {1053, 'B'}, {1080, 'B'},
        {1081, 'B'}, {1082, 'B'}}},
      {70, "moviefs", {1000}, {{1102, 'T'}}},
      {80, "moviefs2", {1000},
       {{1136, 'T'}, {1137, 'T'}, {1138, 'B'}, {1139, 'B'}, {1140, 'B'}, {1141, 'B'},
        {1142, 'B'}, {1143, 'B'}, {1151, 'B'}, {1144, 'B'}, {1145, 'B'}, {1146, 'B'},
        {1152, 'B'}, {1148, 'B'}, {1147, 'B'}, {1150, 'S'}, {1149, 'S'}}},
      {30, "role", {1000, 1008},
       {{1021, 'B'}, {1083, 'T'}, {1084, 'T'}, {1059, 'B'}, {1060, 'B'}, {1061, 'B'},
        {1085, 'T'}, {1043, 'S'}, {1121, 'T'}, {1086, 'P'}, {1062, 'S'}, {1014, 'B'},
        {1042, 'B'}, {1015, 'B'}, {1087, 'B'}, {1022, 'B'}, {1023, 'B'}, {1026, 'B'},
        {1041, 'B'}, {1088, 'B'}, {1089, 'B'}, {1063, 'B'}}},
      {40, "pron", {1090, 1122, 1000},
       {{1027, 'B'}, {1092, 'T'}, {1093, 'T'}, {1064, 'B'}, {1065, 'B'}, {1066, 'B'},
        {1046, 'P'}, {1047, 'T'}, {1048, 'P'}, {1068, 'S'}, {1120, 'T'}, {1094, 'P'},
        {1067, 'S'}, {1044, 'T'}, {1024, 'B'}, {1025, 'B'}, {1028, 'B'}, {1029, 'B'},
        {1095, 'B'}, {1031, 'B'}, {1096, 'B'}, {1097, 'B', 1069}, {1069, 'B', 1097},
        {1124, 'B'}, {1125, 'B'}, {1045, 'B'}, {1128, 'T'}}},
      {50, "dict", {1091, 1123, 1037, 1039, 1049, 1000},
       {{1034, 'B'}, {1098, 'T'}, {1099, 'T'}, {1070, 'B'}, {1071, 'B'}, {1072, 'B'},
        {1040, 'T'}, {1050, 'S'}, {1073, 'S'}, {1051, 'T'}, {1052, 'T'}, {1032, 'B'},
        {1035, 'B'}, {1036, 'B'}, {1100, 'B'}, {1038, 'B'}, {1101, 'B'}, {1033, 'B'},
        {1126, 'B'}, {1127, 'B'}}},
      {60, "score", {},
       {{1078, 'B'}, {1109, 'T'}, {1110, 'T'}, {1106, 'B'}, {1107, 'B'}, {1108, 'B'},
        {1111, 'T'}, {1112, 'S'}, {1113, 'T'}, {1114, 'T'}, {1115, 'S'}, {1116, 'T'},
        {1117, 'T'}, {1118, 'S'}, {1119, 'T'}, {1105, 'B'}}},
  };
  return screens;
}

}  // namespace skintest
