#include "learning/dict_screen.h"

#include <QColor>
#include <QComboBox>
#include <QSignalBlocker>
#include <QFont>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

#include "base/qt_text.h"
#include "captions/caption_data.h"
#include "learning/dict_ids.h"
#include "learning/study_choice.h"
#include "learning/study_list.h"
#include "learning/screen_host.h"
#include "playback/media_player.h"
#include "playback/playback_controller.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"
#include "users/user_list.h"

namespace tv {

namespace {


// Arial at 250 twips (12.5 points): black, or bold blue for a right blank and bold
// red for a wrong one.
QTextCharFormat WordFormat(CDictationSentence::Mark mark) {
  QTextCharFormat f;
  f.setFontFamilies({QStringLiteral("Arial")});
  f.setFontPointSize(12.5);
  f.setFontWeight(mark == CDictationSentence::Mark::Normal ? QFont::Normal : QFont::Bold);
  switch (mark) {
    case CDictationSentence::Mark::Normal: f.setForeground(QColor(0, 0, 0)); break;
    case CDictationSentence::Mark::Right: f.setForeground(QColor(0, 0, 255)); break;
    case CDictationSentence::Mark::Wrong: f.setForeground(QColor(255, 0, 0)); break;
  }
  return f;
}

// The view shows no selection after it is drawn.
void HideSelection(QTextEdit* view) {
  QTextCursor c(view->document());
  c.movePosition(QTextCursor::Start);
  view->setTextCursor(c);
}

}  // namespace

CDictationScreen::CDictationScreen(CScreenHost& ctx)
    : CLearningScreen(ctx, SCREEN_DICT,
                      {dict_ids::HOME, dict_ids::HELP, dict_ids::MINIMISE, dict_ids::CLOSE, dict_ids::CHANGE_DISC},
                      {.seek = {dict_ids::SEEK, 0}}) {}

CStudyList& CDictationScreen::List() const { return m_ctx.DictList(); }

void CDictationScreen::SetText(int id, const QString& text) const {
  if (CSkinText* t = m_ctx.Text(id)) t->SetText(text);
}

std::string CDictationScreen::AnswerBytes(const QString& text) {
  std::string out;
  if (QStringToCp949(text, &out)) return out;
  out.clear();
  // Character by character; a surrogate pair is one character.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    std::string one;
    out += QStringToCp949(text.mid(i, n), &one) ? one : std::string("?");
    i += n - 1;
  }
  return out;
}

// ---- the two views

void CDictationScreen::DrawBlanked() {
  QTextEdit* view = m_ctx.RichEdit(BLANKED_VIEW);
  if (!view) return;
  const QString text = Cp949ToQString(m_sentence.BlankedText());
  view->setPlainText(text);
  // Automated runs read the blanks from the trace.
  m_ctx.TraceCaption(List().CurrentCaption(), text);
  QTextCursor all(view->document());
  all.select(QTextCursor::Document);
  all.setCharFormat(WordFormat(CDictationSentence::Mark::Normal));
  HideSelection(view);
}

void CDictationScreen::DrawMarked() {
  QTextEdit* view = m_ctx.RichEdit(MARKED_VIEW);
  if (!view) return;
  view->clear();
  QTextCursor c(view->document());
  for (int32_t i = 0; i < m_sentence.WordCount; ++i) {
    // Each word's range, its trailing space included, in the word's format.
    c.insertText(Cp949ToQString(m_sentence.Words[size_t(i)].Word + " "), WordFormat(m_sentence.MarkOf(i)));
  }
  HideSelection(view);
}

void CDictationScreen::ClearMarked() {
  if (QTextEdit* view = m_ctx.RichEdit(MARKED_VIEW)) view->setPlainText(QString());
}

// ---- commands

