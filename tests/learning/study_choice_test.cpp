// The study list choice on the main window over the fakes: what each choice puts in
// the list, where the study starts (the list position, the sentence on the screen and
// the film agree after every choice), the choice boxes' and buttons' states, the
// fallback when the film has no practice sentences, and the reset at a log-in.

#include <QComboBox>

#include <algorithm>
#include <numeric>
#include <set>

#include "learning/dict_screen.h"
#include "learning/pron_screen.h"
#include "learning/role_play_screen.h"
#include "learning/study_choice.h"
#include "learning/study_list.h"
#include "learning/voice_graph.h"
#include "mainwnd/movie_screen.h"
#include "pron_fixture.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"

namespace tv::test {
namespace {

const QString NO_PRACTICE = QStringLiteral("등록된 학습 문장이 없습니다.");

class StudyChoiceTest : public PronDlgFixture {
 protected:
  void StartLoggedIn(const DiscLayout& layout = {}) {
    ASSERT_TRUE(Start(layout));
    LogInWithLists();
  }
  void EnterPron(const DiscLayout& layout = {}) {
    StartLoggedIn(layout);
    ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_PRON));
  }
  static std::vector<int32_t> ListEntries(const CStudyList& list) {
    std::vector<int32_t> out;
    for (int32_t p = 0; p < list.Count; ++p) out.push_back(list.CaptionAt(p));
    return out;
  }
  // The list's position, the sentence shown on the pronunciation screen and the film.
  void ExpectAgree(const CStudyList& list, int position, bool sentenceShown = true) {
    EXPECT_EQ(list.Position, position);
    const int caption = list.CurrentCaption();
    ASSERT_GE(caption, 0);
    if (sentenceShown) {
      EXPECT_EQ(m_dlg->Text(pron_ids::SENTENCE)->GetText(), QString::fromStdString(CaptionText(1, caption)));
    }
    EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 2.0 + 10.0 * caption);
    EXPECT_EQ(m_dlg->Controller().GetCurrent(), caption);
  }
  void ChooseCharacter(int box, int entry) {
    m_dlg->Combo(box)->setCurrentIndex(entry);
    emit m_dlg->Combo(box)->activated(entry);
  }
  int DisplayState(int id) { return m_dlg->Button(id)->GetDisplayState(); }
};

