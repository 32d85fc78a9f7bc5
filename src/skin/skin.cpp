/*
 * Loads the screens of a skin folder and switches the main window between them. Loading reads the
 * rectangles of button.ini, opens the pictures with a size limit worked out from those rectangles,
 * and then binds both to the windows and controls. SelectScreen hides the old screen, releases its
 * pictures and has ApplyLayout place the new one. The rectangles, pictures and bound widgets live
 * in m_screens, which loading fills and layout reads. The owner has to be set before loading,
 * because Bind passes it on to each control.
 */
#include "skin/skin.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/winmsg.h"
#include "skin/skin_controls.h"

namespace tv {
namespace {

constexpr int64_t MAX_WIDGET_SIZE = 16777215;
// The display a skin is drawn for.
constexpr int64_t SKIN_DESIGN_WIDTH = 1024;
constexpr int64_t SKIN_DESIGN_HEIGHT = 768;
// A rectangle whose edges are reversed has a negative size and becomes 0 here.
int ClampSize(int64_t v) { return int(std::clamp<int64_t>(v, 0, MAX_WIDGET_SIZE)); }

void PlaceWindow(QWidget* w, const SkinRect& r) {
  if (!w) return;
  w->setGeometry(r.left, r.top, ClampSize(r.Width()), ClampSize(r.Height()));
  w->show();
  w->raise();
}

}  // namespace

// GetScreen finds screens by these codes, so they have to be in place before anything is loaded or
// selected.
CSkin::CSkin() {
  const auto table = SkinScreenTable();
  for (size_t i = 0; i < m_screens.size() && i < table.size(); ++i) m_screens[i].code = table[i].code;
}

QSize CSkin::ScreenSize() const {
  // A default QSize is invalid, so setting one goes back to the primary screen.
  if (m_screenSize.isValid()) return m_screenSize;
  if (const QScreen* s = QGuiApplication::primaryScreen()) return s->geometry().size();
  return QSize(1024, 768);
}

std::string CSkin::JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

SkinScreen* CSkin::GetScreen(int code) {
  for (SkinScreen& s : m_screens)
    if (s.code == code) return &s;
  return nullptr;
}

std::string CSkin::GetScreenFolder(int code) {
  const SkinScreenEntry* e = FindSkinScreen(code);
  return e ? std::string(e->folder) : std::string();
}

// Example: a window from x = 300 to 1500 counts as 1200 wide, a control with its right edge at
// 1278 raises that to 1278, and rounding gives 1280. Bottom edges up to 768 leave the height at
// 768.
QSize CSkin::NeededPictureSize(const std::vector<SkinRect>& rects) {
  int64_t w = SKIN_DESIGN_WIDTH, h = SKIN_DESIGN_HEIGHT;
  for (size_t i = 0; i < rects.size(); ++i) {
    // The window is measured by its size (it stands anywhere on the screen); the
    // others are cut from the picture where they stand.
    w = std::max(w, i == 0 ? rects[i].Width() : int64_t(rects[i].right));
    h = std::max(h, i == 0 ? rects[i].Height() : int64_t(rects[i].bottom));
  }
  // The width a picture reports is rounded up to four pixels.
  w = (w + 3) & ~int64_t(3);
  return QSize(int(std::min<int64_t>(w, INT32_MAX)), int(std::min<int64_t>(h, INT32_MAX)));
}

void CSkin::Fail(const std::string& file) {
  // Keeps the first failure; later ones do not replace it until the next load clears the name.
  if (m_strFailedFile.empty()) m_strFailedFile = file;
}

bool CSkin::LoadScreen(int code, const std::string& skinFolder, const std::vector<QWidget*>& placedWindows,
                       const std::vector<SkinBinding>& controls) {
  m_strFailedFile.clear();
  SkinScreen* screen = GetScreen(code);
  if (!screen) return false;
  // Stays false on every failure below; only Bind sets it again.
  screen->loaded = false;
  std::vector<SkinRect> rects;
  // One rectangle for the window itself, then one for each placed window and control, null ones
  // included.
  if (!ReadLayout(code, skinFolder, 1 + placedWindows.size() + controls.size(), rects)) return false;
  if (!LoadPictures(*screen, skinFolder, NeededPictureSize(rects))) {
    Fail(JoinPath(JoinPath(skinFolder, GetScreenFolder(code)), "main.bmp"));
    return false;
  }
  Bind(*screen, rects, placedWindows, controls);
  return true;
}

bool CSkin::ReadLayout(int code, const std::string& skinFolder, size_t count, std::vector<SkinRect>& rects) {
  const std::string file = JoinPath(JoinPath(skinFolder, GetScreenFolder(code)), "button.ini");
  if (!ReadButtonIni(file, count, rects)) {
    Fail(file);
    return false;
  }
  // On a 1024 x 768 screen the film gets rows 0 to 708 and the caption 708 to 768. The screen size
  // is taken at load time, so a later change needs a new load. button.ini must still be readable
  // with enough rectangles.
  if (code == SCREEN_MOVIEFS) {
    // The full-screen film ignores the file's numbers: the film fills the screen but
    // for a 60-pixel caption band along the bottom.
    const QSize s = ScreenSize();
    const int W = s.width(), H = s.height();
    rects[0] = {0, 0, W, H};
    if (rects.size() > 1) rects[1] = {0, 0, W, H - 60};
    if (rects.size() > 2) rects[2] = {0, H - 60, W, H};
  }
  return true;
}

bool CSkin::LoadPictures(SkinScreen& screen, const std::string& skinFolder, QSize limit) {
  const std::string folder = JoinPath(skinFolder, GetScreenFolder(screen.code));
  // Only the headers are read here, with every check a whole read makes (a picture
  // larger than its screen needs is refused from its header); the pixels are read
  // when the screen is first shown, so start-up reads the main menu's alone.
  screen.over.Open(JoinPath(folder, "over.bmp"), limit);
  screen.down.Open(JoinPath(folder, "down.bmp"), limit);
  // Only main.bmp decides the result; what Open returns for the other two is deliberately not
  // looked at.
  return screen.main.Open(JoinPath(folder, "main.bmp"), limit);
}

void CSkin::Bind(SkinScreen& screen, const std::vector<SkinRect>& rects, const std::vector<QWidget*>& placedWindows,
                 const std::vector<SkinBinding>& controls) {
  screen.PlacedWindows.clear();
  screen.Controls.clear();
  size_t next = 0;
  screen.WindowRect = rects[next++];
  for (QWidget* w : placedWindows) screen.PlacedWindows.emplace_back(w, rects[next++]);
  for (const SkinBinding& b : controls) {
    // Taken before the null check, so a missing control uses up its rectangle and those after it
    // keep theirs.
    const SkinRect& r = rects[next++];
    if (b.control) {
      // The pictures go in by address, and they belong to the screen, not to the control.
      b.control->SetSkin(m_pOwner, b.id, &screen.main, &screen.over, &screen.down, r);
      screen.Controls.push_back(b.control);
    }
  }
  screen.loaded = true;
}

// Works in three passes: find the widgets and read the rectangles of every screen, open all
// pictures, then bind. No control is bound to the new skin unless every screen has passed. An id
// the lookups do not know gives false with no failed file noted.
bool CSkin::LoadScreens(const std::string& skinFolder, const std::function<QWidget*(int)>& placedWindow,
                        const std::function<CSkinStatic*(int)>& control) {
  m_strFailedFile.clear();
  struct Pending {
    SkinScreen* screen;
    std::vector<QWidget*> windows;
    std::vector<SkinBinding> bindings;
    std::vector<SkinRect> rects;
  };
  std::vector<Pending> pending;
  for (const SkinScreenEntry& e : SkinScreenTable()) {
    Pending p{GetScreen(e.code), {}, {}, {}};
    if (!p.screen) return false;
    p.screen->loaded = false;
    for (int id : e.placedWindows) {
      QWidget* w = placedWindow ? placedWindow(id) : nullptr;
      if (!w) return false;
      p.windows.push_back(w);
    }
    for (const SkinControlEntry& c : e.controls) {
      CSkinStatic* s = control ? control(c.id) : nullptr;
      if (!s) return false;
      // The control is looked up by its dialog id but bound with the id it reports: control 1097
      // is bound as 1069.
      p.bindings.push_back({s, c.boundId});
    }
    if (!ReadLayout(e.code, skinFolder, 1 + p.windows.size() + p.bindings.size(), p.rects)) return false;
    pending.push_back(std::move(p));
  }
  bool ok = true;
  for (Pending& p : pending) {
    // LoadPictures stands before the test of ok, so the pictures of every screen are opened even
    // after one has failed.
    if (!LoadPictures(*p.screen, skinFolder, NeededPictureSize(p.rects)) && ok) {
      // The first screen in the skin's order that failed is the one reported.
      Fail(JoinPath(JoinPath(skinFolder, GetScreenFolder(p.screen->code)), "main.bmp"));
      ok = false;
    }
  }
  if (!ok) return false;
  for (Pending& p : pending) Bind(*p.screen, p.rects, p.windows, p.bindings);
  return true;
}

bool CSkin::LoadSkin(const std::string& skinFolder, const std::function<QWidget*(int)>& placedWindow,
                     const std::function<CSkinStatic*(int)>& control, CDib& scoreUp, CDib& scoreDown) {
  // The screens are already bound when the score pictures are read, so a failure below does not
  // undo them.
  if (!LoadScreens(skinFolder, placedWindow, control)) return false;
  const std::string pron = JoinPath(skinFolder, GetScreenFolder(SCREEN_PRON));
  for (auto [dib, name] : {std::pair{&scoreUp, "score_up.bmp"}, std::pair{&scoreDown, "score_down.bmp"}}) {
    if (!dib->Load(JoinPath(pron, name), QSize(SKIN_DESIGN_WIDTH, SKIN_DESIGN_HEIGHT))) {
      Fail(JoinPath(pron, name));
      return false;
    }
  }
  return true;
}

void CSkin::ApplyLayout(SkinScreen& screen) {
  const QSize s = ScreenSize();
  m_placement = {};
  // The control bar's screen is placed around its first placed window and needs one; without it
  // the general fit is used. The full-screen film is never fitted, since ReadLayout already made
  // its rectangles from the screen size.
  if (screen.code == SCREEN_MOVIEFS2 && !screen.PlacedWindows.empty() && SkinFitting())
    m_placement = PlaceBarScreen(screen.WindowRect, screen.PlacedWindows.front().second, s);
  else if (screen.code != SCREEN_MOVIEFS && SkinFitting())
    m_placement = FitWindowScreen(screen.WindowRect, s);
  if (m_placement.spread || m_placement.scale != 1.0) {
    // The film fills the screen above the control bar; elsewhere the screen is drawn
    // as one picture at the placement's scale.
    if (m_pOwner) m_pOwner->setGeometry(m_placement.window);
    // Only the first window that is not null gets the film rectangle; the flag is then cleared and
    // the others follow their own rectangles.
    bool film = m_placement.spread;
    for (auto& [window, rect] : screen.PlacedWindows) {
      if (!window) continue;
      window->setGeometry(film ? m_placement.film : PlacedRect(rect, m_placement));
      window->show();
      window->raise();
      film = false;
    }
    for (CSkinStatic* c : screen.Controls) c->ApplyRect(m_placement.offset, m_placement.scale);
    return;
  }
  const int64_t W = s.width(), H = s.height();
  const int64_t w = screen.WindowRect.Width(), h = screen.WindowRect.Height();
  if (m_pOwner) {
    // A window narrower than the screen is centred: 1024 x 768 on 1280 x 1024 goes to 128, 128. If
    // it is too high it starts at the top edge. One as wide as the screen or wider keeps the
    // position from button.ini.
    int64_t x = screen.WindowRect.left, y = screen.WindowRect.top;
    if (w < W) {
      x = (W - w) / 2;
      y = h < H ? (H - h) / 2 : 0;
    }
    // Half the int range leaves room to add the largest widget size to the position without
    // overflow.
    m_pOwner->setGeometry(int(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)),
                          int(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2)), ClampSize(w), ClampSize(h));
  }
  for (auto& [window, rect] : screen.PlacedWindows) PlaceWindow(window, rect);
  for (CSkinStatic* c : screen.Controls) c->ApplyRect();
}

