/*
 * Runs the film in the window, on the whole screen and on the whole screen with a control bar,
 * using one button handler driven by rows of control ids. Clicks, recognised phrases and slider
 * seeks reach Press, which finds the id in the given row and drives the playback controller and
 * the speech board. The screens share one FilmState, so a caption that starts being spoken on one
 * is still known on the next. Moving among them leaves the film and the listening running; leaving
 * them pauses the film, stops the listening and saves the position that CFilmScreen::OnEnter seeks
 * to.
 */
#include "mainwnd/movie_screen.h"

#include <cstring>

#include "base/qt_text.h"
#include "learning/learning_screen.h"
#include "mainwnd/film_ids.h"
#include "mainwnd/main_dlg.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"

namespace tv {

namespace {

// OnEnter and OnLeave use this to tell a move among the film screens, where playback carries on,
// from a real arrival or departure.
bool IsFilmScreen(int code) { return code == SCREEN_MOVIE || code == SCREEN_MOVIEFS || code == SCREEN_MOVIEFS2; }

// The whole screen's edges where the pointer brings up the control bar.
constexpr int EDGE_BAND = 20;

// Fields not named here stay 0, and Press rejects id 0 before comparing, so an absent button can
// never match. The screens keep references to these rows, which therefore need static lifetime.
constexpr FilmButtons WINDOW_BUTTONS{
    .play = film_ids::PLAY, .pause = film_ids::PAUSE, .stop = film_ids::STOP, .previous = film_ids::PREVIOUS,
    .next = film_ids::NEXT, .speak = film_ids::SPEAK, .english = film_ids::ENGLISH, .korean = film_ids::KOREAN,
    .seek = film_ids::SEEK, .changeDisc = film_ids::CHANGE_DISC, .help = film_ids::HELP,
    .minimise = film_ids::MINIMISE, .close = film_ids::CLOSE, .home = film_ids::HOME,
    .wholeScreen = film_ids::WHOLE_SCREEN, .voiceOn = film_ids::VOICE_ON, .voiceOff = film_ids::VOICE_OFF};
// This row has no voice toggles: voice commands are switched on and off in the window, and
// ResumeVoiceCommands reads the window's button from every film screen.
constexpr FilmButtons BAR_BUTTONS{
    .play = bar_ids::PLAY, .pause = bar_ids::PAUSE, .stop = bar_ids::STOP, .previous = bar_ids::PREVIOUS,
    .next = bar_ids::NEXT, .speak = bar_ids::SPEAK, .english = bar_ids::ENGLISH, .korean = bar_ids::KOREAN,
    .seek = bar_ids::SEEK, .changeDisc = bar_ids::CHANGE_DISC, .help = bar_ids::HELP,
    .minimise = bar_ids::MINIMISE, .close = bar_ids::CLOSE, .back = bar_ids::BACK, .escapeBack = true};
// Screen 70 has no buttons; Escape goes back to the window.
constexpr FilmButtons WHOLE_SCREEN_BUTTONS{.escapeBack = true};

constexpr ScreenView WINDOW_VIEW{.captionText = film_ids::CAPTION,
                                 .englishToggle = film_ids::ENGLISH,
                                 .koreanToggle = film_ids::KOREAN,
                                 .seek = {film_ids::SEEK, bar_ids::SEEK},
                                 .play = film_ids::PLAY,
                                 .pause = film_ids::PAUSE};
// Screen 70 has no language buttons of its own, so it names the window's. ToggleLanguage keeps
// those in step with the control bar's.
constexpr ScreenView WHOLE_SCREEN_VIEW{
    .captionText = whole_screen_ids::CAPTION, .englishToggle = film_ids::ENGLISH, .koreanToggle = film_ids::KOREAN};
constexpr ScreenView BAR_VIEW{.captionText = bar_ids::CAPTION,
                              .englishToggle = bar_ids::ENGLISH,
                              .koreanToggle = bar_ids::KOREAN,
                              .seek = {bar_ids::SEEK, film_ids::SEEK},
                              .play = bar_ids::PLAY,
                              .pause = bar_ids::PAUSE,
                              .oneLine = true};

// The caption lines of the three film screens.
constexpr int FILM_CAPTION_TEXTS[] = {film_ids::CAPTION, whole_screen_ids::CAPTION, bar_ids::CAPTION};

}  // namespace

// Minutes are not carried into hours: 3725 seconds gives "62 : 05".
QString FormatTime(int s) {
  if (s < 0) s = 0;
  return QString::asprintf("%02d : %02d", s / 60, s % 60);
}

// The match is exact, including case and spaces. The index also selects from the commands array in
// OnSpeechResult, so both lists must keep the same order.
int VoiceCommandIndex(const char* text) {
  static const char* const PHRASES[] = {"play movie", "hold on movie", "stop movie", "previous scene",
                                        "next scene"};
  if (!text) return -1;
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(text, PHRASES[i]) == 0) return i;
  return -1;
}

