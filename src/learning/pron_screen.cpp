/*
 * Takes the learner through one sentence after another: the engine reads it, the learner repeats
 * it, the attempt is scored and then played back. Buttons, engine events and playback ticks become
 * numbered steps in PronunciationStep. MoveSentence picks the sentence and ShowSentence starts the
 * reading; its end leads to Listen, a result to OnResult, and from there to a retry, a verdict or
 * Replay. In automatic mode the replay's end, or a short timer, moves on. StopSpeech cancels
 * delayed work through counters and clears m_bListening, which keeps late results out.
 */
#include "learning/pron_screen.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

#include "base/qt_text.h"
#include "captions/caption_data.h"
#include "learning/graphs.h"
#include "learning/pron_hint.h"
#include "learning/pron_ids.h"
#include "learning/study_choice.h"
#include "learning/study_list.h"
#include "learning/voice_graph.h"
#include "learning/word_score_graph.h"
#include "learning/screen_host.h"
#include "platform/winmsg.h"
#include "playback/media_player.h"
#include "playback/playback_controller.h"
#include "skin/level_meter.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"
#include "users/user_list.h"

namespace tv {

namespace {

const QString CANNOT_LISTEN = QStringLiteral("인식할 수 없는 문장");
// How long automatic mode shows a verdict that has no replay before the next sentence.
constexpr int VERDICT_SHOWN_MS = 1500;

}  // namespace

CPronunciationScreen::CPronunciationScreen(CScreenHost& ctx)
    : CLearningScreen(ctx, SCREEN_PRON,
                      {pron_ids::HOME, pron_ids::HELP, pron_ids::MINIMISE, pron_ids::CLOSE, pron_ids::CHANGE_DISC},
                      {.seek = {pron_ids::SEEK, 0}, .indicator = pron_ids::INDICATOR, .meter = pron_ids::METER}) {}

// Measured against the engine's GetPronScore value, not the raw score that RawThreshold works on.
// At level 1 a 44 gets "?" and a 45 gets "Good".
int CPronunciationScreen::VerdictThreshold(int studyLevel) {
  switch (studyLevel) {
    case 0: return 35;
    case 1: return 45;
    case 2: return 55;
    default: return 0;
  }
}

bool CPronunciationScreen::IsAutomatic() const {
  CSkinButton* on = m_ctx.Button(pron_ids::AUTO_ON);
  return on && on->IsChecked();
}

CStudyList& CPronunciationScreen::List() const { return m_ctx.PronList(); }

CVoiceGraph* CPronunciationScreen::VoiceGraph() const {
  return dynamic_cast<CVoiceGraph*>(m_ctx.Static(VOICE_GRAPH_ID));
}

CWordScoreGraph* CPronunciationScreen::WordGraph() const {
  return dynamic_cast<CWordScoreGraph*>(m_ctx.Static(WORD_SCORE_GRAPH_ID));
}

void CPronunciationScreen::SetText(int id, const QString& text) const {
  if (CSkinText* t = m_ctx.Text(id)) t->SetText(text);
}

// Stops speech work and outdates what is waiting: the ready sound's continuation and the timer of
// NextAfterTheVerdict both compare a counter that changes here. m_bListening is cleared before
// AllStop, so a result that still arrives is dropped. A running replay has its own flag and needs
// StopReplay as well.
void CPronunciationScreen::StopSpeech() {
  CancelReadySound();
  ++m_nStops;
  m_bListening = false;
  m_ctx.Board().AllStop(0);
}

void CPronunciationScreen::StopReplay() {
  if (!m_bReplaying) return;
  m_ctx.Board().AsrResPlayStop();
  m_bReplaying = false;
}

// ---- commands

bool CPronunciationScreen::OnCommand(int id) {
  CStudyList& list = List();
  switch (id) {
    case pron_ids::PLAY: Step(STEP_PLAY, 1); return true;
    case pron_ids::PAUSE: Step(STEP_PAUSE, 1); return true;
    case pron_ids::PREVIOUS:
      if (list.Position > 0) Step(STEP_PREVIOUS, 1);
      return true;
    case pron_ids::NEXT:
      // On the last of 10 sentences, Position 9, this still passes: MoveSentence then asks whether
      // to go on with the next part.
      if (list.Position < list.Count) Step(STEP_NEXT, 1);
      return true;
    case pron_ids::FILM_VOICE:
      if (m_ctx.Controller().GetPlayState() != PLAYSTATE_PLAYING) {
        // The film is about to enter the sentence's own caption. Without the flag that entry would
        // pause it at once; the following entry is the one that ends the clip.
        m_bSkipNextEntered = true;
        Step(STEP_FILM_VOICE, 1);
      }
      return true;
    case pron_ids::REPLAY:
      // In automatic mode the end of a replay moves to the next sentence, so the button is ignored
      // there, as it is while a turn waits for its first level.
      if (!IsAutomatic() && !m_bLevelPending) Step(STEP_REPLAY, 1);
      return true;
    case pron_ids::AUTO_OFF:  // posted by the "on" button
      // The id comes from the opposite button, so this case switches automatic mode on, and the
      // next one switches it off.
      if (!m_ctx.Button(pron_ids::AUTO_ON)->IsChecked()) {
        m_ctx.Button(pron_ids::AUTO_OFF)->SetChecked(false);
        m_ctx.Button(pron_ids::AUTO_ON)->SetChecked(true);
      }
      return true;
    case pron_ids::AUTO_ON:  // posted by the "off" button
      if (!m_ctx.Button(pron_ids::AUTO_OFF)->IsChecked()) {
        m_ctx.Button(pron_ids::AUTO_OFF)->SetChecked(true);
        m_ctx.Button(pron_ids::AUTO_ON)->SetChecked(false);
      }
      return true;
    case pron_ids::HINT_BUTTON: {
      CSkinText* hint = m_ctx.Text(pron_ids::HINT);
      // Text of either kind is cleared first, so with weak sounds shown it takes two presses to
      // see the translation.
      if (hint && !hint->GetText().isEmpty()) hint->SetText(QString());
      else Step(STEP_HINT, 1);
      return true;
    }
    default:
      if (OnStudyChoiceCommand(m_ctx, *this, id)) return true;
      return CLearningScreen::OnCommand(id);
  }
}

void CPronunciationScreen::OnChoiceChanged(int comboId) { OnStudyChoiceChanged(m_ctx, *this, comboId); }

void CPronunciationScreen::OnSpeechResult(int raw, const char*) {
  // An attempt heard after Pause or another sentence belongs to no sentence.
  if (!m_bListening) return;
  m_nLastRawScore = raw;
  Step(STEP_RESULT, 1);
}

void CPronunciationScreen::OnSpeechLevel(int level) {
  if (m_bListening) m_nLoudest = std::max(m_nLoudest, level);
  CLearningScreen::OnSpeechLevel(level);
}

void CPronunciationScreen::OnNoMatch() {
  // A no-match after the screen itself stopped listening is the end of that work.
  if (!m_bListening || ListeningStopped()) return;
  // A raw score of 0 stands for no match and leads OnResult to "Failed" when no retry is taken.
  m_nLastRawScore = 0;
  Step(STEP_RESULT, 1);
}

// Not the learner's pronunciation: no score, no retry, no verdict; the screen waits for
// a button once the sound is back.
void CPronunciationScreen::OnInputFailed() {
  if (!m_bListening || ListeningStopped()) return;
  StopSpeech();
  SetIndicator(0);
  SetText(pron_ids::INDICATOR, QString::fromUtf8(listen_line::INPUT_FAILED));
}

void CPronunciationScreen::OnSpeechDone() { Step(STEP_SPEECH_DONE, 1); }

void CPronunciationScreen::OnReplayDone() { Step(STEP_REPLAY_DONE, 1); }

void CPronunciationScreen::OnPlaybackTick(int sync) {
  if (sync == SYNC_ENTERED || PastTheLastCaption(sync)) Step(STEP_CAPTION_ENTERED, 1);
}

// ---- entering the screen

bool CPronunciationScreen::SetUpControls() {
  StyleTexts({pron_ids::HINT}, {0, 5, 13, 700, false, DT_CENTER});
  // The indicator's line beside its picture's own words.
  StyleTexts({pron_ids::INDICATOR}, {130, 7, 13, 700, true, DT_CENTER});
  StyleTexts({pron_ids::SENTENCE}, {0, 0, 13, 700, false, DT_CENTER});
  StyleTexts({pron_ids::VERDICT}, {0, 13, -35, 700, true, DT_CENTER});
  MakeToggles({pron_ids::AUTO_OFF, pron_ids::AUTO_ON}, pron_ids::AUTO_OFF);
  m_ctx.Button(pron_ids::PRACTICE_BUTTON)->SetDisplayState(0);
  m_ctx.Button(pron_ids::CHARACTER_BUTTON)->SetDisplayState(2);
  m_ctx.Combo(pron_ids::PRACTICE_BOX)->setEnabled(false);
  SetTooltips({{pron_ids::HELP, "도움말"},
               {pron_ids::MINIMISE, "최소화"},
               {pron_ids::CLOSE, "닫기"},
               {pron_ids::HOME, "초기화면"},
               {pron_ids::PLAY, "재생"},
               {pron_ids::PAUSE, "일시정지"},
               {pron_ids::CHANGE_DISC, "CD 교환"},
               {pron_ids::FILM_VOICE, "영화발음 듣기"},
               {pron_ids::PREVIOUS, "이전문장"},
               {pron_ids::NEXT, "다음문장"},
               {pron_ids::REPLAY, "내발음 듣기"},
               {pron_ids::AUTO_ON, "자동모드 켜기"},
               {pron_ids::AUTO_OFF, "자동모드 끄기"}});
  // The word-score graph draws its bars from the two score pictures.
  return SetupWordScoreGraph(m_ctx.Static(pron_ids::WORD_GRAPH), m_ctx.ScorePicture(true), m_ctx.ScorePicture(false));
}

// The position is saved and the work then paused, not stopped, as the stop step would put the list
// back to its first sentence.
void CPronunciationScreen::OnLeave(int) {
  m_ctx.Users().iPronIndex = List().Position;
  Step(STEP_PAUSE, 1);
}

void CPronunciationScreen::SaveState() {
  m_ctx.Users().iPronMode = m_ctx.Combo(pron_ids::CHARACTER_BOX)->currentIndex();
  m_ctx.Users().iPronIndex = std::max(0, List().Position);
}

void CPronunciationScreen::OnNewTitle() { RebuildFromCharacterChoice(m_ctx, *this); }

void CPronunciationScreen::OnLearnerChanged() {
  ResetStudyChoice(m_ctx, SCREEN_PRON);
  SetText(pron_ids::VERDICT, QString());
}

bool CPronunciationScreen::OnEnter(int) {
  m_nRetriesLeft = 2;
  CStudyList& list = List();
  list.SetPosition(m_ctx.Users().iPronIndex);
  // The graph gets its pictures with the controls; should that not have happened, the
  // bars come with the screen.
  if (CWordScoreGraph* words = WordGraph(); words && !words->HasPictures())
    words->AttachPictures(&m_ctx.ScorePicture(true), &m_ctx.ScorePicture(false));
  if (CLevelMeter* meter = m_ctx.Meter(pron_ids::METER)) meter->SetState(0);
  m_bLevelPending = false;
  if (list.Position < 0) list.Position = 0;
  m_ctx.Controller().GoToCaption(list.CurrentCaption());
  const std::string text = list.CurrentText();
  if (text.empty()) return true;
  ClearFeedback();
  CVoiceGraph* voice = VoiceGraph();
  SetText(pron_ids::HINT, QString());
  SetText(pron_ids::SENTENCE, Cp949ToQString(text));
  if (voice) {
    m_ctx.Board().SetTtsMagnitude(text, voice->ModelCurve());
    voice->update();
  }
  return true;
}

// ---- the step procedure

bool CPronunciationScreen::Step(int event, int arg) { return PronunciationStep(event, arg); }

bool CPronunciationScreen::PronunciationStep(int event, int arg) {
  CStudyList& list = List();
  switch (event) {
    case STEP_PLAY:
      if (list.Position < 0) list.Position = 0;
      return PronunciationStep(STEP_CURRENT, arg);
    case STEP_PAUSE:
      StopSpeech();
      m_ctx.Controller().Pause();
      SetIndicator(0);
      // Otherwise a level message still on its way would pass for the first of a turn and set the
      // indicator to "speak".
      m_bLevelPending = false;
      StopReplay();
      return true;
    case STEP_STOP:
      StopSpeech();
      SetIndicator(0);
      m_bLevelPending = false;
      m_ctx.Controller().Stop(arg == 1);
      list.SetPosition(0);
      StopReplay();
      return true;
    case STEP_PREVIOUS:
    case STEP_CURRENT:
    case STEP_NEXT:
      return MoveSentence(event);
    case STEP_FILM_VOICE: {
      if (m_bReplaying) return false;
      StopSpeech();
      m_bLevelPending = false;
      SetIndicator(0);
      if (CVoiceGraph* voice = VoiceGraph()) voice->ClearLearnerCurve();
      const int32_t c = list.CurrentCaption();
      if (c >= 0) {
        // The film plays the sentence and is stopped when the next caption begins.
        m_ctx.Controller().GoToCaption(c);
        m_ctx.Controller().Play();
      }
      return true;
    }
    case STEP_CAPTION_ENTERED:
      // Set before a jump to a sentence, whose own caption entry is not the end of its clip. One
      // entry uses the flag up; the next pauses the film and gives the learner the turn.
      if (m_bSkipNextEntered) {
        m_bSkipNextEntered = false;
        return true;
      }
      m_ctx.Controller().Pause();
      return Listen();
    case STEP_SHOW_SENTENCE:
      return ShowSentence();
    case STEP_SPEECH_DONE:
    case STEP_LISTEN:
      return Listen();
    case STEP_RESULT:
      return OnResult();
    case STEP_REPLAY:
      return Replay();
    case STEP_REPLAY_DONE:
      m_bReplaying = false;
      if (IsAutomatic()) return PronunciationStep(STEP_NEXT, 1);
      return true;
    case STEP_HINT: {
      // Marks the line as a translation, which Listen leaves standing while it removes old weak
      // sounds.
      m_bSoundsShown = false;
      const int32_t c = list.CurrentCaption();
      if (c >= 0) SetText(pron_ids::HINT, Cp949ToQString(m_ctx.Captions().GetCaptionText(c, 1)));
      return true;
    }
    default:
      return false;
  }
}

bool CPronunciationScreen::MoveSentence(int event) {
  CStudyList& list = List();
  m_bSkipNextEntered = true;
  StopSpeech();
  m_ctx.Controller().Pause();
  SetText(pron_ids::HINT, QString());
  StopReplay();
  ClearFeedback();

  std::string text;
  if (event == STEP_PREVIOUS) {
    // The first sentence has none before it. Speech, replay and feedback have been ended by now,
    // but the list stays where it is.
    if (list.Position < 1) return false;
    text = list.PreviousText();
  } else if (event == STEP_CURRENT) {
    text = list.CurrentText();
  } else {
    // With 10 sentences the question comes at Position 9. iPronIndex is passed by reference to be
    // set to 0, since OnEnter takes its position from it.
    if (list.Position + 1 >= list.Count && ContinueInNextPart(m_ctx.Users().iPronIndex)) return true;
    text = list.NextText();
  }
  if (QComboBox* practice = m_ctx.Combo(pron_ids::PRACTICE_BOX); practice && practice->isEnabled()) {
    // Without the blocker the box would signal the new index as if the learner had chosen it.
    const QSignalBlocker quiet(practice);
    practice->setCurrentIndex(list.Position);
  }
  if (text.empty()) return true;
  PronunciationStep(STEP_SHOW_SENTENCE, 1);
  return false;
}

// The hint line is not touched here; MoveSentence, OnEnter and Listen clear it by their own rules.
void CPronunciationScreen::ClearFeedback() {
  SetText(pron_ids::VERDICT, QString());
  SetText(pron_ids::INDICATOR, QString());
  if (CWordScoreGraph* words = WordGraph()) words->Clear();
  if (CVoiceGraph* voice = VoiceGraph()) voice->ClearLearnerCurve();
}

// Puts the film at the sentence, draws the model curve and starts the reading. A true result means
// the reading has begun, and its end arrives as STEP_SPEECH_DONE. If the curve or the reading
// fails, the pause step settles the screen before the warning appears.
bool CPronunciationScreen::ShowSentence() {
  CStudyList& list = List();
  ClearFeedback();
  StopSpeech();
  SetIndicator(0);
  m_bLevelPending = false;
  if (list.Position < 0) list.Position = 0;
  m_ctx.Controller().Pause();
  m_ctx.Controller().GoToCaption(list.CurrentCaption());
  m_ctx.UpdateTimeDisplay(true);
  CVoiceGraph* voice = VoiceGraph();
  if (voice) voice->ClearLearnerCurve();
  const std::string text = list.CurrentText();
  SetText(pron_ids::SENTENCE, Cp949ToQString(text));
  // SetTtsMagnitude is given a place to write even without a graph; that copy is freed here, while
  // the graph's own curve stays with the graph.
  PCM_MAG_INFO scratch;
  PCM_MAG_INFO* model = voice ? voice->ModelCurve() : &scratch;
  const bool drawn = m_ctx.Board().SetTtsMagnitude(text, model) != 0;
  if (!voice) FreePcmMagInfo(&scratch);
  if (!drawn) {
    PronunciationStep(STEP_PAUSE, 1);
    m_ctx.ShowSoundCardWarning(false);
    return false;
  }
  if (voice) voice->update();
  if (!m_ctx.Board().TtsPlay(text, 1)) {
    PronunciationStep(STEP_PAUSE, 1);
    m_ctx.ShowSoundCardWarning(true);
    return false;
  }
  return true;
}

// Begins the learner's turn, after the engine's reading or the film clip. It returns true without
// knowing whether listening will start, because the engine is activated in the continuation of the
// ready sound; a failure there shows on the indicator instead.
bool CPronunciationScreen::Listen() {
  SetText(pron_ids::VERDICT, QString());
  // The last attempt's sounds are not this one's.
  if (m_bSoundsShown) SetText(pron_ids::HINT, QString());
  m_bSoundsShown = false;
  SetText(pron_ids::INDICATOR, QString());
  // The lowest int, so an attempt that brings no level message at all also counts as nothing
  // heard.
  m_nLoudest = INT_MIN;
  if (CWordScoreGraph* words = WordGraph()) words->Clear();
  // Has to come before BeginTurn: if an earlier ready sound is still playing, cancelling it clears
  // the pending flag that BeginTurn sets.
  StopSpeech();
  BeginTurn();
  m_ctx.Board().AsrUpdatePcmFileSize();
  AfterReadySound([this] {
    if (m_ctx.Board().ActivateStartSentence(unsigned(List().CurrentCaption()), TRAILING_SILENCE_MS, 0)) {
      m_bListening = true;
      return;
    }
    StopSpeech();
    m_bLevelPending = false;
    SetIndicator(0);
    if (listen_line::HasEnglishLetters(List().CurrentText())) {
      // Words to listen for and still no listening: there is no microphone; the
      // screen waits, as every sentence would fail alike.
      SetText(pron_ids::INDICATOR, QString::fromUtf8(listen_line::NO_MICROPHONE));
      return;
    }
    // A sentence without words the engine can listen for: the learner is told, and
    // automatic mode goes on to the next sentence.
    SetText(pron_ids::INDICATOR, CANNOT_LISTEN);
    if (IsAutomatic()) NextAfterTheVerdict();
  });
  return true;
}

void CPronunciationScreen::NextAfterTheVerdict() {
  // Long enough to be read; a pause or another sentence meanwhile has the last word.
  const uint64_t now = m_nStops;
  QTimer::singleShot(VERDICT_SHOWN_MS, m_ctx.Window(), [this, now] {
    if (now == m_nStops && m_ctx.Screen() == SCREEN_PRON && IsAutomatic()) PronunciationStep(STEP_NEXT, 1);
  });
}

// Sorts an attempt into retry, "Failed", "Poor" or scored. At level 1 a raw 3900 misses 4000 and
// takes the retry; a second 3900 ends as "Poor", a 0 as "Failed", and a 4500 is scored and then
// judged by VerdictThreshold.
bool CPronunciationScreen::OnResult() {
  const int level = m_ctx.Users().iStudyLevel;
  const uint32_t raw = uint32_t(m_nLastRawScore);
  const bool passed = raw >= RawThreshold(level);
  // A no-match with no sound at all: the microphone hears nothing.
  const bool nothingHeard = raw == 0 && m_nLoudest < listen_line::QUIET_LEVEL;
  // On a retry the speech work is left running and m_bListening stays set, so the next result
  // comes back to this method.
  if (TakeRetry(raw)) {
    SetText(pron_ids::INDICATOR, nothingHeard ? QString::fromUtf8(listen_line::NOTHING_HEARD)
                                         : WithInputNote(QString::fromUtf8(listen_line::RETRY)));
    m_ctx.Board().AsrUpdatePcmFileSize();
    return false;
  }
  StopSpeech();
  SetIndicator(0);
  const int caption = List().CurrentCaption();
  // Tested before passed, because at a study level outside 0 to 2 the threshold is 0 and even a
  // raw score of 0 would pass.
  if (raw == 0) {
    // No score, but the sentence comes back for review, as after "Poor".
    m_ctx.Users().RecordMiss(SCREEN_PRON, caption);
    SetText(pron_ids::INDICATOR,
            nothingHeard ? QString::fromUtf8(listen_line::NOTHING_HEARD) : WithInputNote(QString()));
    SetText(pron_ids::VERDICT, QStringLiteral("Failed"));
    m_ctx.TraceVerdict(caption, 0, -1, QStringLiteral("Failed"));
    // Nothing to replay: the verdict stays a moment before automatic mode goes on.
    m_bReplaying = false;
    if (IsAutomatic()) NextAfterTheVerdict();
    return true;
  }
  auto info = std::make_unique<WORD_SCORE_INFO>();
  if (m_ctx.Board().GetWordScoreInfo(info.get())) {
    if (CWordScoreGraph* words = WordGraph()) words->SetWords(*info);
  }
  ShowWeakSounds();
  if (CVoiceGraph* voice = VoiceGraph()) {
    m_ctx.Board().SetAsrMagnitude(voice->LearnerCurve());
    voice->update();
  }
  if (passed) {
    const int p = m_ctx.Board().GetPronScore(raw);
    m_ctx.Users().RecordScore(SCREEN_PRON, caption, p);
    SetText(pron_ids::INDICATOR, WithInputNote(QString::fromUtf8(listen_line::SCORE).arg(p)));
    // A "?" is kept in the records as a score; the misses are "Poor" and "Failed".
    const QString verdict = p < VerdictThreshold(level) ? QStringLiteral("?") : QStringLiteral("Good");
    SetText(pron_ids::VERDICT, verdict);
    m_ctx.TraceVerdict(caption, int(raw), p, verdict);
  } else {
    m_ctx.Users().RecordMiss(SCREEN_PRON, caption);
    SetText(pron_ids::INDICATOR, WithInputNote(QString()));
    SetText(pron_ids::VERDICT, QStringLiteral("Poor"));
    m_ctx.TraceVerdict(caption, int(raw), -1, QStringLiteral("Poor"));
  }
  // No timer is started here: the end of the replay is what moves automatic mode on.
  return PronunciationStep(STEP_REPLAY, 1);
}

// The weak sound of the weakest word or two goes into the hint line, which the learner
// reads right above the sentence; the translation button clears it as it clears the
// translation.
void CPronunciationScreen::ShowWeakSounds() {
  std::vector<WeakSound> sounds;
  if (m_ctx.Board().GetWeakSounds(&sounds, WEAK_SOUND_WORDS) <= 0) return;
  SetText(pron_ids::HINT, WeakSoundsText(sounds));
  m_bSoundsShown = true;
}

bool CPronunciationScreen::Replay() {
  if (m_bReplaying) return false;
  // Ends listening before the recording is played, and also drops a waiting move to the next
  // sentence.
  StopSpeech();
  m_ctx.Controller().Pause();
  // Without a recording nothing plays and no end of replay will come.
  m_bReplaying = m_ctx.Board().AsrResPlay() != 0;
  return true;
}

}  // namespace tv
