#pragma once
// The screens of the main window as the skin lays them out: code, folder, the ordinary
// windows the skin only places, and the skin controls in the order of button.ini.

#include <cstdint>
#include <span>
#include <string_view>

namespace tv {

constexpr int SCREEN_MAIN = 10;
constexpr int SCREEN_MOVIE = 20;
constexpr int SCREEN_ROLE = 30;
constexpr int SCREEN_PRON = 40;
constexpr int SCREEN_DICT = 50;
constexpr int SCREEN_SCORE = 60;
constexpr int SCREEN_MOVIEFS = 70;
constexpr int SCREEN_MOVIEFS2 = 80;

enum class SkinKind : char { Button = 'B', Slider = 'S', Text = 'T', Static = 'P' };

struct SkinControlEntry {
  int id;       // dialog id of the control
  SkinKind kind;
  int boundId;  // id the control reports in its messages
};

struct SkinScreenEntry {
  int code;
  std::string_view folder;
  std::span<const int> placedWindows;
  std::span<const SkinControlEntry> controls;
  // Number of rectangles its button.ini holds: window, placed windows, controls.
  size_t RectCount() const { return 1 + placedWindows.size() + controls.size(); }
};

// All eight screens in the order the skin is loaded: 10, 20, 70, 80, 30, 40, 50, 60.
std::span<const SkinScreenEntry> SkinScreenTable();

// The entry of one screen code, or nullptr.
const SkinScreenEntry* FindSkinScreen(int code);

}  // namespace tv
