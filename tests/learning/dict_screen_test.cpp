// The dictation screen on the main window over the fake film player and engine: the
// sentence with its blanks and the marked sentence read from the two views'
// documents, answers typed with real keys (and through an input method), the score,
// the running average and the score record, the feedback sounds, moving between
// sentences and on to the second part, the film segment, the translation, the spoken
// sentence, the study choice, and entering and leaving the screen.

#include <QComboBox>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "base/qt_text.h"
#include "dict_fixture.h"
#include "learning/dict_screen.h"
#include "learning/study_list.h"
#include "mainwnd/movie_screen.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"

namespace tv::test {
namespace {

const QString CONTINUE_NEXT_PART = QStringLiteral("다음편에 이어 학습을 계속 합니다.");

// A run of the marked view: its text and how it is drawn.
struct TextRun {
  QString text;
  QColor colour;
  bool bold;
  bool operator==(const TextRun&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TextRun& r) {
  return os << '"' << r.text.toStdString() << "\" " << r.colour.name().toStdString() << (r.bold ? " bold" : "");
}
const QColor BLACK(0, 0, 0), BLUE(0, 0, 255), RED(255, 0, 0);

class DictScreenTest : public DictDlgFixture {
 protected:
  // Started at a study level with the given English sentences (the other captions
  // keep theirs), logged in and on the dictation screen, the window active.
  void Enter(int level = 0, std::vector<std::string> sentences = {}, DiscLayout layout = {}) {
    m_editCaptions = [sentences](int part, CaptionFileContent& c) {
      if (part != 1) return;
      for (size_t i = 0; i < sentences.size() && i < c.Captions.size(); ++i) c.Captions[i].Texts[0] = sentences[i];
    };
    ASSERT_TRUE(Start(layout));
    m_dlg->Users().iStudyLevel = level;
    LogInWithLists();
    m_dlg->show();
    m_dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_DICT));
    m_board->m_calls.clear();
  }

  CDictationScreen& Dict() { return m_dlg->DictScreen(); }
  CStudyList& List() { return m_dlg->DictList(); }
  QLineEdit* Edit() { return m_dlg->AnswerEdit(); }
  QString Blanked() { return m_dlg->RichEdit(dict_ids::BLANKED_VIEW)->toPlainText(); }
  QString Marked() { return m_dlg->RichEdit(dict_ids::MARKED_VIEW)->toPlainText(); }
  QString TextOf(int id) { return m_dlg->Text(id)->GetText(); }
  const ScoreRecord& Scores() { return m_dlg->Users().GetScoreRecord(); }
  int Calls(const std::string& call) const {
    return int(std::count(m_board->m_calls.begin(), m_board->m_calls.end(), call));
  }

  // The learner types an answer and presses Enter in the answer edit.
  void Answer(const QString& text) {
    Edit()->setFocus();
    QTest::keyClicks(Edit(), text);
    QTest::keyClick(Edit(), Qt::Key_Return);
  }
  // On the sentences "right" and "wrong": the first answered right, then Enter while
  // its sound plays. The sound's end is the window's to give: m_heard, which the test
  // calls.
  void EnterDuringTheRightSound() {
    m_playSound = [this](const std::string&, std::function<void()> done) { m_heard = std::move(done); };
    Enter(0, {"right", "wrong"});
    Answer("right");
    ASSERT_TRUE(m_heard);
    QTest::keyClick(Edit(), Qt::Key_Return);
  }
  std::function<void()> m_heard;
  // The blank words of the sentence, in order.
  std::vector<std::string> BlankWords() {
    std::vector<std::string> out;
    const CDictationSentence& s = Dict().Sentence();
    for (int32_t i = 0; i < s.WordCount; ++i)
      if (s.Words[size_t(i)].IsBlank) out.push_back(s.Words[size_t(i)].Word);
    return out;
  }
  static std::vector<TextRun> Runs(QTextEdit* view) {
    std::vector<TextRun> out;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat c = f.charFormat();
        out.push_back({f.text(), c.foreground().color(), c.fontWeight() >= QFont::Bold});
      }
    }
    return out;
  }
};

