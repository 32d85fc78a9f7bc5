#pragma once
// The control ids of screen 10, the main menu, by name. The numbers are the
// contract with the skins (their button.ini binds them) and never change.

namespace tv {

// Screen 10, the main menu.
namespace menu_ids {
inline constexpr int TITLE = 1075;  // the title line
inline constexpr int FILM = 1001;  // 영화보기
inline constexpr int ROLE_PLAY = 1002;  // 역할놀이
inline constexpr int PRONUNCIATION = 1003;  // 문장발음하기
inline constexpr int DICTATION = 1004;  // 받아쓰기
inline constexpr int SCORES = 1013;  // 성적관리
inline constexpr int SETTINGS = 1074;  // 환경설정
inline constexpr int LOGIN = 1076;  // 사용자선택
inline constexpr int PRINT = 1103;  // 자막인쇄
inline constexpr int SITE = 1104;  // the web site
inline constexpr int FIRST_PART = 1153;  // 전편
inline constexpr int SECOND_PART = 1154;  // 후편
inline constexpr int HELP = 1011;
inline constexpr int MINIMISE = 1012;
inline constexpr int CLOSE = 1010;
}  // namespace menu_ids

}  // namespace tv