bool CDictationScreen::OnCommand(int id) {
  // The sentence's right or wrong sound is its last word: what the learner asks for
  // meanwhile follows once it has been heard.
  if (m_bFeedbackSound) {
    if (QLineEdit* edit = m_ctx.AnswerEdit(); edit && m_heldCommands.empty()) m_answerWhenHeld = edit->text();
    m_heldCommands.push_back(id);
    return true;
  }
  switch (id) {
    case 1:
      // The dialog's default command (Enter) checks the answer when the answer has
      // the focus.
      if (QLineEdit* edit = m_ctx.AnswerEdit(); edit && edit->hasFocus()) OnAnswerEntered();
      return true;
    case dict_ids::PLAY: Step(STEP_PLAY, 1); return true;
    case dict_ids::PREVIOUS: Step(STEP_PREVIOUS, 1); return true;
    case dict_ids::NEXT: Step(STEP_NEXT, 1); return true;
    case dict_ids::SPEAK: Step(STEP_SPEAK, 1); return true;
    case dict_ids::SHOW_ANSWER: Step(STEP_SHOW_ANSWER, 1); return true;
    case dict_ids::TRANSLATION_BUTTON: {
      CSkinText* translation = m_ctx.Text(dict_ids::TRANSLATION);
      if (translation && !translation->GetText().isEmpty()) translation->SetText(QString());
      else Step(STEP_TRANSLATION, 1);
      return true;
    }
    default:
      if (OnStudyChoiceCommand(m_ctx, *this, id, [this] { PrepareCurrentSentence(); })) return true;
      return CLearningScreen::OnCommand(id);
  }
}

void CDictationScreen::OnAnswerEntered() { Step(STEP_CHECK, 1); }

void CDictationScreen::OnChoiceChanged(int comboId) {
  OnStudyChoiceChanged(m_ctx, *this, comboId, [this] { PrepareCurrentSentence(); });
}

void CDictationScreen::OnPlaybackTick(int sync) {
  if (sync == SYNC_ENTERED || PastTheLastCaption(sync)) Step(STEP_CAPTION_ENTERED, 1);
}

// ---- entering the screen

bool CDictationScreen::OnEnter(int) {
  CStudyList& list = List();
  if (!list.SetPosition(m_ctx.Users().iDictIndex)) return true;
  m_ctx.Controller().GoToCaption(list.CurrentCaption());
  const std::string text = list.CurrentText();
  if (!text.empty() && !m_bPrepared) Prepare(text);
  return true;
}

bool CDictationScreen::SetUpControls() {
  StyleTexts({dict_ids::TRANSLATION}, {2, 5, 13, 700, false, DT_LEFT});
  StyleTexts({dict_ids::SCORE, dict_ids::AVERAGE}, {0, 20, -35, 700, false, DT_CENTER});
  m_ctx.Button(dict_ids::PRACTICE_BUTTON)->SetDisplayState(0);
  m_ctx.Button(dict_ids::CHARACTER_BUTTON)->SetDisplayState(2);
  m_ctx.Combo(dict_ids::PRACTICE_BOX)->setEnabled(false);
  SetTooltips({{dict_ids::HELP, "도움말"},
               {dict_ids::MINIMISE, "최소화"},
               {dict_ids::CLOSE, "닫기"},
               {dict_ids::HOME, "초기화면"},
               {dict_ids::PLAY, "재생"},
               {dict_ids::CHANGE_DISC, "CD 교환"},
               {dict_ids::SPEAK, "표준발음으로 듣기"},
               {dict_ids::PREVIOUS, "이전문장"},
               {dict_ids::NEXT, "다음문장"},
               {dict_ids::SHOW_ANSWER, "정답보기"},
               {dict_ids::TRANSLATION_BUTTON, "해석보기"}});
  return true;
}

void CDictationScreen::OnShown(int) {
  if (QLineEdit* edit = m_ctx.AnswerEdit()) edit->setFocus();
}

void CDictationScreen::OnLeave(int) {
  DropFeedbackSound();
  m_ctx.Users().iDictIndex = List().Position;
  Step(STEP_PAUSE, 1);
}

void CDictationScreen::SaveState() {
  m_ctx.Users().iDictMode = m_ctx.Combo(dict_ids::CHARACTER_BOX)->currentIndex();
  m_ctx.Users().iDictIndex = std::max(0, List().Position);
}

void CDictationScreen::OnNewTitle() {
  RebuildFromCharacterChoice(m_ctx, *this, [this] { PrepareCurrentSentence(); });
}

