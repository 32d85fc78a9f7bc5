#include "skin/skin.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <future>

#include "platform/winmsg.h"
#include "skin/skin_controls.h"

namespace tv {
namespace {

constexpr int64_t MAX_WIDGET_SIZE = 16777215;
int ClampSize(int64_t v) { return int(std::clamp<int64_t>(v, 0, MAX_WIDGET_SIZE)); }

void PlaceWindow(QWidget* w, const SkinRect& r) {
  if (!w) return;
  w->setGeometry(r.left, r.top, ClampSize(r.Width()), ClampSize(r.Height()));
  w->show();
  w->raise();
}

}  // namespace

CSkin::CSkin() {
  const auto table = SkinScreenTable();
  for (size_t i = 0; i < m_screens.size() && i < table.size(); ++i) m_screens[i].code = table[i].code;
}

QSize CSkin::ScreenSize() const {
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

bool CSkin::LoadScreen(int code, const std::string& skinFolder, const std::vector<QWidget*>& placedWindows,
                       const std::vector<SkinBinding>& controls) {
  return LoadScreen(code, skinFolder, placedWindows, controls, true);
}

void CSkin::LoadPictures(SkinScreen& screen, const std::string& skinFolder) {
  const std::string folder = JoinPath(skinFolder, GetScreenFolder(screen.code));
  screen.main.Load(JoinPath(folder, "main.bmp"));
  screen.over.Load(JoinPath(folder, "over.bmp"));
  screen.down.Load(JoinPath(folder, "down.bmp"));
}

bool CSkin::LoadScreen(int code, const std::string& skinFolder, const std::vector<QWidget*>& placedWindows,
                       const std::vector<SkinBinding>& controls, bool loadPictures) {
  SkinScreen* screen = GetScreen(code);
  if (!screen) return false;
  screen->loaded = false;
  screen->PlacedWindows.clear();
  screen->Controls.clear();
  const std::string folder = JoinPath(skinFolder, GetScreenFolder(code));
  if (loadPictures) LoadPictures(*screen, skinFolder);

  std::vector<SkinRect> rects;
  if (!ReadButtonIni(JoinPath(folder, "button.ini"), 1 + placedWindows.size() + controls.size(), rects))
    return false;

  if (code == SCREEN_MOVIEFS) {
    // The full-screen film ignores the file's numbers: the film fills the screen but
    // for a 60-pixel caption band along the bottom.
    const QSize s = ScreenSize();
    const int W = s.width(), H = s.height();
    rects[0] = {0, 0, W, H};
    if (rects.size() > 1) rects[1] = {0, 0, W, H - 60};
    if (rects.size() > 2) rects[2] = {0, H - 60, W, H};
  }

  size_t next = 0;
  screen->WindowRect = rects[next++];
  for (QWidget* w : placedWindows) screen->PlacedWindows.emplace_back(w, rects[next++]);
  for (const SkinBinding& b : controls) {
    const SkinRect& r = rects[next++];
    if (b.control) {
      b.control->SetSkin(m_pOwner, b.id, &screen->main, &screen->over, &screen->down, r);
      screen->Controls.push_back(b.control);
    }
  }
  screen->loaded = true;
  return true;
}

bool CSkin::LoadScreens(const std::string& skinFolder, const std::function<QWidget*(int)>& placedWindow,
                        const std::function<CSkinStatic*(int)>& control) {
  // Decoding the pictures is most of the skin's load, and the screens' pictures are
  // independent files: decode them side by side before the screens are bound.
  {
    std::vector<std::future<void>> decoding;
    for (SkinScreen& screen : m_screens)
      decoding.push_back(std::async(std::launch::async, [this, &screen, &skinFolder] { LoadPictures(screen, skinFolder); }));
    for (auto& d : decoding) d.wait();
  }
  for (const SkinScreenEntry& e : SkinScreenTable()) {
    std::vector<QWidget*> windows;
    for (int id : e.placedWindows) {
      QWidget* w = placedWindow ? placedWindow(id) : nullptr;
      if (!w) return false;
      windows.push_back(w);
    }
    std::vector<SkinBinding> bindings;
    for (const SkinControlEntry& c : e.controls) {
      CSkinStatic* s = control ? control(c.id) : nullptr;
      if (!s) return false;
      bindings.push_back({s, c.boundId});
    }
    if (!LoadScreen(e.code, skinFolder, windows, bindings, false)) return false;
  }
  return true;
}

bool CSkin::LoadSkin(const std::string& skinFolder, const std::function<QWidget*(int)>& placedWindow,
                     const std::function<CSkinStatic*(int)>& control, CDib& scoreUp, CDib& scoreDown) {
  if (!LoadScreens(skinFolder, placedWindow, control)) return false;
  const std::string pron = JoinPath(skinFolder, GetScreenFolder(SCREEN_PRON));
  if (!scoreUp.Load(JoinPath(pron, "score_up.bmp"))) return false;
  return scoreDown.Load(JoinPath(pron, "score_down.bmp"));
}

void CSkin::ApplyLayout(SkinScreen& screen) {
  const QSize s = ScreenSize();
  const int64_t W = s.width(), H = s.height();
  const int64_t w = screen.WindowRect.Width(), h = screen.WindowRect.Height();
  if (m_pOwner) {
    int64_t x = screen.WindowRect.left, y = screen.WindowRect.top;
    if (w < W) {
      x = (W - w) / 2;
      y = h < H ? (H - h) / 2 : 0;
    }
    m_pOwner->setGeometry(int(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)),
                          int(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2)), ClampSize(w), ClampSize(h));
  }
  for (auto& [window, rect] : screen.PlacedWindows) PlaceWindow(window, rect);
  for (CSkinStatic* c : screen.Controls) c->ApplyRect();
}

void CSkin::ShowScreenWindows(SkinScreen& screen, bool show) {
  for (auto& [window, rect] : screen.PlacedWindows)
    if (window) window->setVisible(show);
  for (CSkinStatic* c : screen.Controls) c->setVisible(show);
}

bool CSkin::SelectScreen(int code) {
  const int current = CurrentScreenCode();
  if (code == current) return true;
  if (current == 0) {
    for (int other : {SCREEN_MOVIE, SCREEN_MOVIEFS, SCREEN_MOVIEFS2, SCREEN_ROLE, SCREEN_PRON, SCREEN_DICT,
                      SCREEN_SCORE})
      ShowScreenWindows(*GetScreen(other), false);
  } else if (SkinScreen* old = GetScreen(current)) {
    ShowScreenWindows(*old, false);
  }
  SkinScreen* screen = GetScreen(code);
  if (!screen) return false;
  ApplyLayout(*screen);
  return true;
}

void CSkin::ClearHover(CSkinStatic* except) {
  SkinScreen* screen = GetCurrentScreen();
  if (!screen) return;
  for (CSkinStatic* c : screen->Controls)
    if (c != except) PostWinMessage(c, WM_SKIN_HOVER, SKIN_HOVER_CLEAR, 0);
}

}  // namespace tv