TEST_F(DictScreenTest, OneBlankTypedRightThenWrong) {
  Enter(0, {"I don't know, really.", "Where are you?"});
  // Entering: the first sentence with one blank, the focus on the answer.
  EXPECT_TRUE(Edit()->hasFocus());
  EXPECT_EQ(List().Position, 0);
  ASSERT_EQ(BlankWords().size(), 1u);
  const std::vector<std::string> all = {"I", "don't", "know", "really"};
  QString expected;
  for (const std::string& w : all)
    expected += (w == BlankWords()[0] ? QStringLiteral("(     )") : QString::fromStdString(w)) + " ";
  EXPECT_EQ(Blanked(), expected);
  EXPECT_EQ(Runs(m_dlg->RichEdit(dict_ids::BLANKED_VIEW)), (std::vector<TextRun>{{expected, BLACK, false}}));
  EXPECT_EQ(m_dlg->RichEdit(dict_ids::BLANKED_VIEW)->currentFont().family(), "Arial");
  EXPECT_EQ(Marked(), "");

  // Right, in capitals and with a space: marked blue, 100, the true sound.
  Answer(QString::fromStdString(BlankWords()[0]).toUpper() + " ");
  EXPECT_EQ(Edit()->text(), "");
  EXPECT_TRUE(Edit()->hasFocus());
  std::vector<TextRun> runs;
  for (const std::string& w : all) {
    const TextRun r{QString::fromStdString(w) + " ", w == BlankWords()[0] ? BLUE : BLACK, w == BlankWords()[0]};
    if (!runs.empty() && runs.back().colour == r.colour) runs.back().text += r.text;
    else runs.push_back(r);
  }
  EXPECT_EQ(Runs(m_dlg->RichEdit(dict_ids::MARKED_VIEW)), runs);
  EXPECT_EQ(TextOf(dict_ids::SCORE), "100");
  EXPECT_EQ(TextOf(dict_ids::AVERAGE), "100");
  EXPECT_EQ(Scores().DictCount, 1);
  EXPECT_EQ(Scores().DictAverage, 100);
  EXPECT_EQ(Scores().DictDone[0], 1);

  // A further Enter moves on: the next sentence, prepared and played.
  Answer("");
  EXPECT_EQ(List().Position, 1);
  EXPECT_EQ(Marked(), "");
  EXPECT_EQ(TextOf(dict_ids::SCORE), "");
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 12.0);
  EXPECT_EQ(Scores().DictCount, 1);

  // Wrong: the comma counts. Red, 0, the average 50.
  Answer(QString::fromStdString(BlankWords()[0]) + ",");
  EXPECT_EQ(TextOf(dict_ids::SCORE), "0");
  EXPECT_EQ(TextOf(dict_ids::AVERAGE), "50");
  EXPECT_EQ(Scores().DictAverage, 50);
  EXPECT_EQ(Scores().DictDone[1], 1);
  bool red = false;
  for (const TextRun& r : Runs(m_dlg->RichEdit(dict_ids::MARKED_VIEW))) {
    if (r.colour == RED) {
      red = true;
      EXPECT_EQ(r.text, QString::fromStdString(BlankWords()[0]) + " ");
      EXPECT_TRUE(r.bold);
    }
  }
  EXPECT_TRUE(red);
}

TEST_F(DictScreenTest, EveryWordAtLevelTwo) {
  Enter(2, {"one two three"});
  EXPECT_EQ(Blanked(), "(     ) (     ) (     ) ");
  Answer("one");
  EXPECT_EQ(Blanked(), "(one) (     ) (     ) ");
  EXPECT_EQ(Marked(), "");
  Answer("TWO");
  Answer("tree");
  EXPECT_EQ(Blanked(), "(one) (TWO) (tree) ");
  EXPECT_EQ(Runs(m_dlg->RichEdit(dict_ids::MARKED_VIEW)),
            (std::vector<TextRun>{{"one two ", BLUE, true}, {"three ", RED, true}}));
  EXPECT_EQ(TextOf(dict_ids::SCORE), "66");
  EXPECT_EQ(Scores().DictAverage, 66);
}