void CDictationScreen::OnLearnerChanged() {
  ResetStudyChoice(m_ctx, SCREEN_DICT, [this] { PrepareCurrentSentence(); });
  SetText(dict_ids::SCORE, QString());
  SetText(dict_ids::AVERAGE, QString::number(m_ctx.Users().GetScoreRecord().DictAverage));
}

// ---- the step procedure

bool CDictationScreen::Step(int event, int arg) { return DictationStep(event, arg); }

bool CDictationScreen::DictationStep(int event, int arg) {
  CStudyList& list = List();
  switch (event) {
    case STEP_PLAY:
      m_sentence.SetBlankMode(m_ctx.Users().iStudyLevel + 1);
      if (list.Position < 0) list.Position = 0;
      return DictationStep(STEP_CURRENT, arg);
    case STEP_PAUSE:
      PauseWork();
      return true;
    case STEP_STOP:
      DropFeedbackSound();
      StopWork(arg == 1);
      list.SetPosition(0);
      return true;
    case STEP_PREVIOUS:
    case STEP_CURRENT:
    case STEP_NEXT:
      return MoveSentence(event);
    case STEP_SPEAK: {
      m_ctx.Board().AllStop(0);
      m_ctx.Controller().Pause();
      m_ctx.Controller().GoToCaption(list.CurrentCaption());
      m_ctx.UpdateTimeDisplay(true);
      if (!m_ctx.Board().TtsPlay(list.CurrentText(), 1)) {
        DictationStep(STEP_PAUSE, 1);
        m_ctx.ShowSoundCardWarning(true);
        return false;
      }
      return true;
    }
    case STEP_PLAY_SEGMENT:
      // The film plays the sentence and is paused where the next caption begins.
      m_ctx.Board().AllStop(0);
      m_ctx.Controller().GoToCaption(list.CurrentCaption());
      m_bSkipNextEntered = true;
      m_ctx.Controller().Play();
      return true;
    case STEP_CAPTION_ENTERED:
      if (m_bSkipNextEntered) m_bSkipNextEntered = false;
      else m_ctx.Controller().Pause();
      return true;
    case STEP_TRANSLATION: {
      const int32_t c = list.CurrentCaption();
      if (c >= 0) SetText(dict_ids::TRANSLATION, Cp949ToQString(m_ctx.Captions().GetCaptionText(c, 1)));
      return true;
    }
    case STEP_CHECK:
    case STEP_SHOW_ANSWER: {
      QLineEdit* edit = m_ctx.AnswerEdit();
      // A sentence is scored once: after its score (the answer shown with blanks
      // left open included) the next Enter or Show Answer goes on.
      const int r = m_bScored ? 0 : m_sentence.SubmitAnswer(AnswerBytes(edit ? edit->text() : QString()));
      if (r == -1) {
        ScoreSentence();
      } else if (r == 0) {
        DictationStep(STEP_NEXT, 1);
      } else {
        DrawBlanked();
        // Showing the answer scores what is there; open blanks count as wrong.
        if (event == STEP_SHOW_ANSWER) ScoreSentence();
      }
      if (event == STEP_CHECK && edit) {
        edit->clear();
        edit->setFocus();
      }
      return true;
    }
    default:
      return false;
  }
}

bool CDictationScreen::MoveSentence(int event) {
  CStudyList& list = List();
  m_ctx.Controller().Pause();
  m_ctx.Board().AllStop(0);
  SetText(dict_ids::TRANSLATION, QString());

  std::string text;
  if (event == STEP_PREVIOUS) {
    // On the first sentence nothing moves, and its typed answers stay.
    if (list.Position < 1) return false;
    m_bPrepared = false;
    text = list.PreviousText();
  } else if (event == STEP_CURRENT) {
    text = list.CurrentText();
  } else {
    m_bPrepared = false;
    if (list.Position + 1 >= list.Count && ContinueInNextPart(m_ctx.Users().iDictIndex)) return true;
    text = list.NextText();
  }
  // A caption without letters (a music sign, "...") is nothing to write down: the
  // next one in the same direction, forwards from the first.
  for (int32_t tries = 0; tries < list.Count && !text.empty() && !CDictationSentence::HasLetters(text); ++tries) {
    m_bPrepared = false;
    text = event == STEP_PREVIOUS && list.Position > 0 ? list.PreviousText() : list.NextText();
  }
  if (QComboBox* practice = m_ctx.Combo(dict_ids::PRACTICE_BOX); practice && practice->isEnabled()) {
    const QSignalBlocker quiet(practice);
    practice->setCurrentIndex(list.Position);
  }
  if (text.empty()) return true;
  if (!m_bPrepared) Prepare(text);
  return DictationStep(STEP_PLAY_SEGMENT, 1);
}