FilmScreens MakeFilmScreens(CMainDlg& dlg) {
  // Each screen holds its own shared pointer, so the state lives until the last of the three is
  // destroyed.
  auto state = std::make_shared<FilmState>();
  FilmScreens s;
  s.window = std::make_unique<CFilmScreen>(dlg, SCREEN_MOVIE, WINDOW_VIEW, WINDOW_BUTTONS, WINDOW_BUTTONS, state);
  s.whole = std::make_unique<CFullScreen>(dlg, state);
  s.bar = std::make_unique<CFullScreenBar>(dlg, state);
  return s;
}

// Both button rows are kept by reference, not copied, so a caller must pass objects that outlive
// the screen.
CFilmScreen::CFilmScreen(CMainDlg& dlg, int code, ScreenView view, const FilmButtons& buttons,
                         const FilmButtons& voice, std::shared_ptr<FilmState> state)
    : CScreen(dlg, code, view), m_dlg(dlg), m_buttons(buttons), m_voice(voice), m_state(std::move(state)) {}

// The screen's own row knows only Escape, so spoken commands are given the control bar's row.
// Without that, "stop movie" would find no button to press.
CFullScreen::CFullScreen(CMainDlg& dlg, std::shared_ptr<FilmState> state)
    : CFilmScreen(dlg, SCREEN_MOVIEFS, WHOLE_SCREEN_VIEW, WHOLE_SCREEN_BUTTONS, BAR_BUTTONS, std::move(state)) {}

CFullScreenBar::CFullScreenBar(CMainDlg& dlg, std::shared_ptr<FilmState> state)
    : CFilmScreen(dlg, SCREEN_MOVIEFS2, BAR_VIEW, BAR_BUTTONS, BAR_BUTTONS, std::move(state)) {}

// --- the controls

bool CFilmScreen::SetUpControls() {
  StyleTexts({film_ids::CAPTION}, {0, 30, 18, 400, true, DT_CENTER});
  MakeToggles({film_ids::VOICE_ON, film_ids::VOICE_OFF, film_ids::KOREAN, film_ids::ENGLISH}, film_ids::VOICE_OFF);
  SetTooltips({{film_ids::HELP, "도움말"},
               {film_ids::MINIMISE, "최소화"},
               {film_ids::CLOSE, "닫기"},
               {film_ids::HOME, "초기화면"},
               {film_ids::WHOLE_SCREEN, "전체화면"},
               {film_ids::PLAY, "재생"},
               {film_ids::PAUSE, "일시정지"},
               {film_ids::STOP, "정지"},
               {film_ids::CHANGE_DISC, "CD 교환"},
               {film_ids::PREVIOUS, "이전장면"},
               {film_ids::NEXT, "다음장면"},
               {film_ids::SPEAK, "표준발음듣기"},
               {film_ids::VOICE_ON, "음성명령 켜기"},
               {film_ids::VOICE_OFF, "음성명령 끄기"},
               {film_ids::KOREAN, "한글자막"},
               {film_ids::ENGLISH, "영문자막"}});
  return true;
}

