#include "mainwnd/movie_screen.h"

#include <QApplication>

#include <cstring>

#include "base/qt_text.h"
#include "learning/dict_screen.h"
#include "learning/graphs.h"
#include "learning/pron_screen.h"
#include "learning/role_play_screen.h"
#include "learning/score_screen.h"
#include "mainwnd/main_dlg.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"

namespace tv {

namespace {

bool IsFilmScreen(int code) { return code == SCREEN_MOVIE || code == SCREEN_MOVIEFS || code == SCREEN_MOVIEFS2; }

// What a screen shows of the film: its caption line with the toggles that hide English
// and Korean, its time sliders, its play and pause buttons; 0 for none.
struct FilmView {
  int code;
  int captionText, englishToggle, koreanToggle;
  int seek[2];
  int play, pause;
};

constexpr FilmView FILM_VIEWS[] = {
    {SCREEN_MOVIE, 1019, 1082, 1081, {1030, 1150}, 1005, 1006},
    {SCREEN_MOVIEFS, 1102, 1082, 1081, {0, 0}, 0, 0},
    {SCREEN_MOVIEFS2, 1136, 1147, 1148, {1030, 1150}, 1143, 1151},
    {SCREEN_ROLE, 1085, 1089, 1088, {1043, 0}, 1014, 1042},
    {SCREEN_PRON, 0, 0, 0, {1068, 0}, 0, 0},
    {SCREEN_DICT, 0, 0, 0, {1050, 0}, 0, 0},
};

const FilmView* FindFilmView(int code) {
  for (const FilmView& v : FILM_VIEWS)
    if (v.code == code) return &v;
  return nullptr;
}

}  // namespace

QString FormatTime(int s) {
  if (s < 0) s = 0;
  return QString::asprintf("%02d : %02d", s / 60, s % 60);
}

int VoiceCommandIndex(const char* text) {
  static const char* const PHRASES[] = {"play movie", "hold on movie", "stop movie", "previous scene",
                                        "next scene"};
  if (!text) return -1;
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(text, PHRASES[i]) == 0) return i;
  return -1;
}

void CMovieScreen::Flash(int buttonId, int timerId) {
  m_dlg.KillTimer(timerId);
  m_dlg.Button(buttonId)->SetDisplayState(2);
  m_dlg.SetTimer(timerId, TIMER_FLASH_MS);
}

void CMovieScreen::ToggleLanguage(int windowToggle, int barToggle) {
  CSkinButton* a = m_dlg.Button(windowToggle);
  CSkinButton* b = m_dlg.Button(barToggle);
  a->SetChecked(!a->IsChecked());
  b->SetChecked(!b->IsChecked());
  ShowCaption(m_dlg.Controller().GetCurrent());
}

void CMovieScreen::SpeakCaption() {
  const int cur = m_dlg.Controller().GetCurrent();
  if (cur < 0) return;
  m_dlg.Controller().Pause();
  m_dlg.Controller().GoToCaption(cur);
  ShowCaption(cur);
  m_bSpeaking = m_dlg.Board().TtsPlay(m_dlg.Captions().GetCaptionText(cur, 0), 1) != 0;
  if (!m_bSpeaking) {
    m_dlg.Board().AllStop(0);
    m_dlg.ShowSoundCardWarning(true);
  }
}

void CMovieScreen::ShowWhereTheFilmIs() {
  // The tick runs only while the film plays; a move while it is paused shows at once.
  UpdateTimeDisplay(true);
  ShowCaption(m_dlg.Controller().GetCurrent());
}

void CMovieScreen::EndSpokenCaption() {
  if (!m_bSpeaking) return;
  m_bSpeaking = false;
  // Voice commands keep listening.
  m_dlg.Board().AllStop(2);
}

void CMovieScreen::ResumeVoiceCommands() {
  if (!m_dlg.Button(1053)->IsChecked()) return;
  if (m_dlg.Board().CNCStart(1)) return;
  m_dlg.Button(1053)->SetChecked(false);
  m_dlg.Button(1080)->SetChecked(true);
}

bool CMovieScreen::OnMovieCommand(int id) {
  CPlaybackController& c = m_dlg.Controller();
  switch (id) {
    case 1005:
      m_bSpeaking = false;
      m_dlg.Board().AllStop(2);
      c.Play();
      break;
    case 1006:
      EndSpokenCaption();
      c.Pause();
      break;
    case 1007:
      EndSpokenCaption();
      Flash(1007, TIMER_FLASH_STOP);
      c.Stop(true);
      m_dlg.Slider(1030)->SetPos(0);
      ShowCaption(-2);
      UpdateTimeDisplay(true);
      break;
    case 1016:
      Flash(1016, TIMER_FLASH_PREV);
      if (c.PreviousCaption()) ShowWhereTheFilmIs();
      break;
    case 1017:
      Flash(1017, TIMER_FLASH_NEXT);
      if (c.NextCaption()) ShowWhereTheFilmIs();
      break;
    case 1020: SpeakCaption(); break;
    case 1053:
      if (!m_dlg.Button(1053)->IsChecked() && m_dlg.Board().CNCStart(1)) {
        m_dlg.Button(1053)->SetChecked(true);
        m_dlg.Button(1080)->SetChecked(false);
      }
      break;
    case 1080:
      if (!m_dlg.Button(1080)->IsChecked() && m_dlg.Board().CNCStop()) {
        m_dlg.Button(1080)->SetChecked(true);
        m_dlg.Button(1053)->SetChecked(false);
      }
      break;
    case 1081: ToggleLanguage(1081, 1148); break;
    case 1082: ToggleLanguage(1082, 1147); break;
    case 1055: m_dlg.SwitchScreen(SCREEN_MOVIEFS); break;
    case 1009: m_dlg.SwitchScreen(SCREEN_MAIN); break;
    case 1056: m_dlg.OpenHelp(); break;
    case 1057: m_dlg.Minimise(); break;
    case 1058: m_dlg.ConfirmExit(); break;
    case 1079: m_dlg.HandleDiscChange(true); break;
    default: return false;
  }
  return true;
}