TEST_F(DictScreenTest, ShowAnswer) {
  // One blank, an empty edit: an empty answer, red, 0; the edit keeps its text.
  Enter(0, {"Hello there."});
  Press(dict_ids::SHOW_ANSWER);
  EXPECT_EQ(TextOf(dict_ids::SCORE), "0");
  EXPECT_EQ(Scores().DictCount, 1);
  EXPECT_EQ(Dict().Sentence().Correct, 0);
  bool red = false;
  for (const TextRun& r : Runs(m_dlg->RichEdit(dict_ids::MARKED_VIEW))) red = red || (r.colour == RED && r.bold);
  EXPECT_TRUE(red);
  // Shown again: nothing left to fill, the next sentence.
  Press(dict_ids::SHOW_ANSWER);
  EXPECT_EQ(List().Position, 1);
  EXPECT_EQ(Scores().DictCount, 1);

  // Three blanks, one typed: the open ones stay open and are wrong; the text stays.
  m_dlg->Users().iStudyLevel = 2;
  Dict().OnStudyLevelChanged();
  Press(dict_ids::PREVIOUS);  // back to "Hello there.", prepared again with every word blank
  ASSERT_EQ(List().Position, 0);
  EXPECT_EQ(Blanked(), "(     ) (     ) ");
  Edit()->setText("hello");
  Press(dict_ids::SHOW_ANSWER);
  EXPECT_EQ(Blanked(), "(hello) (     ) ");
  EXPECT_EQ(Runs(m_dlg->RichEdit(dict_ids::MARKED_VIEW)),
            (std::vector<TextRun>{{"Hello ", BLUE, true}, {"there ", RED, true}}));
  EXPECT_EQ(TextOf(dict_ids::SCORE), "50");
  EXPECT_EQ(Edit()->text(), "hello");
}

TEST_F(DictScreenTest, LongAndEmptySentences) {
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "w" + std::to_string(i) + " ";
  Enter(2, {sixty, "--- ... !", "After."});
  EXPECT_EQ(Dict().Sentence().WordCount, 50);
  EXPECT_EQ(Blanked().count("(     )"), 50);

  // Only separators: nothing to write down, passed over to the next sentence.
  Press(dict_ids::NEXT);
  ASSERT_EQ(List().Position, 2);
  EXPECT_EQ(Blanked(), "(     ) ");
  EXPECT_EQ(Scores().DictCount, 0);
}

TEST_F(DictScreenTest, PlayReplaysThePreparedSentence) {
  Enter(1);
  auto blanks = [&] {
    std::vector<bool> out;
    for (int32_t i = 0; i < Dict().Sentence().WordCount; ++i) out.push_back(Dict().Sentence().Words[size_t(i)].IsBlank);
    return out;
  };
  Answer("first");  // one of the two blanks answered
  const std::vector<bool> before = blanks();
  const QString shown = Blanked();
  m_player.MoveTo(100);
  // Play again and again: the same blanks and answers, the film segment from its start.
  for (int round = 0; round < 5; ++round) {
    Press(dict_ids::PLAY);
    EXPECT_EQ(blanks(), before);
    EXPECT_EQ(Blanked(), shown);
    EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 2.0);
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  }
  EXPECT_TRUE(Dict().SkipsNextEntered());
  // The tick that finds the sentence passes; the film stops where the next begins.
  for (double t : {0.3, 3.0}) {
    m_player.Advance(t);
    m_dlg->OnPlaybackTick();
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  }
  m_player.Advance(7.0);  // 12.3 s, in the second caption
  m_dlg->OnPlaybackTick();
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  EXPECT_EQ(List().Position, 0);

  // A new study level (the settings clear the flag): Play prepares the sentence anew.
  m_dlg->Users().iStudyLevel = 2;
  Dict().OnStudyLevelChanged();
  Press(dict_ids::PLAY);
  EXPECT_EQ(Blanked().count("(     )"), 3);  // "Line 1 of part 1.": the words with letters
}

