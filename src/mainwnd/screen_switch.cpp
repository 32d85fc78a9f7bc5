// The screen table of the main window: the switch between screens with its log-in
// rule and a screen's life (leave, enter, shown), the routing of commands and the
// playback tick to the current screen, and what every screen shows of the film
// (caption line and time), from the current screen's view.

#include <QApplication>

#include "base/qt_text.h"
#include "learning/dict_screen.h"
#include "learning/pron_screen.h"
#include "learning/role_play_screen.h"
#include "learning/score_screen.h"
#include "mainwnd/main_controls.h"
#include "mainwnd/main_dlg.h"
#include "mainwnd/main_menu.h"
#include "mainwnd/movie_screen.h"
#include "mainwnd/trace.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"

namespace tv {

void CMainDlg::Register(std::unique_ptr<CScreen> screen) {
  const int code = screen->ScreenCode();
  m_screens[code] = std::move(screen);
}

CScreen* CMainDlg::ScreenOf(int code) const {
  auto it = m_screens.find(code);
  return it == m_screens.end() ? nullptr : it->second.get();
}

CScreen& CMainDlg::CurrentScreen() {
  CScreen* s = ScreenOf(g_nScreen);
  return s ? *s : m_noScreen;
}

void CMainDlg::ForEachScreen(const std::function<void(CScreen&)>& f) {
  for (auto& [code, screen] : m_screens) f(*screen);
}

CRolePlayScreen& CMainDlg::RoleScreen() { return static_cast<CRolePlayScreen&>(*ScreenOf(SCREEN_ROLE)); }
CPronunciationScreen& CMainDlg::PronScreen() { return static_cast<CPronunciationScreen&>(*ScreenOf(SCREEN_PRON)); }
CDictationScreen& CMainDlg::DictScreen() { return static_cast<CDictationScreen&>(*ScreenOf(SCREEN_DICT)); }

bool CMainDlg::SwitchScreen(int newScreen) {
  const int oldScreen = g_nScreen;
  if (newScreen != SCREEN_MAIN && !m_users.HasCurrentUser()) {
    Message(QStringLiteral("로그인 하여 주십시요."));
    return false;
  }
  CScreen* next = ScreenOf(newScreen);
  if (!next) next = &m_noScreen;
  CurrentScreen().OnLeave(newScreen);
  if (!next->OnEnter(oldScreen)) return true;
  m_skin.SelectScreen(newScreen);
  g_nScreen = newScreen;
  update();
  next->OnShown(oldScreen);
  UpdateTimeDisplay(true);
  TheTrace().Screen(oldScreen, newScreen);
  return true;
}

bool CMainDlg::OnCommand(int id) {
  // While a title is reloaded no screen command runs.
  if (m_bBusy) return false;
  TheTrace().Command(g_nScreen, id);
  // The film's length is known once the film has loaded: every screen's seek slider
  // spans it.
  SetSeekRanges();
  CurrentScreen().OnCommand(id);
  // Enter and Escape never close the player.
  return true;
}

void CMainDlg::OnPlaybackTick() {
  const int sync = m_controller.Sync();
  UpdateTimeDisplay(true);
  CurrentScreen().OnPlaybackTick(sync);
}

void CMainDlg::SetSeekRanges() {
  const int d = static_cast<int>(m_pPlayer->GetDuration());
  for (int id : SEEK_SLIDERS) Slider(id)->SetRange(0, d);
}

void CMainDlg::ShowCaption(int index) {
  const ScreenView& view = CurrentScreen().View();
  const int textId = view.captionText;
  if (index == -2) {
    if (textId) Text(textId)->SetText(QString());
    return;
  }
  if (index < 0 || !textId) return;
  // A film without captions has no caption 0 to show.
  if (index >= m_captions.GetCaptionCount()) {
    Text(textId)->SetText(QString());
    return;
  }
  const bool english = !Button(view.englishToggle)->IsChecked();
  const bool korean = !Button(view.koreanToggle)->IsChecked();
  const QString en = Cp949ToQString(m_captions.GetCaptionText(index, 0));
  const QString ko = Cp949ToQString(m_captions.GetCaptionText(index, 1));
  QString text;
  const QString separator = view.oneLine ? QStringLiteral("  ") : QStringLiteral("\r\n");
  if (english && korean) text = en + separator + ko;
  else if (english) text = en;
  else if (korean) text = ko;
  Text(textId)->SetText(text);
  TraceCaption(index, text);
}

void CMainDlg::UpdateTimeDisplay(bool moveThumbs) {
  // A slider being dragged is left alone.
  if (QApplication::mouseButtons() & Qt::LeftButton) return;
  const ScreenView& view = CurrentScreen().View();
  if (!view.seek[0]) return;  // no time shown: the film is not even asked
  const int s = static_cast<int>(m_controller.GetPosition());
  const QString text = FormatTime(s);
  for (int id : view.seek) {
    if (!id) continue;
    CSkinSlider* slider = Slider(id);
    if (moveThumbs) slider->SetPos(s);
    slider->SetText(text);
    slider->update();
  }
}

}  // namespace tv