bool CMovieScreen::OnMovieFsCommand(int id) {
  if (id != 2) return false;
  m_dlg.SwitchScreen(SCREEN_MOVIE);
  return true;
}

bool CMovieScreen::OnMovieFs2Command(int id) {
  CPlaybackController& c = m_dlg.Controller();
  switch (id) {
    case 2:
    case 1138: m_dlg.SwitchScreen(SCREEN_MOVIE); break;
    case 1143:
      m_bSpeaking = false;
      m_dlg.Board().AllStop(2);
      c.Play();
      break;
    case 1151:
      EndSpokenCaption();
      c.Pause();
      break;
    case 1146:
      EndSpokenCaption();
      Flash(1146, TIMER_FLASH_STOP);
      c.Stop(true);
      m_dlg.Slider(1150)->SetPos(0);
      ShowCaption(-2);
      UpdateTimeDisplay(true);
      break;
    case 1144:
      Flash(1144, TIMER_FLASH_PREV);
      if (c.PreviousCaption()) ShowWhereTheFilmIs();
      break;
    case 1145:
      Flash(1145, TIMER_FLASH_NEXT);
      if (c.NextCaption()) ShowWhereTheFilmIs();
      break;
    case 1142: SpeakCaption(); break;
    case 1147: ToggleLanguage(1082, 1147); break;
    case 1148: ToggleLanguage(1081, 1148); break;
    case 1152: m_dlg.HandleDiscChange(true); break;
    case 1139: m_dlg.OpenHelp(); break;
    case 1140: m_dlg.Minimise(); break;
    case 1141: m_dlg.ConfirmExit(); break;
    default: return false;
  }
  return true;
}

void CMovieScreen::OnPlayerDblClick(int16_t, int16_t, int32_t, int32_t) {
  if (g_nScreen == SCREEN_MOVIE) m_dlg.SwitchScreen(SCREEN_MOVIEFS);
  else if (g_nScreen == SCREEN_MOVIEFS || g_nScreen == SCREEN_MOVIEFS2) m_dlg.SwitchScreen(SCREEN_MOVIE);
}

void CMovieScreen::OnPlayerMouseMove(int16_t, int16_t, int32_t x, int32_t y) {
  if (g_nScreen == SCREEN_MOVIEFS) {
    const QSize s = m_dlg.ScreenSize();
    const bool inWidth = x >= 0 && x < s.width();
    const bool top = y >= 0 && y < 20;
    const bool bottom = y >= s.height() - 20 && y < s.height();
    if (inWidth && (top || bottom)) m_dlg.SwitchScreen(SCREEN_MOVIEFS2);
  } else if (g_nScreen == SCREEN_MOVIEFS2) {
    m_dlg.SwitchScreen(SCREEN_MOVIEFS);
  }
}

void CMovieScreen::OnPlayerEndOfStream(int32_t) {
  m_dlg.Controller().Reset();
  const int screen = g_nScreen;
  switch (screen) {
    case SCREEN_MOVIE:
    case SCREEN_ROLE:
    case SCREEN_PRON:
    case SCREEN_DICT:
    case SCREEN_MOVIEFS:
    case SCREEN_MOVIEFS2:
      break;
    default:
      return;
  }
  if (m_dlg.AskContinueInNextPart()) {
    if (m_dlg.SwitchPart()) m_dlg.SwitchScreen(screen);
    return;
  }
  switch (screen) {
    case SCREEN_MOVIE: OnMovieCommand(1007); break;
    case SCREEN_MOVIEFS:
      m_dlg.Controller().Stop(true);
      m_dlg.Slider(1030)->SetPos(0);
      ShowCaption(-2);
      m_dlg.SwitchScreen(SCREEN_MOVIE);
      break;
    case SCREEN_MOVIEFS2: OnMovieFs2Command(1146); break;
    default: m_dlg.LearningScreen(screen)->Step(STEP_STOP, 1); break;
  }
}

void CMovieScreen::OnPlayerPlayStateChange(int32_t, int32_t newState) {
  const FilmView* view = FindFilmView(g_nScreen);
  if (view && view->play) m_dlg.SetPlayPauseStates(view->play, view->pause, newState);
}