void CSkin::ShowScreenWindows(SkinScreen& screen, bool show) {
  for (auto& [window, rect] : screen.PlacedWindows)
    if (window) window->setVisible(show);
  // Needs no null check, as Bind stores only controls that exist; placed windows may be null.
  for (CSkinStatic* c : screen.Controls) c->setVisible(show);
}

// The current code must still be the old one during this call. If the caller stored the new code
// first, the test below would return at once and nothing would be hidden or laid out.
bool CSkin::SelectScreen(int code) {
  const int current = CurrentScreenCode();
  if (code == current) return true;
  // Code 0 means no screen has been selected yet, so there is no old screen to hide and the other
  // screens' widgets are hidden instead. GetScreen cannot return null here, because the
  // constructor took these codes from the table.
  if (current == 0) {
    for (int other : {SCREEN_MOVIE, SCREEN_MOVIEFS, SCREEN_MOVIEFS2, SCREEN_ROLE, SCREEN_PRON, SCREEN_DICT,
                      SCREEN_SCORE})
      ShowScreenWindows(*GetScreen(other), false);
  } else if (SkinScreen* old = GetScreen(current)) {
    // Hidden first, so that no visible control still depends on the pictures when they are
    // released.
    ShowScreenWindows(*old, false);
    // A screen left holds no pixels until it is shown again (read again from the
    // skin folder then, a few milliseconds).
    for (CDib* picture : {&old->main, &old->over, &old->down}) picture->Release();
  }
  SkinScreen* screen = GetScreen(code);
  if (!screen) return false;
  ApplyLayout(*screen);
  return true;
}

void CSkin::ClearHover(CSkinStatic* except) {
  SkinScreen* screen = GetCurrentScreen();
  // Before the first selection the code is 0, which matches no screen, so nothing is posted.
  if (!screen) return;
  for (CSkinStatic* c : screen->Controls)
    if (c != except) PostWinMessage(c, WM_SKIN_HOVER, SKIN_HOVER_CLEAR, 0);
}

}  // namespace tv