TEST_F(DictScreenTest, MovingBetweenSentences) {
  Enter();
  struct Case {
    int from, command, to;
    bool played;
  };
  const Case cases[] = {
      {0, 1035, 0, false},  // no sentence before the first
      {3, 1035, 2, true},   {2, 1036, 3, true},
      {5, 1036, 0, true},   // after the last the first again
      {-1, 1032, 0, true},  // play without a position: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " from " << c.from);
    if (c.from < 0) List().Position = -1;
    else ASSERT_TRUE(List().SetPosition(c.from));
    m_dlg->Text(dict_ids::TRANSLATION)->SetText("translation");
    m_player.MoveTo(100);
    Press(c.command);
    EXPECT_EQ(List().Position, c.to);
    EXPECT_EQ(TextOf(dict_ids::TRANSLATION), "");
    if (!c.played) {
      EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);
      continue;
    }
    EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 2.0 + 10.0 * c.to);
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
    // The sentence shown is the one at the position.
    EXPECT_EQ(Dict().Sentence().Sentence, CaptionText(1, c.to));
  }
  EXPECT_TRUE(m_boxes.empty());

  // With the practice choice the practice box follows the position.
  Press(dict_ids::PRACTICE_BUTTON);
  ASSERT_TRUE(m_dlg->Combo(dict_ids::PRACTICE_BOX)->isEnabled());
  Press(dict_ids::NEXT);
  EXPECT_EQ(m_dlg->Combo(dict_ids::PRACTICE_BOX)->currentIndex(), 1);
  EXPECT_EQ(Dict().Sentence().Sentence, CaptionText(1, List().CurrentCaption()));
}

TEST_F(DictScreenTest, NextAtTheEndOfTheFirstPart) {
  DiscLayout two;
  two.parts = 2;
  Enter(0, {}, two);
  ASSERT_TRUE(List().SetPosition(5));
  m_answers = {MsgAnswer::Cancel};
  Press(dict_ids::NEXT);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, CONTINUE_NEXT_PART);
  EXPECT_EQ(m_boxes[0].buttons, MsgButtons::OkCancel);
  EXPECT_EQ(List().Position, 0);
  EXPECT_EQ(m_dlg->TitlePart(), 1);

  ASSERT_TRUE(List().SetPosition(5));
  m_dlg->Users().iDictIndex = 5;
  m_answers = {MsgAnswer::Ok};
  Press(dict_ids::NEXT);
  EXPECT_EQ(m_dlg->TitlePart(), 2);
  EXPECT_EQ(Screen(), SCREEN_DICT);
  EXPECT_EQ(List().Position, 0);
  EXPECT_EQ(Dict().Sentence().Sentence, CaptionText(2, 0));
  EXPECT_EQ(Blanked().count("(     )"), 1);
  EXPECT_TRUE(Edit()->hasFocus());
}

TEST_F(DictScreenTest, TranslationAndSpokenSentence) {
  Enter();
  Press(dict_ids::NEXT);
  Press(dict_ids::TRANSLATION_BUTTON);
  EXPECT_EQ(TextOf(dict_ids::TRANSLATION), "한");
  Press(dict_ids::TRANSLATION_BUTTON);
  EXPECT_EQ(TextOf(dict_ids::TRANSLATION), "");

  m_player.MoveTo(100);
  m_board->m_calls.clear();
  Press(dict_ids::SPEAK);
  EXPECT_EQ(Calls("TtsPlay(" + CaptionText(1, 1) + ",1)"), 1);
  EXPECT_EQ(m_board->m_calls.front(), "AllStop(0)");
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 12.0);
  EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  EXPECT_EQ(m_dlg->Slider(dict_ids::SEEK)->GetPos(), 12);
  EXPECT_TRUE(m_boxes.empty());

  m_board->m_result = 0;
  Press(dict_ids::SPEAK);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, QStringLiteral("현재 사운드 카드는 동시출력이 불가능한 상태 입니다.\r\n\r\n"
                                            "운영체제, 사운드 카드 및 드라이버를 업그레이드 하시기 바랍니다."));
  EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);
}

