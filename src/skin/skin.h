#pragma once
// CSkin: the skin folder of the main window. It reads every screen's pictures and
// layout once, and on a screen change hides the old screen's windows, sizes and places
// the main window, and places and shows the new screen's windows and controls.

#include <QSize>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "skin/button_ini.h"
#include "skin/dib.h"
#include "skin/screen_table.h"
#include "skin/skin_fit.h"

class QWidget;

namespace tv {

class CSkinStatic;

struct SkinScreen {
  int code = 0;
  CDib main;
  CDib over;
  CDib down;
  SkinRect WindowRect;
  std::vector<std::pair<QWidget*, SkinRect>> PlacedWindows;
  std::vector<CSkinStatic*> Controls;
  bool loaded = false;
};

// A skin control and the id it reports.
struct SkinBinding {
  CSkinStatic* control = nullptr;
  int id = 0;
};

class CSkin {
 public:
  CSkin();

  // The main window: parent of every control, and the window ApplyLayout sizes.
  void SetOwner(QWidget* dialog) { m_pOwner = dialog; }
  QWidget* GetOwner() const { return m_pOwner; }

  // The screen code variable the main window keeps (g_nScreen); until set, the skin
  // keeps its own, starting at 0. SelectScreen reads it, never writes it.
  void SetScreenCodeSource(int* screenCode) { m_pScreenCode = screenCode ? screenCode : &m_nOwnScreenCode; }
  int CurrentScreenCode() const { return *m_pScreenCode; }

  // Screen size in pixels; the primary screen's unless set (tests, a fixed display).
  void SetScreenSize(QSize size) { m_screenSize = size; }
  QSize ScreenSize() const;

  // Reads one screen from skinFolder (a real folder path): button.ini (missing, short or
  // not all integers fails the screen) and its three pictures. main.bmp is the screen
  // itself: missing, damaged or larger than the screen needs, it fails the screen. A
  // missing or bad over.bmp or down.bmp stays empty and fails nothing.
  bool LoadScreen(int code, const std::string& skinFolder, const std::vector<QWidget*>& placedWindows,
                  const std::vector<SkinBinding>& controls);

  // Every screen in the skin's order (10, 20, 70, 80, 30, 40, 50, 60) with the windows
  // and controls the screen table names, looked up by dialog id. Stops with false at
  // the first screen that fails or names an id the lookups do not know.
  bool LoadScreens(const std::string& skinFolder, const std::function<QWidget*(int)>& placedWindow,
                   const std::function<CSkinStatic*(int)>& control);

  // The whole skin as the main window loads it: every screen (LoadScreens), then
  // "pron/score_up.bmp" and "pron/score_down.bmp" into the word-score graph's two
  // pictures. False at the first failure; a missing score picture fails the skin.
  bool LoadSkin(const std::string& skinFolder, const std::function<QWidget*(int)>& placedWindow,
                const std::function<CSkinStatic*(int)>& control, CDib& scoreUp, CDib& scoreDown);

  // The file that failed the last LoadScreen, LoadScreens or LoadSkin ("" when none).
  const std::string& FailedFile() const { return m_strFailedFile; }

  // The largest picture a screen with these rectangles (window, then every placed
  // window and control, in client pixels) needs: its window and every rectangle cut
  // from its pictures, and never less than the 1024 x 768 a skin is drawn for.
  static QSize NeededPictureSize(const std::vector<SkinRect>& rects);

  SkinScreen* GetScreen(int code);
  static std::string GetScreenFolder(int code);
  SkinScreen* GetCurrentScreen() { return GetScreen(CurrentScreenCode()); }

  void ApplyLayout(SkinScreen& screen);
  // How the last screen laid out was placed (spread: the control bar's screen on a
  // screen larger than its picture).
  const SkinScreenPlacement& CurrentPlacement() const { return m_placement; }
  void ShowScreenWindows(SkinScreen& screen, bool show);
  // False only for an unknown code. The caller then stores the code as current.
  bool SelectScreen(int code);
  // Tells every control of the current screen except `except` that the pointer is not
  // over it (a posted WM_SKIN_HOVER with wParam 3).
  void ClearHover(CSkinStatic* except);

  // Joins a folder and a name with '/'.
  static std::string JoinPath(const std::string& folder, const std::string& name);

 private:
  // button.ini of a screen, with the full-screen film's fixed rectangles put in.
  bool ReadLayout(int code, const std::string& skinFolder, size_t count, std::vector<SkinRect>& rects);
  // False (and the failed file noted) when main.bmp does not load.
  bool LoadPictures(SkinScreen& screen, const std::string& skinFolder, QSize limit);
  void Bind(SkinScreen& screen, const std::vector<SkinRect>& rects, const std::vector<QWidget*>& placedWindows,
            const std::vector<SkinBinding>& controls);
  void Fail(const std::string& file);

  QWidget* m_pOwner = nullptr;
  std::array<SkinScreen, 8> m_screens;
  int m_nOwnScreenCode = 0;
  int* m_pScreenCode = &m_nOwnScreenCode;
  QSize m_screenSize;
  std::string m_strFailedFile;
  SkinScreenPlacement m_placement;
};

}  // namespace tv
