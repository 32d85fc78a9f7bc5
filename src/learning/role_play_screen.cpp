/*
 * Runs the role-play as a chain of turns driven by one step procedure. Buttons, playback ticks and
 * speech callbacks become Step events, and a step may start further steps. With the film voice,
 * entering a learner's line pauses the film and starts listening; with the standard voice, each
 * finished line leads to the next. An attempt is scored, retried or recorded, and then the turn
 * passes on. The playback controller holds the current line, and the caption list's selection
 * follows it. The listening flag decides whether late engine callbacks still count.
 */
#include "learning/role_play_screen.h"

#include <QColor>

#include <algorithm>
#include <climits>

#include "captions/caption_data.h"
#include "dialogs/dialog_result.h"
#include "learning/caption_list_box.h"
#include "learning/learner_roles.h"
#include "learning/role_play_ids.h"
#include "learning/role_select_dlg.h"
#include "learning/screen_host.h"
#include "playback/media_player.h"
#include "playback/playback_controller.h"
#include "skin/level_meter.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"
#include "users/user_list.h"

namespace tv {
namespace {

const QString CANNOT_LISTEN = QStringLiteral("인식할 수 없는 대사");

constexpr int TRAILING_SILENCE_MS = 500;

}  // namespace

CRolePlayScreen::CRolePlayScreen(CScreenHost& ctx)
    : CLearningScreen(ctx, SCREEN_ROLE,
                      {role_ids::HOME, role_ids::HELP, role_ids::MINIMISE, role_ids::CLOSE, role_ids::CHANGE_DISC},
                      {.captionText = role_ids::CAPTION, .englishToggle = role_ids::ENGLISH,
                       .koreanToggle = role_ids::KOREAN, .seek = {role_ids::SEEK, 0}, .play = role_ids::PLAY,
                       .pause = role_ids::PAUSE, .indicator = role_ids::INDICATOR, .meter = role_ids::METER}) {
  // Single shot, and restarted by each level heard while listening, so it fires only after a full
  // LEVEL_SILENCE_MS without one. With levels every 30 ms, that is roughly 33 missed in a row.
  m_levelWatch.setSingleShot(true);
  m_levelWatch.setInterval(LEVEL_SILENCE_MS);
  QObject::connect(&m_levelWatch, &QTimer::timeout, [this] { OnLevelSilence(); });
  // A double click on a line plays from it.
  if (CCaptionListBox* list = m_ctx.CaptionList()) {
    QObject::connect(list, &CCaptionListBox::EntryDoubleClicked, [this] {
      // The handler stays connected while other screens are up, so it checks that role-play is the
      // current screen and that the host is not busy before it starts a turn.
      if (m_ctx.Screen() == SCREEN_ROLE && !m_ctx.IsBusy()) OnLineChosen();
    });
  }
}

bool CRolePlayScreen::SetUpControls() {
  StyleTexts({role_ids::CAPTION}, {0, 10, 18, 400, true, DT_CENTER});
  // The indicator's line beside its picture's own words.
  StyleTexts({role_ids::INDICATOR}, {130, 7, 13, 700, true, DT_CENTER});
  MakeToggles({role_ids::KOREAN, role_ids::ENGLISH, role_ids::FILM_VOICE, role_ids::STANDARD_VOICE},
              role_ids::FILM_VOICE);
  CCaptionListBox* list = m_ctx.CaptionList();
  list->Setup(m_ctx.Window(), 126, QColor(255, 236, 191), QColor(255, 255, 255));
  LogFont label;
  label.lfHeight = -13;
  label.lfWeight = 700;
  label.lfFaceName = "arial";
  LogFont text;
  text.lfHeight = -15;
  text.lfWeight = 400;
  text.lfFaceName = "arial";
  list->SetFonts(FontFromLogFont(label), FontFromLogFont(text));
  SetTooltips({{role_ids::HELP, "도움말"},
               {role_ids::MINIMISE, "최소화"},
               {role_ids::CLOSE, "닫기"},
               {role_ids::HOME, "초기화면"},
               {role_ids::PLAY, "재생"},
               {role_ids::PAUSE, "일시정지"},
               {role_ids::STOP, "정지"},
               {role_ids::CHANGE_DISC, "CD 교환"},
               {role_ids::PREVIOUS, "이전장면"},
               {role_ids::NEXT, "다음장면"},
               {role_ids::KOREAN, "한글자막"},
               {role_ids::ENGLISH, "영문자막"},
               {role_ids::FILM_VOICE, "영화발음 듣기"},
               {role_ids::STANDARD_VOICE, "표준발음으로 듣기"},
               {role_ids::CHOOSE_ROLES, "역할 선택"}});
  return true;
}

// Returning false refuses the entry, which happens when no roles are set and the dialog is
// cancelled. The saved line is selected after the role choice, because that Step call selects the
// controller's current line in the list.
bool CRolePlayScreen::OnEnter(int from) {
  m_nRetriesLeft = 2;
  CCaptionListBox* list = m_ctx.CaptionList();
  if (list->GetRoleCount() == 0 && !Step(STEP_CHOOSE_ROLES, 1)) return false;
  // Entered again by a part change, the film stays at the new part's beginning.
  if (list->SelectCaption(m_ctx.Users().iRoleIndex) && from != SCREEN_ROLE)
    m_ctx.Controller().GoToCaption(m_ctx.Users().iRoleIndex);
  return true;
}

void CRolePlayScreen::OnLeave(int) {
  // Read before the pause: Step begins by selecting the controller's current line, which would
  // replace a line the learner had selected in the list.
  m_ctx.Users().iRoleIndex = m_ctx.CaptionList()->GetCurSel();
  Step(STEP_PAUSE, 1);
}

void CRolePlayScreen::SaveState() { m_ctx.Users().iRoleIndex = std::max(0, m_ctx.CaptionList()->GetCurSel()); }

void CRolePlayScreen::OnTitleChanged(bool otherDisc) {
  if (otherDisc) m_ctx.SwitchScreen(SCREEN_MAIN);
}

void CRolePlayScreen::OnSeeked() { Step(STEP_PLAY, 1); }

void CRolePlayScreen::OnLineChosen() {
  CCaptionListBox* list = m_ctx.CaptionList();
  // The chosen line is kept in a local because the pause step moves the selection back to the
  // controller's current line. Without it, the double click would play from the old place.
  const int s = list->GetCurSel();
  Step(STEP_PAUSE, 1);
  list->SelectCaption(s);
  m_ctx.Controller().GoToCaption(s);
  Step(STEP_PLAY, 1);
}

void CRolePlayScreen::OnPlaybackTick(int sync) {
  if (sync >= 0) m_ctx.ShowCaption(m_ctx.Controller().GetCurrent());
  if (sync == SYNC_ENTERED) Step(STEP_CAPTION_ENTERED, 1);
}

bool CRolePlayScreen::OnCommand(int id) {
  CPlaybackController& pc = m_ctx.Controller();
  switch (id) {
    case role_ids::PLAY: Step(STEP_PLAY, 1); break;
    case role_ids::PAUSE: Step(STEP_PAUSE, 1); break;
    case role_ids::STOP:
      Step(STEP_STOP, 1);
      ShowTheStart();
      break;
    case role_ids::PREVIOUS:
      // When there is no caption to move to, nothing is stepped and the present turn goes on
      // undisturbed.
      if (pc.PreviousCaption()) Step(STEP_PLAY, 1);
      break;
    case role_ids::NEXT:
      if (pc.NextCaption()) Step(STEP_PLAY, 1);
      break;
    case role_ids::FILM_VOICE: ChooseVoice(role_ids::FILM_VOICE, role_ids::STANDARD_VOICE); break;
    case role_ids::STANDARD_VOICE: ChooseVoice(role_ids::STANDARD_VOICE, role_ids::FILM_VOICE); break;
    case role_ids::KOREAN: ToggleLanguage(role_ids::KOREAN, 1); break;
    case role_ids::ENGLISH: ToggleLanguage(role_ids::ENGLISH, 0); break;
    case role_ids::CHOOSE_ROLES: Step(STEP_CHOOSE_ROLES, 1); break;
    default: return CLearningScreen::OnCommand(id);
  }
  return true;
}

// The two voice buttons act as a pair: pressing the one already down does nothing, so both can't
// be released. A change pauses the work, and the next Play reads the buttons and continues in the
// new mode.
void CRolePlayScreen::ChooseVoice(int id, int other) {
  CSkinButton* button = m_ctx.Button(id);
  if (button->IsChecked()) return;
  button->SetChecked(true);
  m_ctx.Button(other)->SetChecked(false);
  Step(STEP_PAUSE, 1);
}

void CRolePlayScreen::ToggleLanguage(int id, int language) {
  CSkinButton* button = m_ctx.Button(id);
  button->SetChecked(!button->IsChecked());
  // Up shows the language, down hides it.
  m_ctx.CaptionList()->ShowLanguage(language, !button->IsChecked());
  m_ctx.ShowCaption(m_ctx.CaptionList()->GetCurSel());
}

// Only the sign of c is tested; the role comes from the line selected in the list. A caller must
// therefore select c first, as Step does on entry and the standard voice steps do again after
// moving.
bool CRolePlayScreen::IsLearnerLine(int c) {
  return c >= 0 && m_ctx.CaptionList()->GetSelectedRoleSlot() != -1;
}

void CRolePlayScreen::Finish() {
  Step(STEP_STOP, 1);
  ShowTheStart();
}

void CRolePlayScreen::ShowTheStart() {
  // The tick runs only while the film plays: the slider's time would keep the last one.
  m_ctx.Slider(role_ids::SEEK)->SetPos(0);
  m_ctx.UpdateTimeDisplay(true);
  m_ctx.ShowCaption(-2);
}

// Clearing m_bListening also makes results, no-matches and input failures that arrive later be
// ignored.
void CRolePlayScreen::StopListeningWatch() {
  m_levelWatch.stop();
  m_bListening = false;
  m_bSilent = false;
}

// Every event passes through the same opening: a pending ready sound is cancelled, then list and
// caption line are brought to the controller's current line. Steps call Step again for the
// follow-up event, so this opening runs anew with the position at that moment.
bool CRolePlayScreen::Step(int event, int arg) {
  // A step started while the ready sound plays (a pause posted meanwhile) cancels the
  // listening that was to follow.
  CancelReadySound();
  CPlaybackController& pc = m_ctx.Controller();
  CCaptionListBox* list = m_ctx.CaptionList();
  CVantrelBoard& board = m_ctx.Board();
  // Read once on entry. A branch that moves the controller has to read the position again before
  // using it, as the standard voice steps do.
  int c = pc.GetCurrent();
  list->SelectCaption(c);
  m_ctx.ShowCaption(-2);
  const int count = m_ctx.Captions().GetCaptionCount();
  // Indicator state 0: nothing is listening any more.
  auto idle = [this] {
    SetIndicator(0);
    StopListeningWatch();
  };

  switch (event) {
    case STEP_PLAY:
      // The voice button is consulted at each Play, so no mode is stored elsewhere.
      return Step(m_ctx.Button(role_ids::FILM_VOICE)->IsChecked() ? STEP_FILM_TURN : STEP_STANDARD_TURN, 1);

    case STEP_PAUSE:
      board.AllStop(0);
      idle();
      pc.Pause();
      return true;

    case STEP_STOP:
      board.AllStop(0);
      idle();
      pc.Stop(arg == 1);
      list->SelectCaption(0);
      return true;

    case STEP_FILM_TURN:
      board.AllStop(0);
      idle();
      if (c >= count) Finish();
      else pc.Play();
      return true;

    case STEP_CAPTION_ENTERED:
      // Another character's line needs nothing here: the film simply runs on through it.
      if (IsLearnerLine(c)) {
        pc.Pause();
        Step(STEP_LISTEN, 1);
      }
      return true;

    case STEP_STANDARD_TURN:
      board.AllStop(0);
      pc.Pause();
      idle();
      if (c < 0) {
        pc.GoToCaption(0);
        c = pc.GetCurrent();
      } else if (c >= count) {
        Finish();
        return true;
      }
      list->SelectCaption(c);
      m_ctx.UpdateTimeDisplay(true);
      m_ctx.ShowCaption(c);
      if (IsLearnerLine(c)) {
        Step(STEP_LISTEN, 1);
      } else if (!board.TtsPlay(m_ctx.Captions().GetCaptionText(c, 0), 1)) {
        Step(STEP_PAUSE, 1);
        m_ctx.ShowSoundCardWarning(true);
      }
      return true;

    case STEP_SPEECH_DONE: {
      if (!pc.GoToCaption(c + 1)) {
        Finish();
        return true;
      }
      const int next = pc.GetCurrent();
      list->SelectCaption(next);
      m_ctx.UpdateTimeDisplay(true);
      Step(IsLearnerLine(next) ? STEP_LISTEN : STEP_STANDARD_TURN, 1);
      return true;
    }

    case STEP_LISTEN:
      Listen(c);
      return true;

    case STEP_RESULT:
      return Result(c);

    case STEP_CHOOSE_ROLES:
      board.AllStop(0);
      pc.Pause();
      idle();
      return ChooseRoles();

    case STEP_IS_LEARNER_LINE:
      // Even this question runs the opening of Step, so asking it cancels a listening that still
      // waits for the ready sound.
      return IsLearnerLine(c);

    default:
      return CLearningScreen::Step(event, arg);
  }
}

// Returns before listening begins: the rest runs once the ready sound is over, and any Step in the
// meantime drops it. The captured c therefore still belongs to the current turn when the engine
// starts.
void CRolePlayScreen::Listen(int c) {
  ShowLine(QString());
  BeginTurn();
  AfterReadySound([this, c] {
    m_ctx.ShowCaption(c);
    m_bListening = true;
    m_bSilent = false;
    // The lowest possible value, so the first level always replaces it and an attempt without any
    // level counts as nothing heard.
    m_nLoudest = INT_MIN;
    if (m_ctx.Board().ActivateStartSentence(static_cast<unsigned>(c), TRAILING_SILENCE_MS, 0)) return;
    m_bLevelPending = false;
    if (listen_line::HasEnglishLetters(m_ctx.Captions().GetCaptionText(c, 0))) {
      // Words to listen for and still no listening: there is no microphone. The screen
      // stops here; every line would fail alike.
      Step(STEP_PAUSE, 1);
      ShowLine(QString::fromUtf8(listen_line::NO_MICROPHONE));
      return;
    }
    // A line without words the engine can listen for ("...", Korean only): the learner
    // is told, and the turn moves on as after an attempt, with nothing recorded.
    m_ctx.Board().AllStop(0);
    SetIndicator(0);
    StopListeningWatch();
    ShowLine(CANNOT_LISTEN);
    NextTurn(c);
  });
}

void CRolePlayScreen::ShowLine(const QString& text) {
  if (CSkinText* indicator = m_ctx.Text(role_ids::INDICATOR)) indicator->SetText(text);
}

void CRolePlayScreen::NextTurn(int c) {
  if (m_ctx.Button(role_ids::FILM_VOICE)->IsChecked()) {
    Step(STEP_FILM_TURN, 1);
  } else if (c >= m_ctx.Captions().GetCaptionCount() - 1) {
    Finish();
  } else {
    m_ctx.Controller().NextCaption();
    Step(STEP_STANDARD_TURN, 1);
  }
}

// Returns false while a retry is granted: the listening flag stays set and the engine is not
// stopped, so the next result comes back here. True means the line is scored, recorded and the
// turn passed on.
bool CRolePlayScreen::Result(int c) {
  const unsigned raw = static_cast<unsigned>(m_nLastRawScore);
  // A no-match with no sound at all: the microphone hears nothing.
  const bool nothingHeard = raw == 0 && m_nLoudest < listen_line::QUIET_LEVEL;
  if (TakeRetry(raw)) {
    ShowLine(nothingHeard ? QString::fromUtf8(listen_line::NOTHING_HEARD)
                          : WithInputNote(QString::fromUtf8(listen_line::RETRY)));
    // The engine listens on; if it has in fact stopped, the watch says so.
    m_bSilent = false;
    m_levelWatch.start();
    return false;
  }
  m_ctx.Board().AllStop(0);
  SetIndicator(0);
  StopListeningWatch();
  // Brings the raw score to 0 to 100 by whole division: 3500 gives 50, 7000 gives 100, and 8400
  // would give 120 but is capped at 100.
  const int score = static_cast<int>(std::min(raw / 70u, 100u));
  m_ctx.Users().RecordScore(SCREEN_ROLE, c, score);
  ShowLine(nothingHeard ? QString::fromUtf8(listen_line::NOTHING_HEARD)
                        : WithInputNote(QString::fromUtf8(listen_line::SCORE).arg(score)));
  NextTurn(c);
  return true;
}

bool CRolePlayScreen::ChooseRoles() {
  CRoleSelectDlg dialog(m_ctx.Window(), m_ctx.DialogSkinFolder());
  dialog.SetCaptionData(&m_ctx.Captions());
  // A cancelled dialog leaves the roles and the list as they were; only OK writes the result to
  // the host's roles and hands them to the list.
  if (dialog.DoModal() != IDOK) return false;
  LearnerRoles& roles = m_ctx.Roles();
  dialog.GetResult(&roles);
  m_ctx.CaptionList()->SetRoles(roles.count, roles.roles.data(), roles.names.data());
  return true;
}

void CRolePlayScreen::OnSpeechLevel(int level) {
  if (m_bListening) {
    m_nLoudest = std::max(m_nLoudest, level);
    m_levelWatch.start();
    // The engine was silent for a while and is heard again.
    if (m_bSilent) {
      m_bSilent = false;
      SetIndicator(2);
    }
  }
  CLearningScreen::OnSpeechLevel(level);
}

void CRolePlayScreen::OnSpeechResult(int raw, const char*) {
  // An attempt heard after Pause, Stop or another turn belongs to no line.
  if (!m_bListening) return;
  m_nLastRawScore = raw;
  Step(STEP_RESULT, 1);
}

void CRolePlayScreen::OnNoMatch() {
  // Unlike a result, a no-match is also dropped once listening has stopped. One that counts goes
  // through scoring as raw 0, so it can use up the retry or be recorded as 0.
  if (!m_bListening || ListeningStopped()) return;
  m_nLastRawScore = 0;
  Step(STEP_RESULT, 1);
}

// Not the learner's line: no score and no retry; the film stays paused at the line.
void CRolePlayScreen::OnInputFailed() {
  if (!m_bListening || ListeningStopped()) return;
  StopListeningWatch();
  m_ctx.Board().AllStop(0);
  SetIndicator(0);
  ShowLine(QString::fromUtf8(listen_line::INPUT_FAILED));
}

void CRolePlayScreen::OnSpeechDone() { Step(STEP_SPEECH_DONE, 1); }

void CRolePlayScreen::OnLevelSilence() {
  if (!m_bListening || m_ctx.Screen() != SCREEN_ROLE) return;
  // Nothing is listening: the indicator goes idle and a late no-match is ignored,
  // as after a stop. The screen waits for a button.
  m_bSilent = true;
  SetIndicator(0);
}

}  // namespace tv