TEST_F(DictScreenTest, FeedbackSoundsPlayWhileTheWindowWorksAndWhatFollowsWaitsForTheirEnd) {
  AddSound("true", 0.4);
  AddSound("false", 0.25);
  Enter(0, {"right", "wrong", "again"});
  QElapsedTimer clock;
  clock.start();
  Answer("right");
  // The score at once, and the window is not held by the sound: back from the answer
  // with the sound still playing, and a timer fires while it plays.
  EXPECT_TRUE(Dict().IsFeedbackSoundPlaying());
  EXPECT_EQ(TextOf(dict_ids::SCORE), "100");
  bool ticked = false;
  QTimer::singleShot(50, m_dlg.get(), [&ticked] { ticked = true; });
  ASSERT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 1000));
  EXPECT_TRUE(Dict().IsFeedbackSoundPlaying());
  // Enter while it plays: the next sentence comes once the sound has been heard.
  QTest::keyClick(Edit(), Qt::Key_Return);
  EXPECT_EQ(List().Position, 0);
  ASSERT_TRUE(QTest::qWaitFor([this] { return List().Position == 1; }, 3000));
  EXPECT_GE(clock.elapsed(), 350);
  clock.restart();
  Answer("nope");
  EXPECT_EQ(TextOf(dict_ids::SCORE), "0");
  ASSERT_TRUE(QTest::qWaitFor([this] { return !Dict().IsFeedbackSoundPlaying(); }, 3000));
  EXPECT_GE(clock.elapsed(), 200);
  // Without its file the sound is left out and the exercise goes on at once.
  std::filesystem::remove(m_install + "/Sound/true.wav");
  Answer("");
  Answer("again");
  EXPECT_EQ(TextOf(dict_ids::SCORE), "100");
  EXPECT_FALSE(Dict().IsFeedbackSoundPlaying());
  EXPECT_EQ(Scores().DictCount, 3);
}

TEST_F(DictScreenTest, WhatWaitsForTheFeedbackSoundIsDroppedWhenTheScreenIsLeft) {
  ASSERT_NO_FATAL_FAILURE(EnterDuringTheRightSound());
  EXPECT_EQ(List().Position, 0);
  // Another screen comes first (the film's end, a disc change): the held Enter is not
  // acted on when the sound ends, on this screen or when it is entered again.
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MAIN));
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_DICT));
  m_heard();
  EXPECT_EQ(List().Position, 0);
  EXPECT_FALSE(Dict().IsFeedbackSoundPlaying());
}

// A learner who types on while the sound plays loses nothing: the held Enter goes on
// with the answer as it stood when it was pressed, and what was typed after it is in
// the next sentence's answer box.
TEST_F(DictScreenTest, TypingAheadDuringTheFeedbackSoundIsKept) {
  ASSERT_NO_FATAL_FAILURE(EnterDuringTheRightSound());
  QTest::keyClicks(Edit(), "wro");
  m_heard();
  EXPECT_EQ(List().Position, 1);
  EXPECT_EQ(Edit()->text(), "wro");
  QTest::keyClicks(Edit(), "ng");
  QTest::keyClick(Edit(), Qt::Key_Return);
  EXPECT_EQ(TextOf(dict_ids::SCORE), "100");
}

TEST_F(DictScreenTest, AnswersThroughAnInputMethod) {
  Enter(0, {"\xC7\xD1\xB1\xDB", "\xC7\xD1"});
  Edit()->setFocus();
  // Composing, then committing: Enter checks only what was committed.
  QInputMethodEvent compose(QStringLiteral("한"), {});
  QCoreApplication::sendEvent(Edit(), &compose);
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("한글"));
  QCoreApplication::sendEvent(Edit(), &commit);
  EXPECT_EQ(Edit()->text(), "한글");
  QTest::keyClick(Edit(), Qt::Key_Return);
  EXPECT_EQ(TextOf(dict_ids::SCORE), "100");

  // A character CP949 cannot hold is marked wrong.
  Answer("");
  ASSERT_EQ(List().Position, 1);
  QInputMethodEvent other;
  other.setCommitString(QStringLiteral("한😀"));
  QCoreApplication::sendEvent(Edit(), &other);
  QTest::keyClick(Edit(), Qt::Key_Return);
  EXPECT_EQ(TextOf(dict_ids::SCORE), "0");
  EXPECT_EQ(Blanked(), "(\xED\x95\x9C?) ");
  EXPECT_EQ(CDictationScreen::AnswerBytes(QStringLiteral("aə😀b")), "a??b");
}

