/*
 * Turns the learner's choice of what to study on the pronunciation and dictation screens into a
 * sentence list, and brings film, boxes and sentence display into line with it. Box changes,
 * button presses and resets all end in ApplySelection, which builds the list, picks the starting
 * sentence, moves the film there and refreshes the screen's controls. The handlers for learner
 * input pause the screen first, so nothing is still running on the old list when it is replaced.
 */
#include "learning/study_choice.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

#include "base/qt_text.h"
#include "captions/caption_data.h"
#include "learning/dict_ids.h"
#include "learning/graphs.h"
#include "learning/learning_screen.h"
#include "learning/pron_ids.h"
#include "learning/study_list.h"
#include "learning/voice_graph.h"
#include "learning/screen_host.h"
#include "learning/word_score_graph.h"
#include "speech/vantrel_board.h"
#include "playback/playback_controller.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "users/user_list.h"

namespace tv {

namespace {

constexpr StudyChoiceIds PRON_CHOICE{SCREEN_PRON, pron_ids::CHARACTER_BOX, pron_ids::PRACTICE_BOX,
                                     pron_ids::PRACTICE_BUTTON, pron_ids::CHARACTER_BUTTON};
constexpr StudyChoiceIds DICT_CHOICE{SCREEN_DICT, dict_ids::CHARACTER_BOX, dict_ids::PRACTICE_BOX,
                                     dict_ids::PRACTICE_BUTTON, dict_ids::CHARACTER_BUTTON};
// The character boxes list at most this many characters.
constexpr int CHOICE_ROLE_LIMIT = 30;

const QString NO_PRACTICE_SENTENCES = QStringLiteral("등록된 학습 문장이 없습니다.");
// Each screen says it on its hint line.
const QString NOTHING_TO_REVIEW = QStringLiteral("오늘 복습할 문장이 없습니다");

// Draws one button of the pair as chosen and the other as not, so the two cannot disagree.
void SetButtonPair(CScreenHost& ctx, const StudyChoiceIds& ids, bool practice) {
  if (CSkinButton* b = ctx.Button(ids.practiceButton)) b->SetDisplayState(practice ? 2 : 0);
  if (CSkinButton* b = ctx.Button(ids.characterButton)) b->SetDisplayState(practice ? 0 : 2);
}

// Without a box the answer is 0, the choice of all sentences.
int CharacterSelection(CScreenHost& ctx, const StudyChoiceIds& ids) {
  QComboBox* box = ctx.Combo(ids.characterBox);
  return box ? box->currentIndex() : 0;
}

}  // namespace

const char* const REVIEW_CHOICE_TEXT = "복습";

// The review entry comes last in the character box. With 5 characters, 0 is all sentences and 1 to
// 5 are the characters; pronunciation has review at 6, while dictation has the random order at 6
// and review at 7.
int ReviewChoiceIndex(CScreenHost& ctx, int screen) {
  const int characters = std::min(ctx.Captions().GetRolePlayCount(), CHOICE_ROLE_LIMIT);
  return screen == SCREEN_DICT ? characters + 2 : characters + 1;
}

const StudyChoiceIds* FindStudyChoice(int screen) {
  for (const StudyChoiceIds* ids : {&PRON_CHOICE, &DICT_CHOICE})
    if (ids->screen == screen) return ids;
  return nullptr;
}

// An index of -1 means the practice sentences; other values are entries of the character box.
// setChoice makes the box show the choice too, for callers that did not get the index from it. The
// result is false for an unknown screen or when the practice list cannot be built; in the second
// case the boxes are already switched over, and the caller has to apply another choice.
bool ApplySelection(CScreenHost& ctx, int screen, int index, bool setChoice, const PrepareSentence& prepare) {
  const StudyChoiceIds* ids = FindStudyChoice(screen);
  if (!ids) return false;
  const bool pron = screen == SCREEN_PRON;
  CStudyList& list = pron ? ctx.PronList() : ctx.DictList();
  const int32_t remembered = pron ? ctx.Users().iPronIndex : ctx.Users().iDictIndex;
  QComboBox* practiceBox = ctx.Combo(ids->practiceBox);
  QComboBox* characterBox = ctx.Combo(ids->characterBox);

  int32_t start = -1;
  int32_t position = -1;
  bool nothingToReview = false;
  // Tested before the character branch, which would take this index for all sentences.
  if (index >= 0 && index == ReviewChoiceIndex(ctx, screen)) {
    if (practiceBox) practiceBox->setEnabled(false);
    if (characterBox) characterBox->setEnabled(true);
    std::vector<int32_t> due;
    for (const ReviewDue& d : ctx.Users().GetReviewList(screen, ctx.Captions().GetCaptionCount()))
      due.push_back(d.caption);
    list.BuildReview(due);
    if (setChoice && characterBox) characterBox->setCurrentIndex(index);
    // The most overdue sentence first, whatever position was remembered.
    list.SetPosition(0);
    start = list.CurrentCaption();
    position = list.Position;
    // Only noted here, because the hint line is cleared or refilled further down.
    nothingToReview = list.Count == 0;
  } else if (index == -1) {
    if (practiceBox) practiceBox->setEnabled(true);
    if (characterBox) characterBox->setEnabled(false);
    // The box may show a sentence of another list (no entry chosen): the first then.
    const int k = practiceBox ? std::max(0, practiceBox->currentIndex()) : 0;
    if (!list.Build(CStudyList::KIND_PRACTICE, 0)) return false;
    if (practiceBox && (setChoice || practiceBox->currentIndex() < 0)) {
      // Keeps this index change from being announced as a new choice by the learner.
      const QSignalBlocker quiet(practiceBox);
      practiceBox->setCurrentIndex(k);
    }
    // The practice choice starts at the sentence chosen in its box.
    start = list.CaptionAt(k);
    position = k;
  } else {
    if (practiceBox) practiceBox->setEnabled(false);
    if (characterBox) characterBox->setEnabled(true);
    // With 5 characters, index 3 gives KIND_ROLE with argument 2, and index 6 in dictation gives
    // KIND_RANDOM. Anything outside these ranges falls back to all sentences, and shown stays 0 to
    // match.
    const int characters = std::min(ctx.Captions().GetRolePlayCount(), CHOICE_ROLE_LIMIT);
    int32_t kind = CStudyList::KIND_ALL;
    int32_t arg = 0;
    int shown = 0;
    if (index > 0 && index <= characters) {
      kind = CStudyList::KIND_ROLE;
      arg = index - 1;
      shown = index;
    } else if (!pron && index == characters + 1) {
      kind = CStudyList::KIND_RANDOM;
      shown = index;
    }
    list.Build(kind, arg);
    if (setChoice && characterBox) {
      const QSignalBlocker quiet(characterBox);
      characterBox->setCurrentIndex(shown);
    }
    // The other choices start where the learner was; a new list shorter than that
    // starts at its first entry, so that the sentence shown and the film still agree.
    if (!list.SetPosition(remembered)) list.SetPosition(0);
    start = list.CurrentCaption();
    position = list.Position;
  }

  // An empty list has no caption to go to, so the film stays where it is.
  if (start >= 0) {
    ctx.Controller().GoToCaption(start);
    // The practice branch has worked out its position but not set it, so this is where its list
    // moves to the chosen sentence.
    list.SetPosition(position);
  }
  if (pron) {
    // The new sentence with its own model curve and none of another's feedback (off
    // the screen, entering it draws the model curve).
    const std::string text = list.CurrentText();
    // The cast gives null when the host has no such control or one of another kind, and the curve
    // is then skipped.
    if (auto* voice = dynamic_cast<CVoiceGraph*>(ctx.Static(VOICE_GRAPH_ID))) {
      voice->ClearLearnerCurve();
      const bool shown = ctx.Screen() == SCREEN_PRON && !text.empty();
      // The model curve is computed only while the pronunciation screen is current and there is a
      // sentence. In the other cases, or when the computation fails, it is freed so that no
      // earlier sentence's curve stays on view.
      if (!shown || !ctx.Board().SetTtsMagnitude(text, voice->ModelCurve())) FreePcmMagInfo(voice->ModelCurve());
      voice->update();
    }
    if (auto* words = dynamic_cast<CWordScoreGraph*>(ctx.Static(WORD_SCORE_GRAPH_ID))) words->Clear();
    if (CSkinText* verdict = ctx.Text(pron_ids::VERDICT)) verdict->SetText(QString());
    if (CSkinText* hint = ctx.Text(pron_ids::HINT)) hint->SetText(QString());
    if (CSkinText* sentence = ctx.Text(pron_ids::SENTENCE)) sentence->SetText(Cp949ToQString(text));
  } else if (!list.CurrentText().empty() && prepare) {
    prepare();
  }
  // Has to come after the refresh above, which empties the pronunciation hint.
  if (nothingToReview) {
    if (CSkinText* hint = ctx.Text(pron ? pron_ids::HINT : dict_ids::TRANSLATION)) hint->SetText(NOTHING_TO_REVIEW);
  }
  ctx.UpdateTimeDisplay(true);
  return true;
}

void OnStudyChoiceChanged(CScreenHost& ctx, CLearningScreen& screen, int comboId, const PrepareSentence& prepare) {
  const StudyChoiceIds* ids = FindStudyChoice(screen.ScreenCode());
  if (!ids) return;
  if (comboId == ids->practiceBox) {
    screen.Step(STEP_PAUSE, 1);
    // setChoice is false because the box already shows what the learner picked.
    ApplySelection(ctx, ids->screen, -1, false, prepare);
  } else if (comboId == ids->characterBox) {
    screen.Step(STEP_PAUSE, 1);
    ApplySelection(ctx, ids->screen, CharacterSelection(ctx, *ids), false, prepare);
  } else {
    return;
  }
  // Picking from a box takes the keyboard focus, so it goes back to the answer for typing.
  if (ids->screen == SCREEN_DICT) {
    if (QLineEdit* edit = ctx.AnswerEdit()) edit->setFocus();
  }
}

bool OnStudyChoiceCommand(CScreenHost& ctx, CLearningScreen& screen, int id, const PrepareSentence& prepare) {
  const StudyChoiceIds* ids = FindStudyChoice(screen.ScreenCode());
  if (!ids) return false;
  if (id == ids->practiceButton) {
    screen.Step(STEP_PAUSE, 1);
    SetButtonPair(ctx, *ids, true);
    // With no practice sentences the press is undone: after the message the buttons flip back and
    // the character box's choice is applied again, which also re-enables that box.
    if (!ApplySelection(ctx, ids->screen, -1, false, prepare)) {
      ctx.Message(NO_PRACTICE_SENTENCES);
      SetButtonPair(ctx, *ids, false);
      ApplySelection(ctx, ids->screen, CharacterSelection(ctx, *ids), false, prepare);
    }
    return true;
  }
  if (id == ids->characterButton) {
    screen.Step(STEP_PAUSE, 1);
    SetButtonPair(ctx, *ids, false);
    ApplySelection(ctx, ids->screen, CharacterSelection(ctx, *ids), false, prepare);
    return true;
  }
  return false;
}

void ResetStudyChoice(CScreenHost& ctx, int screen, const PrepareSentence& prepare) {
  const StudyChoiceIds* ids = FindStudyChoice(screen);
  if (!ids) return;
  // "[ALL]" is a character choice; the button pair says so too.
  SetButtonPair(ctx, *ids, false);
  // Index 0 with setChoice puts the character box back to its first entry along with the list.
  ApplySelection(ctx, ids->screen, 0, true, prepare);
}

void ResetStudyChoices(CScreenHost& ctx, const PrepareSentence& prepareDictation) {
  // No callback is passed, as ApplySelection refreshes the pronunciation controls itself.
  ResetStudyChoice(ctx, SCREEN_PRON);
  ResetStudyChoice(ctx, SCREEN_DICT, prepareDictation);
}

// Works as a press of the character button, so it also pauses the screen and ends a practice
// choice that was active.
void RebuildFromCharacterChoice(CScreenHost& ctx, CLearningScreen& screen, const PrepareSentence& prepare) {
  if (const StudyChoiceIds* ids = FindStudyChoice(screen.ScreenCode()))
    OnStudyChoiceCommand(ctx, screen, ids->characterButton, prepare);
}

}  // namespace tv