bool CFullScreen::SetUpControls() {
  StyleTexts({whole_screen_ids::CAPTION}, {0, 10, -15, 400, true, DT_CENTER});
  return true;
}

bool CFullScreenBar::SetUpControls() {
  StyleTexts({bar_ids::CAPTION}, {0, 10, -15, 400, true, DT_CENTER});
  MakeToggles({bar_ids::ENGLISH, bar_ids::KOREAN});
  return true;
}

// --- the buttons

void CFilmScreen::Flash(int buttonId, int timerId) {
  // Ending a flash still in progress gives a quick second press its full time. OnTimer sets the
  // display state back to 0.
  m_dlg.KillTimer(timerId);
  m_dlg.Button(buttonId)->SetDisplayState(2);
  m_dlg.SetTimer(timerId, TIMER_FLASH_MS);
}

void CFilmScreen::ToggleLanguage(bool english) {
  // Both twins are inverted rather than set to one value, so they agree only as long as they
  // started out equal.
  CSkinButton* a = m_dlg.Button(english ? WINDOW_BUTTONS.english : WINDOW_BUTTONS.korean);
  CSkinButton* b = m_dlg.Button(english ? BAR_BUTTONS.english : BAR_BUTTONS.korean);
  a->SetChecked(!a->IsChecked());
  b->SetChecked(!b->IsChecked());
  m_dlg.ShowCaption(m_dlg.Controller().GetCurrent());
}

// With no current caption nothing happens. Otherwise the film pauses and goes back to the start of
// the caption, so when OnSpeechDone plays on, the learner hears the same line in the film.
void CFilmScreen::SpeakCaption() {
  const int cur = m_dlg.Controller().GetCurrent();
  if (cur < 0) return;
  m_dlg.Controller().Pause();
  m_dlg.Controller().GoToCaption(cur);
  m_dlg.ShowCaption(cur);
  // The flag follows what the engine answered. After a refusal it is false, so a later end of
  // speech cannot start the film, which stays paused.
  m_state->speaking = m_dlg.Board().TtsPlay(m_dlg.Captions().GetCaptionText(cur, 0), 1) != 0;
  if (!m_state->speaking) {
    m_dlg.Board().AllStop(0);
    m_dlg.ShowSoundCardWarning(true);
  }
}

void CFilmScreen::ShowWhereTheFilmIs() {
  // The tick runs only while the film plays; a move while it is paused shows at once.
  m_dlg.UpdateTimeDisplay(true);
  m_dlg.ShowCaption(m_dlg.Controller().GetCurrent());
}

void CFilmScreen::EndSpokenCaption() {
  if (!m_state->speaking) return;
  // Cleared before the board is stopped, so an end-of-speech call that arrives during the stop
  // finds false in OnSpeechDone and does not start the film.
  m_state->speaking = false;
  // Voice commands keep listening.
  m_dlg.Board().AllStop(2);
}

void CFilmScreen::ResumeVoiceCommands() {
  // The "on" toggle serves as the stored setting. Stop and OnLeave end the listening without
  // touching it, which is how it can be resumed here.
  if (!m_dlg.Button(WINDOW_BUTTONS.voiceOn)->IsChecked()) return;
  if (m_dlg.Board().CNCStart(1)) return;
  m_dlg.Button(WINDOW_BUTTONS.voiceOn)->SetChecked(false);
  m_dlg.Button(WINDOW_BUTTONS.voiceOff)->SetChecked(true);
}

