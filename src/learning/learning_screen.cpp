/*
 * Carries out what the learning screens share: the common buttons, pausing and stopping, the end
 * of a film part, and the turn in which the learner speaks. BeginTurn arms a turn; the first level
 * message then sets the indicator to "speak", and TakeRetry decides whether a weak attempt is
 * repeated or left to be scored. The ready sound's continuation is guarded by a counter, so a
 * sound that ends late does not go on with a cancelled turn.
 */
#include "learning/learning_screen.h"

#include <QLineEdit>

#include "base/qt_text.h"
#include "captions/caption_data.h"
#include "learning/screen_host.h"
#include "learning/study_list.h"
#include "playback/playback_controller.h"
#include "skin/level_meter.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"
#include "users/user_list.h"

namespace tv {

namespace {

// The meter follows every sixth level message.
constexpr int LEVEL_MESSAGES_SKIPPED = 5;

}  // namespace

bool CLearningScreen::OnCommand(int id) {
  // An id of 0 has to be turned away first, as a screen lacking a shared button keeps 0 in that
  // field and would match it.
  if (id == 0) return false;
  if (id == m_buttons.home) {
    m_ctx.SwitchScreen(SCREEN_MAIN);
  } else if (id == m_buttons.help) {
    m_ctx.OpenHelp();
  } else if (id == m_buttons.minimise) {
    m_ctx.Minimise();
  } else if (id == m_buttons.close) {
    m_ctx.ConfirmExit();
  } else if (id == m_buttons.changeDisc) {
    m_ctx.HandleDiscChange(true);
  } else {
    return false;
  }
  return true;
}

bool CLearningScreen::Step(int event, int arg) {
  switch (event) {
    case STEP_PAUSE:
      PauseWork();
      return true;
    case STEP_STOP:
      StopWork(arg == 1);
      return true;
    default:
      return false;
  }
}

void CLearningScreen::OnEndOfFilm() {
  if (m_ctx.AskContinueInNextPart()) {
    if (m_ctx.SwitchPart()) m_ctx.SwitchScreen(ScreenCode());
    return;
  }
  Step(STEP_STOP, 1);
}

void CLearningScreen::PauseWork() {
  m_ctx.Board().AllStop(0);
  m_ctx.Controller().Pause();
}

void CLearningScreen::StopWork(bool rewind) {
  m_ctx.Board().AllStop(0);
  m_ctx.Controller().Stop(rewind);
}

// --- the listening turn

unsigned CLearningScreen::RawThreshold(int studyLevel) {
  switch (studyLevel) {
    case 0: return 3000;
    case 1: return 4000;
    case 2: return 5000;
    default: return 0;
  }
}

void CLearningScreen::SetIndicator(int kind) {
  if (!View().indicator) return;
  // A change of state ends a flash still running; otherwise its timer would later put an idle
  // indicator back to "speak".
  m_ctx.KillTimer(TIMER_INDICATOR);
  CSkinText* text = m_ctx.Text(View().indicator);
  CLevelMeter* meter = m_ctx.Meter(View().meter);
  switch (kind) {
    case 0:
      m_bListeningStopped = true;
      text->SetState(0);
      meter->SetState(0);
      break;
    case 1:
      text->SetState(1);
      m_ctx.SetTimer(TIMER_INDICATOR, TIMER_FLASH_MS);
      break;
    case 2:
      m_bListeningStopped = false;
      text->SetState(2);
      meter->SetState(2);
      break;
    default:
      break;
  }
}

void CLearningScreen::OnIndicatorTimer() { SetIndicator(2); }

void CLearningScreen::BeginTurn() {
  m_nRetriesLeft = 1;
  m_bLevelPending = true;
}

void CLearningScreen::OnSpeechLevel(int level) {
  if (!View().meter) return;
  if (m_bLevelPending) {
    // The first level tells that the engine listens now.
    m_bLevelPending = false;
    SetIndicator(2);
  } else if (m_nLevelCounter < LEVEL_MESSAGES_SKIPPED) {
    // Five messages raise the count from 0 to 5 and go no further; the sixth reaches the meter and
    // resets the count.
    ++m_nLevelCounter;
  } else {
    if (CLevelMeter* meter = m_ctx.Meter(View().meter)) meter->SetLevel(level);
    m_nLevelCounter = 0;
  }
}

bool CLearningScreen::TakeRetry(unsigned raw) {
  // At level 1 a raw score of 3500 is below 4000 and takes the one retry; a second 3500 finds none
  // left and is scored. A threshold of 0 never leads to a retry, as an unsigned score cannot be
  // below it.
  if (raw >= RawThreshold(m_ctx.Users().iStudyLevel) || m_nRetriesLeft <= 0) return false;
  --m_nRetriesLeft;
  SetIndicator(1);
  return true;
}

void CLearningScreen::AfterReadySound(std::function<void()> then) {
  const uint64_t turn = ++m_nReadyTurn;
  m_bReadySound = true;
  // The window keeps working while the sound plays; whatever stops the work meanwhile
  // (a pause, another sentence, another screen) has the last word.
  m_ctx.PlaySoundThen(m_ctx.SoundPath(FeedbackSound::Ready), [this, turn, then = std::move(then)] {
    if (turn != m_nReadyTurn) return;
    m_bReadySound = false;
    then();
  });
}

void CLearningScreen::CancelReadySound() {
  // Raising the turn number makes a waiting callback return at its first test, even if no newer
  // sound is started.
  ++m_nReadyTurn;
  if (!m_bReadySound) return;
  m_bReadySound = false;
  m_bLevelPending = false;
}

bool CLearningScreen::ContinueInNextPart(int32_t& remembered) {
  if (!m_ctx.AskContinueInNextPart()) return false;
  // The second part is studied from its beginning; the position kept for this screen
  // belongs to the first part.
  remembered = 0;
  // The kept position is reset before this switch, because entering the screen again may read it.
  if (m_ctx.SwitchPart()) m_ctx.SwitchScreen(ScreenCode());
  return true;
}

bool CLearningScreen::PastTheLastCaption(int sync) {
  if (sync != SYNC_BETWEEN) return false;
  const CPlaybackController& c = m_ctx.Controller();
  const int cur = c.GetCurrent();
  const int count = m_ctx.Captions().GetCaptionCount();
  // With 10 captions this can hold only at index 9 and while the film plays. Once the caller
  // pauses the film the test fails, so it does not fire again on the following ticks.
  return count > 0 && cur == count - 1 && c.GetPlayState() == PLAYSTATE_PLAYING &&
         c.GetPosition() > m_ctx.Captions().GetCaption(cur).End;
}

QString CLearningScreen::WithInputNote(const QString& line) const {
  const char* note = nullptr;
  switch (m_ctx.Board().GetInputQuality()) {
    case INPUT_QUALITY_NOISY: note = listen_line::NOISY; break;
    case INPUT_QUALITY_CLIPPED: note = listen_line::CLIPPED; break;
    case INPUT_QUALITY_QUIET: note = listen_line::QUIET; break;
    default: return line;
  }
  const QString text = QString::fromUtf8(note);
  return line.isEmpty() ? text : line + QStringLiteral(" · ") + text;
}

}  // namespace tv