void CMovieScreen::OnSpeechResult(int raw, const char* text) {
  if (raw < m_dlg.Users().iCncConf) return;
  // A phrase does what its button does: play, pause, stop, previous, next caption.
  static const int WINDOW_COMMANDS[] = {1005, 1006, 1007, 1016, 1017};
  static const int BAR_COMMANDS[] = {1143, 1151, 1146, 1144, 1145};
  const int phrase = VoiceCommandIndex(text);
  if (phrase >= 0) {
    m_dlg.SetSeekRanges();
    if (g_nScreen == SCREEN_MOVIE) OnMovieCommand(WINDOW_COMMANDS[phrase]);
    else OnMovieFs2Command(BAR_COMMANDS[phrase]);
  }
  m_dlg.Board().CNCStop();
  m_dlg.Board().CNCStart(0);
}

void CMovieScreen::OnSpeechDone() {
  // Only the end of a caption still being spoken plays on: after Stop or Pause (or any
  // other command) the film stays where the learner put it.
  if (!m_bSpeaking) return;
  m_bSpeaking = false;
  if (g_nScreen == SCREEN_MOVIE) OnMovieCommand(1005);
  else if (g_nScreen == SCREEN_MOVIEFS2) OnMovieFs2Command(1143);
}

void CMovieScreen::OnPlaybackTick() {
  const int r = m_dlg.Controller().Sync();
  const int cur = m_dlg.Controller().GetCurrent();
  if (IsFilmScreen(g_nScreen)) {
    // The control bar follows the film too: a frozen time and no caption look broken.
    UpdateTimeDisplay(true);
    if (r == SYNC_ENTERED) {
      ShowCaption(cur);
    } else if (r == SYNC_BETWEEN) {
      m_dlg.Text(1019)->SetText(QString());
      m_dlg.Text(1102)->SetText(QString());
      m_dlg.Text(1136)->SetText(QString());
    }
  } else if (CLearningScreen* screen = m_dlg.LearningScreen(g_nScreen)) {
    UpdateTimeDisplay(true);
    // The last sentence's clip ends at its own end, where no next caption begins.
    const bool clipEnd = (g_nScreen == SCREEN_PRON || g_nScreen == SCREEN_DICT) && PastTheLastCaption(r);
    screen->OnPlaybackTick(clipEnd ? SYNC_ENTERED : r);
  }
}

bool CMovieScreen::PastTheLastCaption(int syncResult) const {
  // A sentence's clip ends where the next caption begins; the last one has no next
  // caption, so its own end stops it (else it would run on to the film's end).
  if (syncResult != SYNC_BETWEEN) return false;
  const CPlaybackController& c = m_dlg.Controller();
  const int cur = c.GetCurrent();
  const int count = m_dlg.Captions().GetCaptionCount();
  return count > 0 && cur == count - 1 && c.GetPlayState() == PLAYSTATE_PLAYING &&
         c.GetPosition() > m_dlg.Captions().GetCaption(cur).End;
}

void CMovieScreen::ShowCaption(int index) {
  const FilmView* view = FindFilmView(g_nScreen);
  const int textId = view ? view->captionText : 0;
  const int englishToggle = view ? view->englishToggle : 0;
  const int koreanToggle = view ? view->koreanToggle : 0;
  if (index == -2) {
    if (textId) m_dlg.Text(textId)->SetText(QString());
    return;
  }
  if (index < 0 || !textId) return;
  // A film without captions has no caption 0 to show.
  if (index >= m_dlg.Captions().GetCaptionCount()) {
    m_dlg.Text(textId)->SetText(QString());
    return;
  }
  const bool english = !m_dlg.Button(englishToggle)->IsChecked();
  const bool korean = !m_dlg.Button(koreanToggle)->IsChecked();
  const QString en = Cp949ToQString(m_dlg.Captions().GetCaptionText(index, 0));
  const QString ko = Cp949ToQString(m_dlg.Captions().GetCaptionText(index, 1));
  QString text;
  // The control bar's text line has room for one line only.
  const QString separator = g_nScreen == SCREEN_MOVIEFS2 ? QStringLiteral("  ") : QStringLiteral("\r\n");
  if (english && korean) text = en + separator + ko;
  else if (english) text = en;
  else if (korean) text = ko;
  m_dlg.Text(textId)->SetText(text);
  m_dlg.TraceCaption(index, text);
}

void CMovieScreen::UpdateTimeDisplay(bool moveThumbs) {
  // A slider being dragged is left alone.
  if (QApplication::mouseButtons() & Qt::LeftButton) return;
  const FilmView* view = FindFilmView(g_nScreen);
  if (!view || !view->seek[0]) return;  // no time shown: the film is not even asked
  const int s = static_cast<int>(m_dlg.Controller().GetPosition());
  const QString text = FormatTime(s);
  auto show = [&](int id) {
    CSkinSlider* slider = m_dlg.Slider(id);
    if (moveThumbs) slider->SetPos(s);
    slider->SetText(text);
    slider->update();
  };
  for (int id : view->seek)
    if (id) show(id);
}

}  // namespace tv