// Handles the three flash timers and returns false for any other id. Both twins are released
// because the screen may have changed between the press and the timer.
bool CFilmScreen::OnTimer(int id) {
  int window = 0, bar = 0;
  if (id == TIMER_FLASH_PREV) window = WINDOW_BUTTONS.previous, bar = BAR_BUTTONS.previous;
  else if (id == TIMER_FLASH_NEXT) window = WINDOW_BUTTONS.next, bar = BAR_BUTTONS.next;
  else if (id == TIMER_FLASH_STOP) window = WINDOW_BUTTONS.stop, bar = BAR_BUTTONS.stop;
  else return false;
  // Killing the timer here makes each flash end once instead of repeating.
  m_dlg.KillTimer(id);
  m_dlg.Button(window)->SetDisplayState(0);
  m_dlg.Button(bar)->SetDisplayState(0);
  return true;
}

bool CFilmScreen::OnCommand(int id) { return Press(m_buttons, id); }

// Compares the id with one row, so the same code serves different screens. True means the row has
// that button, even when the press changed nothing, such as "next" with no further caption.
bool CFilmScreen::Press(const FilmButtons& b, int id) {
  if (id == 0) return false;
  CPlaybackController& c = m_dlg.Controller();
  if (id == b.play) {
    // Play clears the flag and stops the board in every case, while EndSpokenCaption touches the
    // board only when a caption is being spoken.
    m_state->speaking = false;
    m_dlg.Board().AllStop(2);
    c.Play();
  } else if (id == b.pause) {
    EndSpokenCaption();
    c.Pause();
  } else if (id == b.stop) {
    EndSpokenCaption();
    Flash(b.stop, TIMER_FLASH_STOP);
    c.Stop(true);
    // A stopped film sends no ticks, so the slider, caption and clock are brought up to date by
    // hand.
    m_dlg.Slider(b.seek)->SetPos(0);
    m_dlg.ShowCaption(-2);
    m_dlg.UpdateTimeDisplay(true);
  } else if (id == b.previous) {
    Flash(b.previous, TIMER_FLASH_PREV);
    // The button flashes either way; the display is refreshed only if the controller really moved.
    if (c.PreviousCaption()) ShowWhereTheFilmIs();
  } else if (id == b.next) {
    Flash(b.next, TIMER_FLASH_NEXT);
    if (c.NextCaption()) ShowWhereTheFilmIs();
  } else if (id == b.speak) {
    SpeakCaption();
  } else if (id == b.voiceOn) {
    // The toggles change only after the engine has accepted, so they show what it is doing.
    // Pressing the one already down does nothing.
    if (!m_dlg.Button(b.voiceOn)->IsChecked() && m_dlg.Board().CNCStart(1)) {
      m_dlg.Button(b.voiceOn)->SetChecked(true);
      m_dlg.Button(b.voiceOff)->SetChecked(false);
    }
  } else if (id == b.voiceOff) {
    if (!m_dlg.Button(b.voiceOff)->IsChecked() && m_dlg.Board().CNCStop()) {
      m_dlg.Button(b.voiceOff)->SetChecked(true);
      m_dlg.Button(b.voiceOn)->SetChecked(false);
    }
  } else if (id == b.english) {
    ToggleLanguage(true);
  } else if (id == b.korean) {
    ToggleLanguage(false);
  } else if (id == b.wholeScreen) {
    m_dlg.SwitchScreen(SCREEN_MOVIEFS);
  } else if (id == b.home) {
    m_dlg.SwitchScreen(SCREEN_MAIN);
  } else if (id == b.back || (id == 2 && b.escapeBack)) {
    // Escape arrives as id 2 and is taken here only for rows with escapeBack set; the window's row
    // leaves it unset.
    m_dlg.SwitchScreen(SCREEN_MOVIE);
  } else if (id == b.help) {
    m_dlg.OpenHelp();
  } else if (id == b.minimise) {
    m_dlg.Minimise();
  } else if (id == b.close) {
    m_dlg.ConfirmExit();
  } else if (id == b.changeDisc) {
    m_dlg.HandleDiscChange(true);
  } else {
    return false;
  }
  return true;
}

// --- the screen's life