TEST_F(StudyChoiceTest, OneCharactersLinesByRoleNumber) {
  // Captions spoken by roles 3, 5, 3: the character of role 3 has the first and third.
  m_editCaptions = [](int part, CaptionFileContent& c) {
    if (part != 1) return;
    // A role number is a place in the role base.
    c.RoleBase.clear();
    for (int r = 0; r < 6; ++r) c.RoleBase.push_back({r, r == 3 ? "Ann" : r == 5 ? "Ben" : "Extra"});
    CaptionFileRolePlay ann, ben;
    ann.Role = 3;
    ann.Captions = {0, 2};
    ben.Role = 5;
    ben.Captions = {1};
    c.RolePlays = {ann, ben};
  };
  DiscLayout layout;
  layout.captions = 3;
  EnterPron(layout);
  EXPECT_EQ(Entries(m_dlg->Combo(pron_ids::CHARACTER_BOX)), (QStringList{"[ALL]", "Ann", "Ben", "복습"}));
  CStudyList& list = m_dlg->PronList();
  ChooseCharacter(1090, 1);
  EXPECT_EQ(list.Kind, CStudyList::KIND_ROLE);
  EXPECT_EQ(ListEntries(list), (std::vector<int32_t>{0, 2}));
  ExpectAgree(list, 0);
  ChooseCharacter(1090, 2);
  EXPECT_EQ(ListEntries(list), (std::vector<int32_t>{1}));
  ExpectAgree(list, 0);
  ChooseCharacter(1090, 0);
  EXPECT_EQ(ListEntries(list), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(StudyChoiceTest, WhereTheStudyStarts) {
  DiscLayout layout;
  layout.roles = 2;  // role 0 speaks captions 0, 2, 4; role 1 captions 1, 3, 5
  EnterPron(layout);
  CStudyList& list = m_dlg->PronList();
  struct Case {
    const char* name;
    int remembered, entry;
    std::vector<int32_t> entries;
    int position;
  };
  const Case cases[] = {
      {"[ALL] at the remembered position", 4, 0, {0, 1, 2, 3, 4, 5}, 4},
      {"a character at the remembered position", 2, 2, {1, 3, 5}, 2},
      {"a character's list shorter than the remembered position", 4, 1, {0, 2, 4}, 0},
      {"an entry outside the box is [ALL]", 1, 9, {0, 1, 2, 3, 4, 5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_dlg->Users().iPronIndex = c.remembered;
    m_player.MoveTo(150);
    m_dlg->Text(pron_ids::HINT)->SetText("hint");
    m_board->m_calls.clear();
    ASSERT_TRUE(ApplySelection(*m_dlg, SCREEN_PRON, c.entry, false));
    EXPECT_EQ(ListEntries(list), c.entries);
    ExpectAgree(list, c.position);
    EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "");
    EXPECT_EQ(m_dlg->Slider(pron_ids::SEEK)->GetText(), QString::asprintf("00 : %02d", 2 + 10 * list.CurrentCaption()));
  }
  // setChoice shows the choice in the character box; [ALL] shows entry 0.
  ASSERT_TRUE(ApplySelection(*m_dlg, SCREEN_PRON, 2, true));
  EXPECT_EQ(m_dlg->Combo(pron_ids::CHARACTER_BOX)->currentIndex(), 2);
  ASSERT_TRUE(ApplySelection(*m_dlg, SCREEN_PRON, 7, true));
  EXPECT_EQ(m_dlg->Combo(pron_ids::CHARACTER_BOX)->currentIndex(), 0);
}

TEST_F(StudyChoiceTest, PracticeSentencesFromTheBox) {
  DiscLayout layout;
  layout.captions = 70;
  layout.practice = 60;
  layout.duration = 800;
  EnterPron(layout);
  CStudyList& list = m_dlg->PronList();
  Press(pron_ids::PRACTICE_BUTTON);
  EXPECT_EQ(DisplayState(1124), 2);
  EXPECT_EQ(DisplayState(1125), 0);
  EXPECT_TRUE(m_dlg->Combo(pron_ids::PRACTICE_BOX)->isEnabled());
  EXPECT_FALSE(m_dlg->Combo(pron_ids::CHARACTER_BOX)->isEnabled());
  EXPECT_EQ(list.Kind, CStudyList::KIND_PRACTICE);
  EXPECT_EQ(list.Count, 50);  // the box and the list hold the first 50
  EXPECT_EQ(m_dlg->Combo(pron_ids::PRACTICE_BOX)->count(), 50);
  ExpectAgree(list, 0);
  // The practice choice starts at the sentence chosen in its box.
  m_dlg->Users().iPronIndex = 3;
  m_dlg->Combo(pron_ids::PRACTICE_BOX)->setCurrentIndex(41);
  emit m_dlg->Combo(pron_ids::PRACTICE_BOX)->activated(41);
  ExpectAgree(list, 41);
  // Moving on shows the position in the box too.
  Press(pron_ids::NEXT);
  EXPECT_EQ(m_dlg->Combo(pron_ids::PRACTICE_BOX)->currentIndex(), 42);
  ExpectAgree(list, 42);

  // Back to the characters: the character box's choice, the practice box disabled.
  Press(pron_ids::CHARACTER_BUTTON);
  EXPECT_EQ(DisplayState(1124), 0);
  EXPECT_EQ(DisplayState(1125), 2);
  EXPECT_FALSE(m_dlg->Combo(pron_ids::PRACTICE_BOX)->isEnabled());
  EXPECT_TRUE(m_dlg->Combo(pron_ids::CHARACTER_BOX)->isEnabled());
  EXPECT_EQ(list.Kind, CStudyList::KIND_ALL);
  ExpectAgree(list, 3);
  // The sentence box's position does not follow while it is disabled.
  Press(pron_ids::NEXT);
  EXPECT_EQ(m_dlg->Combo(pron_ids::PRACTICE_BOX)->currentIndex(), 42);
}

TEST_F(StudyChoiceTest, NoPracticeSentencesFallsBackToTheCharacters) {
  DiscLayout layout;
  layout.practice = 0;
  EnterPron(layout);
  ChooseCharacter(1090, 2);
  m_board->m_calls.clear();
  Press(pron_ids::PRACTICE_BUTTON);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, NO_PRACTICE);
  EXPECT_EQ(m_boxes[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(DisplayState(1124), 0);
  EXPECT_EQ(DisplayState(1125), 2);
  EXPECT_TRUE(m_dlg->Combo(pron_ids::CHARACTER_BOX)->isEnabled());
  EXPECT_FALSE(m_dlg->Combo(pron_ids::PRACTICE_BOX)->isEnabled());
  EXPECT_EQ(m_dlg->PronList().Kind, CStudyList::KIND_ROLE);
  EXPECT_EQ(ListEntries(m_dlg->PronList()), (std::vector<int32_t>{1, 3, 5}));
  // The screen paused first.
  EXPECT_EQ(m_board->m_calls.front(), "AllStop(0)");
  EXPECT_FALSE(ApplySelection(*m_dlg, SCREEN_PRON, -1, false));
}

TEST_F(StudyChoiceTest, AChoicePausesTheScreen) {
  EnterPron();
  Press(pron_ids::FILM_VOICE);  // the film plays the sentence
  ASSERT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  m_board->m_calls.clear();
  ChooseCharacter(1090, 1);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  EXPECT_EQ(m_board->m_calls.front(), "AllStop(0)");
  EXPECT_EQ(m_dlg->Text(pron_ids::INDICATOR)->GetState(), 0);
  EXPECT_EQ(m_dlg->PronList().Kind, CStudyList::KIND_ROLE);
  // The learner's curve belongs to the sentence before.
  EXPECT_EQ(dynamic_cast<CVoiceGraph*>(m_dlg->Static(pron_ids::VOICE_GRAPH))->LearnerCurve()->nCount, 0u);
}

TEST_F(StudyChoiceTest, RandomOrderOnTheDictationScreen) {
  DiscLayout layout;
  layout.captions = 4;
  layout.roles = 2;
  StartLoggedIn(layout);
  EXPECT_EQ(m_dlg->Combo(dict_ids::CHARACTER_BOX)->itemText(3), "[RANDOM]");
  SeedRandom(12345);
  int prepared = 0;
  std::set<std::vector<int32_t>> orders;
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(ApplySelection(*m_dlg, SCREEN_DICT, 3, true, [&] { ++prepared; }));
    CStudyList& list = m_dlg->DictList();
    EXPECT_EQ(list.Kind, CStudyList::KIND_RANDOM);
    std::vector<int32_t> entries = ListEntries(list);
    orders.insert(entries);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<int32_t>{0, 1, 2, 3})) << "round " << round;
    EXPECT_EQ(m_dlg->Combo(dict_ids::CHARACTER_BOX)->currentIndex(), 3);
    ExpectAgree(list, 0, false);
  }
  EXPECT_EQ(prepared, 6);  // the dictation screen's own step, once per choice
  EXPECT_GT(orders.size(), 1u);
  // On the pronunciation screen the entry after the characters is the review, one
  // beyond it [ALL].
  ASSERT_TRUE(ApplySelection(*m_dlg, SCREEN_PRON, 3, true));
  EXPECT_EQ(m_dlg->PronList().Kind, CStudyList::KIND_REVIEW);
  ASSERT_TRUE(ApplySelection(*m_dlg, SCREEN_PRON, 4, true));
  EXPECT_EQ(m_dlg->PronList().Kind, CStudyList::KIND_ALL);
}

// "복습", the last entry of both character boxes: the learner's sentences due today,
// the most overdue first, on each screen its own mode's; an empty list says so in the
// screen's hint line.
TEST_F(StudyChoiceTest, ReviewListOnBothScreens) {
  DiscLayout layout;
  layout.roles = 2;  // 6 captions
  StartLoggedIn(layout);
  EXPECT_EQ(Entries(m_dlg->Combo(pron_ids::CHARACTER_BOX)).last(), "복습");
  EXPECT_EQ(Entries(m_dlg->Combo(dict_ids::CHARACTER_BOX)).mid(3), (QStringList{"[RANDOM]", "복습"}));
  CUserList& users = m_dlg->Users();
  ::setenv("TALVENOR_TODAY", "2026-12-19", 1);
  users.RecordScore(SCREEN_PRON, 4, 20);  // "?" at level 0
  users.RecordMiss(SCREEN_PRON, 1);       // "Poor"
  users.RecordScore(SCREEN_PRON, 0, 90);  // passed: back in a day
  users.RecordScore(SCREEN_DICT, 5, 100);
  users.RecordScore(SCREEN_DICT, 3, 50);
  ::setenv("TALVENOR_TODAY", "2026-12-21", 1);
  users.RecordScore(SCREEN_PRON, 2, 30);
  users.RecordScore(SCREEN_PRON, 0, 95);  // passed again when due: three days now

  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_PRON));
  m_dlg->Users().iPronIndex = 3;  // the review starts at its first entry all the same
  ChooseCharacter(1090, 3);
  CStudyList& pron = m_dlg->PronList();
  EXPECT_EQ(pron.Kind, CStudyList::KIND_REVIEW);
  EXPECT_EQ(ListEntries(pron), (std::vector<int32_t>{1, 4, 2}));
  ExpectAgree(pron, 0);
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "");
  EXPECT_EQ(pron.NextText(), CaptionText(1, 4));

  int prepared = 0;
  ASSERT_TRUE(ApplySelection(*m_dlg, SCREEN_DICT, 4, true, [&] { ++prepared; }));
  CStudyList& dict = m_dlg->DictList();
  EXPECT_EQ(dict.Kind, CStudyList::KIND_REVIEW);
  EXPECT_EQ(ListEntries(dict), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(dict.Position, 0);
  EXPECT_EQ(m_dlg->Combo(dict_ids::CHARACTER_BOX)->currentIndex(), 4);
  EXPECT_EQ(prepared, 1);

  // Another learner has nothing due: no sentence, and the hint line says why.
  LogInWithLists("Ara");
  const QString nothing = QStringLiteral("오늘 복습할 문장이 없습니다");
  ChooseCharacter(1090, 3);
  EXPECT_EQ(pron.Kind, CStudyList::KIND_REVIEW);
  EXPECT_EQ(pron.Count, 0);
  EXPECT_EQ(m_dlg->Text(pron_ids::SENTENCE)->GetText(), "");
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), nothing);
  Press(pron_ids::PLAY);  // play on the empty list: nothing to say, nothing breaks
  EXPECT_EQ(m_dlg->Text(pron_ids::SENTENCE)->GetText(), "");
  prepared = 0;
  ASSERT_TRUE(ApplySelection(*m_dlg, SCREEN_DICT, 4, false, [&] { ++prepared; }));
  EXPECT_EQ(dict.Count, 0);
  EXPECT_EQ(prepared, 0);
  EXPECT_EQ(m_dlg->Text(dict_ids::TRANSLATION)->GetText(), nothing);
  ::unsetenv("TALVENOR_TODAY");
}