TEST_F(DictScreenTest, EnterOnlyFromTheAnswerEdit) {
  Enter(0, {"word"});
  m_dlg->RichEdit(dict_ids::BLANKED_VIEW)->setFocus();
  Edit()->setText("word");
  QTest::keyClick(m_dlg.get(), Qt::Key_Return);
  EXPECT_EQ(Scores().DictCount, 0);
  EXPECT_EQ(Edit()->text(), "word");
  Edit()->setFocus();
  QTest::keyClick(Edit(), Qt::Key_Return);
  EXPECT_EQ(Scores().DictCount, 1);
}

TEST_F(DictScreenTest, LeavingAndEnteringKeepThePosition) {
  Enter();
  Press(dict_ids::NEXT);
  Press(dict_ids::NEXT);
  const QString shown = Blanked();
  Press(dict_ids::HOME);
  EXPECT_EQ(Screen(), SCREEN_MAIN);
  EXPECT_EQ(m_dlg->Users().iDictIndex, 2);
  EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  m_player.MoveTo(100);
  List().Position = 4;
  Press(menu_ids::DICTATION);
  EXPECT_EQ(Screen(), SCREEN_DICT);
  EXPECT_EQ(List().Position, 2);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 22.0);
  // Prepared before: the same blanks.
  EXPECT_EQ(Blanked(), shown);
  EXPECT_TRUE(Edit()->hasFocus());
}

TEST_F(DictScreenTest, ChoicesPrepareTheNewSentence) {
  DiscLayout layout;
  layout.practice = 4;
  Enter(0, {}, layout);
  // The second character's lines: 1, 3, 5.
  m_dlg->Combo(dict_ids::CHARACTER_BOX)->setCurrentIndex(2);
  emit m_dlg->Combo(dict_ids::CHARACTER_BOX)->activated(2);
  EXPECT_EQ(List().Kind, CStudyList::KIND_ROLE);
  EXPECT_EQ(Dict().Sentence().Sentence, CaptionText(1, List().CurrentCaption()));
  EXPECT_TRUE(Edit()->hasFocus());
  Press(dict_ids::PRACTICE_BUTTON);
  EXPECT_EQ(List().Kind, CStudyList::KIND_PRACTICE);
  m_dlg->Combo(dict_ids::PRACTICE_BOX)->setCurrentIndex(3);
  emit m_dlg->Combo(dict_ids::PRACTICE_BOX)->activated(3);
  EXPECT_EQ(List().Position, 3);
  EXPECT_EQ(Dict().Sentence().Sentence, CaptionText(1, 3));
  // Back to the character chosen in the character box.
  Press(dict_ids::CHARACTER_BUTTON);
  EXPECT_EQ(List().Kind, CStudyList::KIND_ROLE);
  EXPECT_EQ(Dict().Sentence().Sentence, CaptionText(1, List().CurrentCaption()));
}

TEST_F(DictScreenTest, EndOfTheFilmStopsAndRewinds) {
  Enter();
  Press(dict_ids::NEXT);
  Press(dict_ids::NEXT);
  m_board->m_calls.clear();
  m_dlg->OnPlayerEndOfStream(0);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 0.0);
  EXPECT_EQ(List().Position, 0);
  EXPECT_EQ(Calls("AllStop(0)"), 1);
}