bool CFilmScreen::OnEnter(int from) {
  // A switch from a screen to itself counts as a fresh arrival and takes the other branch, as
  // happens after ContinueInNextPart.
  if (IsFilmScreen(from) && from != ScreenCode()) {
    // From another film screen the film plays on as it was.
    ShowPlayState(m_dlg.Player().GetPlayState());
  } else {
    const double saved = m_dlg.Users().SavedMoviePosition;
    m_dlg.Controller().SeekTo(saved);
    // The slider works in whole numbers: a saved position of 83.7 puts it at 83, while the film
    // itself seeks to 83.7.
    m_dlg.Slider(m_buttons.seek)->SetPos(static_cast<int>(saved));
  }
  // Voice commands listen on every film screen while they are switched on; leaving
  // the film screens (or a screen for itself) stopped them.
  if (!IsFilmScreen(from) || from == ScreenCode()) ResumeVoiceCommands();
  return true;
}

void CFilmScreen::OnShown(int from) {
  // The place was recorded when the whole screen was entered. If none was recorded, the window
  // stays where it is.
  if ((from == SCREEN_MOVIEFS || from == SCREEN_MOVIEFS2) && m_state->windowPlace)
    m_dlg.move(*m_state->windowPlace);
  m_dlg.Controller().Sync();
  m_dlg.ShowCaption(m_dlg.Controller().GetCurrent());
}

void CFilmScreen::OnLeave(int to) {
  // Among the three film screens the film plays on.
  if (IsFilmScreen(to) && to != ScreenCode()) return;
  // Kept with the user data, where the next fresh entry reads it.
  m_dlg.Users().SavedMoviePosition = m_dlg.Controller().GetPosition();
  m_dlg.Board().CNCStop();
  m_dlg.Controller().Pause();
  m_dlg.Board().AllStop(0);
  if (ScreenCode() != SCREEN_MOVIE) {
    m_dlg.Player().SetBoolProperty(PLAYER_PROP_23, false);
    m_dlg.Player().SetBoolProperty(PLAYER_PROP_26, false);
  }
}

void CFilmScreen::Pause() { m_dlg.Controller().Pause(); }

void CFilmScreen::Stop(bool rewind) {
  m_dlg.Board().CNCStop();
  m_dlg.Controller().Stop(rewind);
  if (rewind) {
    // Both sliders are reset, not just the visible one, so neither shows an old position after a
    // change of screen.
    m_dlg.Slider(WINDOW_BUTTONS.seek)->SetPos(0);
    m_dlg.Slider(BAR_BUTTONS.seek)->SetPos(0);
  }
  m_dlg.ShowCaption(-2);
}

// Stop ended the listening before the new title was loaded; the toggle still tells whether to
// start it again.
void CFilmScreen::OnTitleChanged(bool) { ResumeVoiceCommands(); }

bool CFilmScreen::ContinueInNextPart() {
  // False means the learner did not go on, and the caller then ends the film in its own way. True
  // is returned even if SwitchPart fails, because that call has already told the dialog to end.
  if (!m_dlg.AskContinueInNextPart()) return false;
  if (m_dlg.SwitchPart()) m_dlg.SwitchScreen(ScreenCode());
  return true;
}

void CFilmScreen::OnEndOfFilm() {
  // Declining the next part has the same effect as pressing this screen's stop button.
  if (!ContinueInNextPart()) Press(m_buttons, m_buttons.stop);
}

void CFilmScreen::OnFilmDoubleClick() { m_dlg.SwitchScreen(SCREEN_MOVIEFS); }

void CFilmScreen::OnPlaybackTick(int sync) {
  // The control bar follows the film too: a frozen time and no caption look broken.
  if (sync == SYNC_ENTERED) {
    m_dlg.ShowCaption(m_dlg.Controller().GetCurrent());
  } else if (sync == SYNC_BETWEEN) {
    // Between captions all three lines are blanked, so a hidden screen does not come back with an
    // old one. Other sync values leave the text alone.
    for (int id : FILM_CAPTION_TEXTS) m_dlg.Text(id)->SetText(QString());
  }
}