TEST_F(StudyChoiceTest, DictationButtonsAndBoxes) {
  DiscLayout layout;
  layout.practice = 4;
  StartLoggedIn(layout);
  CLearningScreen& dict = m_dlg->DictScreen();
  int prepared = 0;
  const PrepareSentence count = [&] { ++prepared; };
  EXPECT_TRUE(OnStudyChoiceCommand(*m_dlg, dict, 1126, count));
  EXPECT_EQ(DisplayState(1126), 2);
  EXPECT_EQ(DisplayState(1127), 0);
  EXPECT_TRUE(m_dlg->Combo(dict_ids::PRACTICE_BOX)->isEnabled());
  EXPECT_FALSE(m_dlg->Combo(dict_ids::CHARACTER_BOX)->isEnabled());
  EXPECT_EQ(m_dlg->DictList().Count, 4);
  m_dlg->Combo(dict_ids::PRACTICE_BOX)->setCurrentIndex(2);
  OnStudyChoiceChanged(*m_dlg, dict, 1123, count);
  EXPECT_EQ(m_dlg->DictList().Position, 2);
  EXPECT_TRUE(OnStudyChoiceCommand(*m_dlg, dict, 1127, count));
  EXPECT_EQ(m_dlg->DictList().Kind, CStudyList::KIND_ALL);
  EXPECT_EQ(prepared, 3);
  // Ids of the other screen are not this screen's.
  EXPECT_FALSE(OnStudyChoiceCommand(*m_dlg, dict, 1124, count));
  EXPECT_FALSE(OnStudyChoiceCommand(*m_dlg, m_dlg->RoleScreen(), 1126, count));
}