// ---- one sentence

void CDictationScreen::PrepareCurrentSentence() {
  const std::string text = List().CurrentText();
  if (!text.empty()) Prepare(text);
}

void CDictationScreen::ShowSentenceInTheChoice() {
  // The sentence box shows the sentence practised, also when another list than the
  // practice sentences is chosen: its entry when it is one of them, else its text.
  QComboBox* box = m_ctx.Combo(dict_ids::PRACTICE_BOX);
  if (!box || box->isEnabled()) return;
  const int32_t caption = List().CurrentCaption();
  int entry = -1;
  for (int k = 0; k < box->count() && k < m_ctx.Captions().GetPracticeCount(); ++k)
    if (m_ctx.Captions().GetPracticeCaption(k) == caption) {
      entry = k;
      break;
    }
  const QSignalBlocker quiet(box);
  box->setPlaceholderText(entry < 0 ? Cp949ToQString(List().CurrentText()) : QString());
  box->setCurrentIndex(entry);
}

void CDictationScreen::Prepare(const std::string& text) {
  m_sentence.SetBlankMode(m_ctx.Users().iStudyLevel + 1);
  m_sentence.SetSentence(text);
  m_sentence.ChooseBlanks(-1);
  DrawBlanked();
  ClearMarked();
  if (QLineEdit* edit = m_ctx.AnswerEdit()) edit->clear();
  SetText(dict_ids::TRANSLATION, QString());
  SetText(dict_ids::SCORE, QString());
  m_bPrepared = true;
  m_bScored = false;
  ShowSentenceInTheChoice();
}

void CDictationScreen::ScoreSentence() {
  DrawBlanked();
  m_sentence.MarkWords();
  DrawMarked();
  m_bScored = true;
  const int32_t p = m_sentence.GetPercentage();
  const int32_t average = m_ctx.Users().RecordScore(SCREEN_DICT, List().CurrentCaption(), p);
  SetText(dict_ids::SCORE, QString::number(p));
  SetText(dict_ids::AVERAGE, QString::number(average));
  // Heard to its end while the window keeps working; a sound that cannot be played
  // does not stop the exercise.
  const uint64_t turn = ++m_nSoundTurn;
  m_bFeedbackSound = true;
  m_ctx.PlaySoundThen(m_ctx.SoundPath(p == 100 ? FeedbackSound::Right : FeedbackSound::Wrong), [this, turn] {
    if (turn != m_nSoundTurn) return;
    m_bFeedbackSound = false;
    RunHeldCommands();
  });
}

void CDictationScreen::RunHeldCommands() {
  // The learner typed on while the sound played: the held commands act on the answer
  // as it stood when the first was given, and what was typed since follows them (into
  // the next sentence's box when they move on).
  QLineEdit* edit = m_heldCommands.empty() ? nullptr : m_ctx.AnswerEdit();
  QString typedAfter;
  if (edit && edit->text().startsWith(m_answerWhenHeld)) {
    typedAfter = edit->text().mid(m_answerWhenHeld.size());
    edit->setText(m_answerWhenHeld);
  }
  // In their order; one that scores another sentence holds the rest again.
  while (!m_bFeedbackSound && !m_heldCommands.empty()) {
    const int id = m_heldCommands.front();
    m_heldCommands.erase(m_heldCommands.begin());
    if (m_ctx.IsBusy() || m_ctx.Screen() != SCREEN_DICT) continue;
    OnCommand(id);
  }
  if (!edit) return;
  if (!m_heldCommands.empty()) m_answerWhenHeld = edit->text();
  if (!typedAfter.isEmpty()) edit->setText(edit->text() + typedAfter);
}

void CDictationScreen::DropFeedbackSound() {
  ++m_nSoundTurn;
  m_bFeedbackSound = false;
  m_heldCommands.clear();
}

}  // namespace tv