// A seek starts the film even if it was paused, and going through the play button also ends a
// spoken caption.
void CFilmScreen::OnSeeked() { Press(m_buttons, m_buttons.play); }

void CFilmScreen::OnSpeechResult(int raw, const char* text) {
  // A score equal to the user's threshold is accepted; a lower one is dropped with no other
  // effect.
  if (raw < m_dlg.Users().iCncConf) return;
  // A phrase does what its button does: play, pause, stop, previous, next caption.
  const int phrase = VoiceCommandIndex(text);
  if (phrase >= 0) {
    // Same order as the phrases: "next scene" gives index 4, which is m_voice.next. The ids come
    // from the voice row, which on screen 70 is the control bar's.
    const int commands[] = {m_voice.play, m_voice.pause, m_voice.stop, m_voice.previous, m_voice.next};
    m_dlg.SetSeekRanges();
    Press(m_voice, commands[phrase]);
  }
  // Listening is restarted after every result that passes the threshold, whether or not the phrase
  // was known.
  m_dlg.Board().CNCStop();
  m_dlg.Board().CNCStart(0);
}

void CFilmScreen::OnSpeechDone() {
  // Only the end of a caption still being spoken plays on: after Stop or Pause (or any
  // other command) the film stays where the learner put it.
  if (!m_state->speaking) return;
  m_state->speaking = false;
  Press(m_buttons, m_buttons.play);
}

// --- screen 70

bool CFullScreen::OnEnter(int from) {
  // Recorded before OnShown resizes the window. Coming from the control bar the old place is kept,
  // because the window already fills the screen by then.
  if (from == SCREEN_MOVIE) m_state->windowPlace = m_dlg.pos();
  if (!IsFilmScreen(from) || from == ScreenCode()) ResumeVoiceCommands();
  return true;
}

void CFullScreen::OnShown(int) {
  // The whole screen the window is on.
  m_dlg.setGeometry(m_dlg.ScreenGeometry());
  m_dlg.show();
  m_dlg.Controller().Sync();
  m_dlg.ShowCaption(m_dlg.Controller().GetCurrent());
}

// On a screen 1080 high, the top band is y 0 to 19 and the bottom band y 1060 to 1079. Points
// outside the screen's width or height never bring up the bar.
void CFullScreen::OnMouseMove(int x, int y, bool overFilm) {
  const QSize s = m_dlg.ScreenSize();
  const bool inWidth = x >= 0 && x < s.width();
  const bool top = y >= 0 && y < EDGE_BAND;
  const bool bottom = y >= s.height() - EDGE_BAND && y < s.height();
  // Over the film either edge; over the window (the caption line) its bottom.
  if (inWidth && (bottom || (overFilm && top))) m_dlg.SwitchScreen(SCREEN_MOVIEFS2);
}

void CFullScreen::OnFilmDoubleClick() { m_dlg.SwitchScreen(SCREEN_MOVIE); }

// The base version presses the stop button of the screen's own row, but that id is 0 here and
// Press would reject it. The stop is therefore done step by step, followed by the return to the
// window.
void CFullScreen::OnEndOfFilm() {
  if (ContinueInNextPart()) return;
  m_dlg.Controller().Stop(true);
  m_dlg.Slider(film_ids::SEEK)->SetPos(0);
  m_dlg.ShowCaption(-2);
  m_dlg.SwitchScreen(SCREEN_MOVIE);
}

// --- screen 80

void CFullScreenBar::OnMouseMove(int, int, bool overFilm) {
  // The counterpart of CFullScreen::OnMouseMove: an edge brings the bar up, and the film area
  // takes it away.
  if (overFilm) m_dlg.SwitchScreen(SCREEN_MOVIEFS);
}

// The base class goes to the whole screen on a double click; from here it must lead back to the
// window.
void CFullScreenBar::OnFilmDoubleClick() { m_dlg.SwitchScreen(SCREEN_MOVIE); }

}  // namespace tv