// A sentence is scored once: after its score, also one given by Show Answer with
// blanks still open, the next Enter or Show Answer goes on to the next sentence.
TEST_F(DictScreenTest, ASentenceIsScoredOnce) {
  struct Case {
    const char* what;
    int level;
    std::function<void()> first, then;
  };
  const Case cases[] = {
      {"Show Answer with a blank open, then the shown word typed", 2, [this] { Press(dict_ids::SHOW_ANSWER); },
       [this] { Answer("there"); }},
      {"Show Answer with blanks open, twice", 2, [this] { Press(dict_ids::SHOW_ANSWER); },
       [this] { Press(dict_ids::SHOW_ANSWER); }},
      {"every blank typed, then Show Answer", 0, [this] { Answer(QString::fromStdString(BlankWords().at(0))); },
       [this] { Press(dict_ids::SHOW_ANSWER); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Enter(c.level, {"Hello there."});
    c.first();
    ASSERT_EQ(Scores().DictCount, 1);
    const int32_t average = Scores().DictAverage;
    c.then();
    EXPECT_EQ(List().Position, 1);
    EXPECT_EQ(Scores().DictCount, 1);
    EXPECT_EQ(Scores().DictAverage, average);
  }
}

TEST_F(DictScreenTest, PreviousOnTheFirstSentenceKeepsTheAnswers) {
  Enter(1);
  Answer("first");
  const QString shown = Blanked();
  ASSERT_TRUE(shown.contains("(first)"));
  Press(dict_ids::PREVIOUS);
  EXPECT_EQ(List().Position, 0);
  Press(dict_ids::PLAY);
  EXPECT_EQ(Blanked(), shown);
}

// The sentence's clip ends where the next caption begins; the last sentence's at its
// own end.
TEST_F(DictScreenTest, EachSentencesClipStopsAtItsEnd) {
  struct Case {
    int position;
    double pausedBy;  // seconds after the sentence's start
  };
  for (const Case& c : {Case{4, 10.3}, Case{5, 4.3}}) {
    SCOPED_TRACE(c.position);
    TearDown();
    SetUp();
    Enter();
    ASSERT_TRUE(List().SetPosition(c.position));
    Press(dict_ids::PLAY);
    const double start = 2.0 + 10.0 * c.position;
    ASSERT_DOUBLE_EQ(m_player.GetCurrentPosition(), start);
    for (double t = 0.3; t < c.pausedBy; t += 1.0) {
      m_player.MoveTo(start + t);
      m_dlg->OnPlaybackTick();
      ASSERT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING) << t;
    }
    m_player.MoveTo(start + c.pausedBy);
    m_dlg->OnPlaybackTick();
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
    EXPECT_EQ(List().Position, c.position);
  }
}

// After a log-in the average shown is the new learner's own.
TEST_F(DictScreenTest, TheAverageAfterALogInIsTheLearnersOwn) {
  Enter(0, {"Hello there."});
  LogInThroughTheDialog("Ara");
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_DICT));
  Edit()->setText(QString::fromStdString(BlankWords().at(0)));
  Dict().OnAnswerEntered();
  ASSERT_EQ(TextOf(dict_ids::AVERAGE), "100");
  LogInThroughTheDialog("Bo");
  EXPECT_EQ(TextOf(dict_ids::AVERAGE), "0");
  LogInThroughTheDialog("Ara");
  EXPECT_EQ(TextOf(dict_ids::AVERAGE), "100");
}

// Captions without letters are passed over in either direction, a word without letters
// is never a blank, and the sentence box shows the sentence practised.
TEST_F(DictScreenTest, OnlyLettersAreWrittenDown) {
  const std::string note = "\xA2\xDC";  // a music sign
  Enter(2, {"Hello there.", note + " " + note, note + " Sing 123 " + note});
  struct Case {
    int from, command, to;
  };
  for (const Case& c : {Case{0, 1036, 2}, Case{2, 1035, 0}, Case{1, 1032, 2}}) {
    SCOPED_TRACE(testing::Message() << c.command << " from " << c.from);
    ASSERT_TRUE(List().SetPosition(c.from));
    Dict().OnStudyLevelChanged();
    Press(c.command);
    EXPECT_EQ(List().Position, c.to);
  }
  ASSERT_EQ(List().Position, 2);
  EXPECT_EQ(BlankWords(), std::vector<std::string>{"Sing"});
  const QString sign = Cp949ToQString(note);
  EXPECT_EQ(Blanked(), sign + " (     ) 123 " + sign + " ");
  Answer("sing");
  EXPECT_EQ(TextOf(dict_ids::SCORE), "100");

  // The sentence box: the entry of a practice sentence, else the sentence itself.
  QComboBox* box = m_dlg->Combo(dict_ids::PRACTICE_BOX);
  ASSERT_FALSE(box->isEnabled());
  EXPECT_EQ(box->currentIndex(), 2);  // practice sentences 0, 1 and 2
  Press(dict_ids::NEXT);
  ASSERT_EQ(List().Position, 3);
  EXPECT_EQ(box->currentIndex(), -1);
  EXPECT_EQ(box->placeholderText(), QString::fromStdString(CaptionText(1, 3)));
  Press(dict_ids::PREVIOUS);
  EXPECT_EQ(box->currentIndex(), 2);
}

}  // namespace
}  // namespace tv::test