TEST_F(StudyChoiceTest, LogInResetsBothScreensToAll) {
  DiscLayout layout;
  layout.roles = 3;
  StartLoggedIn(layout);
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_PRON));
  Press(pron_ids::PRACTICE_BUTTON);
  OnStudyChoiceCommand(*m_dlg, m_dlg->DictScreen(), 1126);
  m_dlg->Combo(dict_ids::CHARACTER_BOX)->setCurrentIndex(2);
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MAIN));

  m_dlg->Users().iPronIndex = m_dlg->Users().iDictIndex = 0;  // a log-in starts from the defaults
  ResetStudyChoices(*m_dlg);
  for (int box : {1090, 1091}) {
    EXPECT_EQ(m_dlg->Combo(box)->currentIndex(), 0) << box;
    EXPECT_TRUE(m_dlg->Combo(box)->isEnabled()) << box;
  }
  for (int box : {1122, 1123}) EXPECT_FALSE(m_dlg->Combo(box)->isEnabled()) << box;
  for (int id : {1124, 1126}) EXPECT_EQ(DisplayState(id), 0) << id;
  for (int id : {1125, 1127}) EXPECT_EQ(DisplayState(id), 2) << id;
  for (CStudyList* list : {&m_dlg->PronList(), &m_dlg->DictList()}) {
    EXPECT_EQ(list->Kind, CStudyList::KIND_ALL);
    EXPECT_EQ(list->Count, 6);
    EXPECT_EQ(list->Position, 0);
  }
  EXPECT_EQ(m_dlg->Text(pron_ids::SENTENCE)->GetText(), QString::fromStdString(CaptionText(1, 0)));
}

}  // namespace
}  // namespace tv::test
