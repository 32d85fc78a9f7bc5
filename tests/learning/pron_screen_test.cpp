// The pronunciation screen on the main window over the fake film player and engine:
// the turn of one sentence (model voice, ready sound, listening, verdict, replay),
// the retry and the verdicts at each study level, automatic mode with its swapped
// buttons, moving between sentences and on to the second part, the film's voice, the
// hint, and entering and leaving the screen.

#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>

#include "learning/pron_hint.h"
#include "learning/pron_screen.h"
#include "learning/study_list.h"
#include "learning/voice_graph.h"
#include "learning/word_score_graph.h"
#include "mainwnd/movie_screen.h"
#include "pron_fixture.h"
#include "qt_wait.h"
#include "skin/level_meter.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"

namespace tv::test {
namespace {

const QString CONTINUE_NEXT_PART = QStringLiteral("다음편에 이어 학습을 계속 합니다.");

class PronScreenTest : public PronDlgFixture {
 protected:
  // Started, logged in and on the pronunciation screen.
  void Enter(const DiscLayout& layout = {}) {
    ASSERT_TRUE(Start(layout));
    LogInWithLists();
    ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_PRON));
    m_board->m_calls.clear();
  }

  CStudyList& List() { return m_dlg->PronList(); }
  CVoiceGraph* Voice() { return dynamic_cast<CVoiceGraph*>(m_dlg->Static(pron_ids::VOICE_GRAPH)); }
  CWordScoreGraph* Words() { return dynamic_cast<CWordScoreGraph*>(m_dlg->Static(pron_ids::WORD_GRAPH)); }
  QString Verdict() { return m_dlg->Text(pron_ids::VERDICT)->GetText(); }
  int Indicator() { return m_dlg->Text(pron_ids::INDICATOR)->GetState(); }
  const ScoreRecord& Scores() { return m_dlg->Users().GetScoreRecord(); }

  int Calls(const std::string& call) const {
    return int(std::count(m_board->m_calls.begin(), m_board->m_calls.end(), call));
  }
  // Calls starting with prefix.
  int CallsOf(const std::string& prefix) const {
    return int(std::count_if(m_board->m_calls.begin(), m_board->m_calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  static std::string Tts(int part, int caption) { return "TtsPlay(" + CaptionText(part, caption) + ",1)"; }

  // The model voice of the current sentence ends: the screen plays the ready sound and
  // listens; the engine's first level says that it does.
  void ModelVoiceEnds() {
    m_board->PostTtsDone();
    Deliver();
    m_board->PostLevel(-3000);
    Deliver();
  }
  // raw < 0: the engine found nothing (no match).
  void Attempt(int raw) {
    if (raw < 0) m_board->PostNoMatch();
    else m_board->PostResult(unsigned(raw), "words");
    Deliver();
  }
  // The sentence at the list's position and the film's position agree.
  void ExpectAt(int part, int position) {
    EXPECT_EQ(List().Position, position);
    const int caption = List().CurrentCaption();
    EXPECT_EQ(m_dlg->Text(pron_ids::SENTENCE)->GetText(), QString::fromStdString(CaptionText(part, caption)));
    EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 2.0 + 10.0 * caption);
  }
};

TEST_F(PronScreenTest, OneSentence) {
  AddReadySound(0.3);
  Enter();
  m_board->m_pronScore = 80;
  std::strcpy(m_board->m_words.szWord[0], "Line");
  std::strcpy(m_board->m_words.szWord[1], "two");
  m_board->m_words.nScore[0] = 90;
  m_board->m_words.nScore[1] = 30;
  m_board->m_words.nCount = 2;
  Press(pron_ids::FILM_VOICE);  // the film plays the first sentence
  Press(pron_ids::NEXT);
  // The model voice: drawn and spoken, the film at the sentence and paused.
  ExpectAt(1, 1);
  EXPECT_EQ(Calls("SetTtsMagnitude(" + CaptionText(1, 1) + ")"), 1);
  EXPECT_EQ(Calls(Tts(1, 1)), 1);
  EXPECT_EQ(Voice()->ModelCurve()->nCount, 3u);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);

  // The ready sound is heard to its end before the engine listens.
  m_board->m_calls.clear();
  QElapsedTimer clock;
  clock.start();
  m_board->PostTtsDone();
  Deliver();
  // Back from the message with the sound still playing: the window is not held by it.
  EXPECT_TRUE(m_dlg->PronScreen().IsReadySoundPlaying());
  EXPECT_EQ(CallsOf("ActivateStartSentence"), 0);
  while (clock.elapsed() < 1500 && CallsOf("ActivateStartSentence") == 0) QTest::qWait(10);
  EXPECT_GE(clock.elapsed(), 250);
  EXPECT_EQ(m_board->m_calls,
            (std::vector<std::string>{"AllStop(0)", "AsrUpdatePcmFileSize()", "ActivateStartSentence(1,500,0)"}));
  EXPECT_EQ(Indicator(), 0);  // until the engine's first level
  EXPECT_EQ(m_dlg->PronScreen().RetriesLeft(), 1);
  m_board->PostLevel(-3000);
  Deliver();
  EXPECT_EQ(Indicator(), 2);
  EXPECT_EQ(m_dlg->Meter(pron_ids::METER)->GetState(), 2);
  // Every sixth level after the first reaches the meter.
  for (int i = 0; i < 5; ++i) m_board->PostLevel(900);
  Deliver();
  EXPECT_EQ(m_dlg->Meter(pron_ids::METER)->GetLevel(), 0);
  m_board->PostLevel(900);
  Deliver();
  EXPECT_EQ(m_dlg->Meter(pron_ids::METER)->GetLevel(), 8100);

  Attempt(5000);
  EXPECT_EQ(Verdict(), "Good");
  EXPECT_EQ(Indicator(), 0);
  EXPECT_EQ(Calls("GetPronScore(5000)"), 1);
  EXPECT_EQ(Scores().PronCount, 1);
  EXPECT_EQ(Scores().PronAverage, 80);
  EXPECT_EQ(Scores().PronDone[1], 1);
  // Both curves, the word bars, and the learner's recording played back.
  EXPECT_EQ(Voice()->LearnerCurve()->nCount, 3u);
  ASSERT_EQ(Words()->WordCount(), 2);
  EXPECT_EQ(Words()->Word(1), "two");
  EXPECT_EQ(Words()->Score(1), 30);
  EXPECT_EQ(m_board->m_calls.back(), "AsrResPlay()");
  EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);

  // The end of the replay: without automatic mode the screen waits.
  m_board->m_calls.clear();
  m_board->PostReplayDone();
  Deliver();
  EXPECT_TRUE(m_board->m_calls.empty());
  EXPECT_EQ(List().Position, 1);
  // Listening again clears the verdict and the bars.
  ModelVoiceEnds();
  EXPECT_EQ(Verdict(), "");
  EXPECT_EQ(Words()->WordCount(), 0);
}

TEST_F(PronScreenTest, VerdictsAndScoresAtEachLevel) {
  Enter();
  struct Case {
    const char* name;
    int level;
    std::vector<int> attempts;  // raw scores, -1 for a no-match
    int pron;
    const char* verdict;
    int recorded;  // -1: nothing recorded
    bool review;   // the sentence is due for review today after it
  };
  const Case cases[] = {
      {"level 1, 3999 twice: the retry, then Poor", 1, {3999, 3999}, 70, "Poor", -1, true},
      {"level 1, 4000 scoring 44", 1, {4000}, 44, "?", 44, true},
      {"level 1, 4000 scoring 45", 1, {4000}, 45, "Good", 45, false},
      {"level 0, 2999 then 3000", 0, {2999, 3000}, 34, "?", 34, true},
      {"level 0, 3000 scoring 35", 0, {3000}, 35, "Good", 35, false},
      {"level 2, 4999 then 5000", 2, {4999, 5000}, 55, "Good", 55, false},
      {"level 2, 5000 scoring 54", 2, {5000}, 54, "?", 54, true},
      {"another level: every attempt passes", 3, {1}, 0, "Good", 0, false},
      {"two no-matches fail", 1, {-1, -1}, 50, "Failed", -1, true},
      {"a no-match after a low score fails", 0, {100, -1}, 50, "Failed", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_dlg->Users().PrepareScores(&m_dlg->Captions()));
    m_dlg->Users().iStudyLevel = c.level;
    m_board->m_pronScore = c.pron;
    Press(pron_ids::PLAY);
    ModelVoiceEnds();
    for (size_t i = 0; i + 1 < c.attempts.size(); ++i) {
      // A low attempt with the retry left: the engine keeps listening for the next one.
      const int before = Calls("AsrUpdatePcmFileSize()");
      Attempt(c.attempts[i]);
      EXPECT_EQ(Indicator(), 1);
      EXPECT_TRUE(m_dlg->IsTimerActive(TIMER_INDICATOR));
      EXPECT_EQ(m_dlg->PronScreen().RetriesLeft(), 0);
      EXPECT_EQ(Calls("AsrUpdatePcmFileSize()"), before + 1);
      EXPECT_EQ(Verdict(), "");
    }
    m_board->m_calls.clear();
    Attempt(c.attempts.back());
    EXPECT_EQ(Verdict(), c.verdict);
    EXPECT_EQ(Indicator(), 0);
    EXPECT_GT(Calls("AllStop(0)"), 0);
    const bool replayed = c.attempts.back() != -1;
    EXPECT_EQ(Calls("AsrResPlay()"), replayed ? 1 : 0);
    EXPECT_EQ(Calls("SetAsrMagnitude()"), replayed ? 1 : 0);
    EXPECT_EQ(Scores().PronCount, c.recorded < 0 ? 0 : 1);
    EXPECT_EQ(Scores().PronAverage, std::max(c.recorded, 0));
    EXPECT_EQ(Scores().PronDone[0], c.recorded < 0 ? 0 : 1);
    const std::vector<ReviewDue> due = m_dlg->Users().GetReviewList(SCREEN_PRON, 10);
    EXPECT_EQ(due.size(), c.review ? 1u : 0u);
    if (!due.empty()) {
      EXPECT_EQ(due[0].caption, 0);
    }
    m_board->PostReplayDone();
    Deliver();
  }
}

TEST_F(PronScreenTest, RetryPictureGivesWayToSpeakAfterItsTimer) {
  Enter();
  m_dlg->Users().iStudyLevel = 0;
  Press(pron_ids::PLAY);
  ModelVoiceEnds();
  Attempt(2999);
  EXPECT_EQ(Indicator(), 1);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(tv_test::WaitFor([&] { return Indicator() == 2; }, 3000));
  EXPECT_GE(clock.elapsed(), 1400);
  Attempt(2999);
  EXPECT_EQ(Verdict(), "Poor");
  EXPECT_EQ(Scores().PronCount, 0);
}

TEST_F(PronScreenTest, AutomaticModeGoesOnByItself) {
  Enter();
  m_dlg->show();
  CSkinButton* on = m_dlg->Button(pron_ids::AUTO_ON);
  CSkinButton* off = m_dlg->Button(pron_ids::AUTO_OFF);
  EXPECT_TRUE(off->IsChecked());
  EXPECT_FALSE(on->IsChecked());
  // Each of the pair is bound with the other's id: a click on "on" posts 1069.
  EXPECT_EQ(on->GetId(), 1069);
  QTest::mouseClick(on, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  Deliver();
  EXPECT_TRUE(on->IsChecked());
  EXPECT_FALSE(off->IsChecked());
  Press(pron_ids::AUTO_OFF);  // already on
  EXPECT_TRUE(on->IsChecked());

  // A passed attempt is replayed; the end of the replay brings the next sentence.
  m_board->m_pronScore = 80;
  Press(pron_ids::PLAY);
  ModelVoiceEnds();
  Attempt(5000);
  EXPECT_EQ(Verdict(), "Good");
  EXPECT_EQ(m_board->m_calls.back(), "AsrResPlay()");
  // The learner's own voice is not offered again while the screen runs by itself.
  m_board->m_calls.clear();
  Press(pron_ids::REPLAY);
  EXPECT_EQ(Calls("AsrResPlay()"), 0);
  m_board->PostReplayDone();
  Deliver();
  EXPECT_EQ(Calls(Tts(1, 1)), 1);
  ExpectAt(1, 1);

  // Two no-matches: "Failed", nothing to replay, and once it has been seen the next
  // sentence, without it.
  ModelVoiceEnds();
  m_board->m_calls.clear();
  Attempt(-1);
  Attempt(-1);
  EXPECT_EQ(Verdict(), "Failed");
  EXPECT_EQ(Calls("AsrResPlay()"), 0);
  QTRY_COMPARE_WITH_TIMEOUT(Calls(Tts(1, 2)), 1, 4000);
  ExpectAt(1, 2);
  EXPECT_EQ(Verdict(), "");
  EXPECT_EQ(Scores().PronCount, 1);

  // Off again through the "off" button, which posts 1097; the replay is offered again.
  QTest::mouseClick(off, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  Deliver();
  EXPECT_FALSE(on->IsChecked());
  EXPECT_TRUE(off->IsChecked());
  m_board->m_calls.clear();
  Press(pron_ids::REPLAY);
  EXPECT_EQ(Calls("AsrResPlay()"), 1);
}

TEST_F(PronScreenTest, ReplayOfTheLearnersVoice) {
  Enter();
  Press(pron_ids::PLAY);
  m_board->PostTtsDone();
  Deliver();
  // Listening has been asked for but has not begun: no replay yet.
  m_board->m_calls.clear();
  Press(pron_ids::REPLAY);
  EXPECT_EQ(Calls("AsrResPlay()"), 0);
  m_board->PostLevel(-3000);
  Deliver();
  Press(pron_ids::REPLAY);
  EXPECT_EQ(m_board->m_calls, (std::vector<std::string>{"AllStop(0)", "AsrResPlay()"}));
  // While it plays, another press and the film's voice do nothing; a pause stops it.
  m_board->m_calls.clear();
  Press(pron_ids::REPLAY);
  Press(pron_ids::FILM_VOICE);
  EXPECT_TRUE(m_board->m_calls.empty());
  EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  Press(pron_ids::PAUSE);
  EXPECT_EQ(Calls("AsrResPlayStop()"), 1);
  // Without a recording the engine plays nothing, and the screen does not wait for it.
  m_board->m_result = 0;
  Press(pron_ids::REPLAY);
  m_board->m_result = 1;
  Press(pron_ids::FILM_VOICE);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
}

TEST_F(PronScreenTest, MovingBetweenSentences) {
  Enter();  // six captions, one part
  struct Case {
    int from, command, to;
    bool spoken;
  };
  const Case cases[] = {
      {0, 1028, 0, false},  // no sentence before the first
      {3, 1028, 2, true},   {2, 1029, 3, true},
      {5, 1029, 0, true},   // after the last comes the first again
      {-1, 1024, 0, true},  // play without a position: the first
      {4, 1024, 4, true},   // play: the current one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " from " << c.from);
    if (c.from < 0) List().Position = -1;
    else ASSERT_TRUE(List().SetPosition(c.from));
    m_dlg->Text(pron_ids::HINT)->SetText("hint");
    m_board->m_calls.clear();
    Press(c.command);
    EXPECT_EQ(List().Position, c.to);
    if (!c.spoken) {
      EXPECT_TRUE(m_board->m_calls.empty());
      continue;
    }
    EXPECT_EQ(Calls(Tts(1, c.to)), 1);
    ExpectAt(1, c.to);
    EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "");
  }
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PronScreenTest, NextAtTheEndOfTheFirstPart) {
  DiscLayout two;
  two.parts = 2;
  Enter(two);
  ASSERT_TRUE(List().SetPosition(5));
  m_answers = {MsgAnswer::Cancel};
  Press(pron_ids::NEXT);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, CONTINUE_NEXT_PART);
  EXPECT_EQ(m_boxes[0].buttons, MsgButtons::OkCancel);
  EXPECT_EQ(m_dlg->TitlePart(), 1);
  ExpectAt(1, 0);

  // Continuing: the second part, from its first sentence, on this screen.
  ASSERT_TRUE(List().SetPosition(5));
  m_dlg->Users().iPronIndex = 5;
  m_boxes.clear();
  m_answers = {MsgAnswer::Ok};
  Press(pron_ids::NEXT);
  EXPECT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_dlg->TitlePart(), 2);
  EXPECT_EQ(Screen(), SCREEN_PRON);
  ExpectAt(2, 0);

  // The end of the second part's list wraps without asking.
  ASSERT_TRUE(List().SetPosition(5));
  m_boxes.clear();
  Press(pron_ids::NEXT);
  EXPECT_TRUE(m_boxes.empty());
  ExpectAt(2, 0);
}

TEST_F(PronScreenTest, FilmVoicePlaysTheSentenceAndListensAtTheNextCaption) {
  Enter();
  Press(pron_ids::NEXT);  // sentence 1: 12 ... 16 s
  ModelVoiceEnds();
  Attempt(6000);
  ASSERT_GT(Voice()->LearnerCurve()->nCount, 0u);
  Press(pron_ids::PAUSE);
  m_board->m_calls.clear();
  Press(pron_ids::FILM_VOICE);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 12.0);
  EXPECT_EQ(Voice()->LearnerCurve()->nCount, 0u);
  EXPECT_EQ(Indicator(), 0);
  // While it plays the button does nothing more.
  const size_t calls = m_board->m_calls.size();
  Press(pron_ids::FILM_VOICE);
  EXPECT_EQ(m_board->m_calls.size(), calls);
  // The tick that finds the sentence itself passes; the film goes on past its end.
  for (double t : {0.3, 4.0, 3.0}) {
    m_player.Advance(t);
    m_dlg->OnPlaybackTick();
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING) << m_player.GetCurrentPosition();
  }
  EXPECT_EQ(CallsOf("ActivateStartSentence"), 0);
  // The next caption begins: the film stops and the screen listens for the sentence.
  m_player.Advance(3.0);  // 22.3 s, in caption 2
  m_dlg->OnPlaybackTick();
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  EXPECT_EQ(Calls("ActivateStartSentence(1,500,0)"), 1);
}

TEST_F(PronScreenTest, HintShowsAndHidesTheTranslation) {
  Enter();
  Press(pron_ids::NEXT);
  Press(pron_ids::HINT_BUTTON);
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "한");
  Press(pron_ids::HINT_BUTTON);
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "");
  Press(pron_ids::HINT_BUTTON);
  Press(pron_ids::NEXT);
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "");
}

// The engine's weak sounds go into the hint line after a result and leave it when the
// learner speaks again; a translation the learner asked for stays when there are none.
TEST_F(PronScreenTest, WeakSoundsInTheHintLine) {
  Enter();
  Press(pron_ids::NEXT);
  WeakSound light;
  light.word = "light";
  light.letters = "l";
  light.phone = "L";
  light.said = "R";
  WeakSound book;
  book.word = "book";
  book.letters = "k";
  book.phone = "K";
  book.said = "K";
  book.added = "UH";
  m_board->m_weakSounds = {light, book, light};
  m_board->m_pronScore = 80;
  ModelVoiceEnds();
  Attempt(5000);
  EXPECT_EQ(Verdict(), "Good");
  EXPECT_EQ(Calls("GetWeakSounds(2)"), 1);
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), WeakSoundLine(light) + "\r\n" + WeakSoundLine(book));
  m_board->m_weakSounds.clear();
  m_board->PostReplayDone();
  Deliver();
  ModelVoiceEnds();
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "");
  Press(pron_ids::HINT_BUTTON);
  ModelVoiceEnds();
  Attempt(5000);
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "한");
  // A failed attempt tells no sounds.
  m_board->m_weakSounds = {light};
  m_board->PostReplayDone();
  Deliver();
  ModelVoiceEnds();
  Attempt(-1);
  Attempt(-1);
  EXPECT_EQ(Verdict(), "Failed");
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "한");
}

// Each known confusion has its tip; another sound is told by its letters alone.
TEST(PronHint, LineForEachConfusion) {
  struct Case {
    const char* word;
    const char* letters;
    const char* phone;
    const char* said;
    const char* added;
    const char* line;
  } cases[] = {
      {"light", "l", "L", "R", "", "light: l — l은 혀끝을 윗잇몸에 붙이고 소리 내요"},
      {"right", "r", "R", "L", "", "right: r — r은 혀끝을 어디에도 대지 않고 말아요"},
      {"coffee", "ff", "F", "P", "", "coffee: ff — f는 윗니를 아랫입술에 대고 바람을 내요"},
      {"very", "v", "V", "B", "", "very: v — v는 윗니를 아랫입술에 대고 목을 울려요"},
      {"think", "th", "TH", "S", "", "think: th — th는 혀끝을 이 사이에 물고 바람을 내요"},
      {"they", "th", "DH", "D", "", "they: th — th는 혀끝을 이 사이에 물고 목을 울려요"},
      {"zoo", "z", "Z", "JH", "", "zoo: z — z는 혀를 떼고 벌처럼 '즈-' 하고 울려요"},
      {"hand", "d", "D", "", "", "hand: d — 끝소리를 빠뜨리지 말고 끝까지 내요"},
      {"book", "k", "K", "K", "UH", "book: k — 끝소리 뒤에 '으'를 붙이지 말아요"},
      {"ship", "i", "IH", "IY", "", "ship: i"},
      {"light", "l", "L", "L", "", "light: l"},
  };
  for (const Case& c : cases) {
    WeakSound s;
    s.word = c.word;
    s.letters = c.letters;
    s.phone = c.phone;
    s.said = c.said;
    s.added = c.added;
    EXPECT_EQ(WeakSoundLine(s), QString::fromUtf8(c.line)) << c.word;
  }
  EXPECT_EQ(WeakSoundsText({}), "");
}

TEST_F(PronScreenTest, LeavingAndEnteringKeepThePosition) {
  Enter();
  Press(pron_ids::NEXT);
  Press(pron_ids::NEXT);
  m_dlg->Text(pron_ids::HINT)->SetText("hint");
  m_board->m_calls.clear();
  Press(pron_ids::HOME);
  EXPECT_EQ(Screen(), SCREEN_MAIN);
  EXPECT_EQ(m_dlg->Users().iPronIndex, 2);
  EXPECT_GT(Calls("AllStop(0)"), 0);
  m_player.MoveTo(100);
  m_board->m_calls.clear();
  Press(menu_ids::PRONUNCIATION);
  EXPECT_EQ(Screen(), SCREEN_PRON);
  ExpectAt(1, 2);
  // The model curve is there, but nothing is spoken until the learner asks.
  EXPECT_EQ(Calls("SetTtsMagnitude(" + CaptionText(1, 2) + ")"), 1);
  EXPECT_EQ(CallsOf("TtsPlay"), 0);
  EXPECT_EQ(m_dlg->Text(pron_ids::HINT)->GetText(), "");
  EXPECT_EQ(m_dlg->Meter(pron_ids::METER)->GetState(), 0);
  EXPECT_EQ(m_dlg->Slider(pron_ids::SEEK)->GetPos(), 22);
}

TEST_F(PronScreenTest, PauseDuringTheReadySoundEndsTheTurn) {
  AddReadySound(0.4);
  Enter();
  Press(pron_ids::PLAY);
  m_board->m_calls.clear();
  m_board->PostTtsDone();
  // The learner presses pause while the ready sound plays.
  PostWinMessage(m_dlg.get(), WM_COMMAND, 1025, 0);
  Deliver();
  QTest::qWait(700);  // past the sound's end
  EXPECT_EQ(CallsOf("ActivateStartSentence"), 0);
  EXPECT_EQ(Indicator(), 0);
  // A late no-match belongs to work the screen has stopped itself.
  Attempt(-1);
  EXPECT_EQ(Verdict(), "");
}

TEST_F(PronScreenTest, SpeechOutputFailures) {
  Enter();
  Press(pron_ids::FILM_VOICE);  // the film plays the first sentence
  m_board->m_result = 0;
  Press(pron_ids::NEXT);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, QStringLiteral("현재 사운드 카드는 동시출력이 불가능한 상태 입니다.\r\n\r\n"
                                            "운영체제, 사운드 카드 및 드라이버를 업그레이드 하시기 바랍니다."));
  // The model curve could not be made: nothing spoken, speech output kept.
  EXPECT_EQ(CallsOf("TtsPlay"), 0);
  EXPECT_EQ(Calls("TtsUnprepare()"), 0);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
}

TEST_F(PronScreenTest, EndOfTheFilmStopsAndRewinds) {
  Enter();
  ASSERT_TRUE(List().SetPosition(3));
  Press(pron_ids::FILM_VOICE);
  m_board->m_calls.clear();
  m_dlg->OnPlayerEndOfStream(0);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 0.0);
  EXPECT_EQ(List().Position, 0);
  EXPECT_EQ(Calls("AllStop(0)"), 1);
}

// A sentence moved to, by the buttons or by a new choice, shows none of another
// sentence's feedback: no verdict, no word bars, no learner curve, its own model curve.
TEST_F(PronScreenTest, ANewSentenceShowsNoFeedbackOfAnother) {
  struct Case {
    const char* what;
    std::function<void()> move;
  };
  const Case cases[] = {
      {"next sentence", [this] { Press(pron_ids::NEXT); }},
      {"previous sentence", [this] { Press(pron_ids::PREVIOUS); }},
      {"another character", [this] { m_dlg->Combo(pron_ids::CHARACTER_BOX)->setCurrentIndex(1); }},
      {"the practice sentences", [this] { Press(pron_ids::PRACTICE_BUTTON); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    DiscLayout layout;
    layout.practice = 4;
    Enter(layout);
    m_board->m_pronScore = 80;
    std::strcpy(m_board->m_words.szWord[0], "Line");
    m_board->m_words.nScore[0] = 90;
    m_board->m_words.nCount = 1;
    Press(pron_ids::NEXT);  // sentence 1
    ModelVoiceEnds();
    Attempt(5000);
    ASSERT_EQ(Verdict(), "Good");
    ASSERT_EQ(Words()->WordCount(), 1);
    ASSERT_GT(Voice()->LearnerCurve()->nCount, 0u);
    m_board->m_calls.clear();
    c.move();
    ASSERT_NE(List().Position, 1) << "moved";
    EXPECT_EQ(Verdict(), "");
    EXPECT_EQ(Words()->WordCount(), 0);
    EXPECT_EQ(Voice()->LearnerCurve()->nCount, 0u);
    EXPECT_EQ(Calls("SetTtsMagnitude(" + CaptionText(1, List().CurrentCaption()) + ")"), 1);
  }
}

// Choosing the entry already chosen changes nothing; another entry builds its list.
TEST_F(PronScreenTest, OnlyAnotherChoiceRebuildsTheList) {
  struct Case {
    int screen, box;
  };
  for (const Case& c : {Case{SCREEN_PRON, 1090}, Case{SCREEN_DICT, 1091}}) {
    SCOPED_TRACE(c.box);
    TearDown();
    SetUp();
    Enter();
    ASSERT_TRUE(m_dlg->SwitchScreen(c.screen));
    CStudyList& list = c.screen == SCREEN_PRON ? m_dlg->PronList() : m_dlg->DictList();
    ASSERT_TRUE(list.SetPosition(3));
    QComboBox* box = m_dlg->Combo(c.box);
    emit box->activated(box->currentIndex());
    EXPECT_EQ(list.Position, 3);
    EXPECT_EQ(list.Kind, CStudyList::KIND_ALL);
    box->setCurrentIndex(1);
    EXPECT_EQ(list.Kind, CStudyList::KIND_ROLE);
  }
}

// A sentence without words the engine can listen for: the learner is told; automatic
// mode goes on to the next sentence after a moment, otherwise the screen waits.
// Without a microphone (words, and still no listening) the screen says so and waits.
TEST_F(PronScreenTest, ASentenceTheEngineCannotListenFor) {
  struct Case {
    const char* what;
    bool automatic, wordless;
    const char* text;
  };
  const Case cases[] = {
      {"by hand", false, true, "인식할 수 없는 문장"},
      {"automatic", true, true, "인식할 수 없는 문장"},
      {"no microphone, automatic", true, false, "마이크를 찾을 수 없습니다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.wordless) m_editCaptions = [](int, CaptionFileContent& f) { f.Captions[0].Texts[0] = "..."; };
    Enter();
    if (c.automatic) Press(pron_ids::AUTO_OFF);  // what the "on" button posts
    ASSERT_EQ(m_dlg->PronScreen().IsAutomatic(), c.automatic);
    m_board->m_listenResult = 0;
    Press(pron_ids::PLAY);
    m_board->PostTtsDone();
    Deliver();
    ASSERT_EQ(Calls("ActivateStartSentence(0,500,0)"), 1);
    EXPECT_EQ(m_dlg->Text(pron_ids::INDICATOR)->GetText(), QString::fromUtf8(c.text));
    EXPECT_EQ(Indicator(), 0);
    EXPECT_FALSE(m_dlg->PronScreen().IsLevelPending());
    if (c.automatic && c.wordless) {
      QTRY_COMPARE_WITH_TIMEOUT(List().Position, 1, 4000);
      EXPECT_EQ(Calls(Tts(1, 1)), 1);
    } else {
      QTest::qWait(1800);
      EXPECT_EQ(List().Position, 0);
    }
    EXPECT_EQ(Scores().PronCount, 0);
  }
}

// The indicator line tells each attempt's outcome: the score recorded, a retry, or that
// no sound reaches the program at all.
TEST_F(PronScreenTest, TheIndicatorLineTellsTheAttempt) {
  struct Case {
    const char* what;
    int level;  // of every level message
    std::vector<int> attempts;
    int pronScore;
    int quality;  // what the engine heard of the input
    const char* text;
  };
  const int good = INPUT_QUALITY_GOOD;
  const Case cases[] = {
      {"passed", -2000, {5000}, 80, good, "점수 80"},
      {"passed after the retry", -2000, {100, 5000}, 64, good, "점수 64"},
      {"a retry", -2000, {100}, 80, good, "다시 말해 보세요"},
      {"nothing heard, the retry", -7200, {-1}, 80, good, "소리가 들리지 않습니다"},
      {"nothing heard, failed", -7200, {-1, -1}, 80, INPUT_QUALITY_QUIET, "소리가 들리지 않습니다"},
      {"not recorded (Poor)", -2000, {100, 100}, 80, good, ""},
      // The microphone or the room, not the English: said after the attempt's outcome.
      {"passed in a noisy room", -2000, {5000}, 80, INPUT_QUALITY_NOISY, "점수 80 · 주변이 시끄러워요"},
      {"a clipped retry", -2000, {100}, 80, INPUT_QUALITY_CLIPPED, "다시 말해 보세요 · 마이크 소리가 너무 커요"},
      {"Poor and too quiet", -2000, {100, 100}, 80, INPUT_QUALITY_QUIET, "조금 더 크게 말해 보세요"},
      {"quality unknown", -2000, {5000}, 80, INPUT_QUALITY_UNKNOWN, "점수 80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Enter();
    m_board->m_pronScore = c.pronScore;
    m_board->m_inputQuality = c.quality;
    Press(pron_ids::PLAY);
    m_board->PostTtsDone();
    Deliver();
    for (int a : c.attempts) {
      m_board->PostLevel(c.level);
      m_board->PostLevel(c.level);
      Deliver();
      Attempt(a);
    }
    EXPECT_EQ(m_dlg->Text(pron_ids::INDICATOR)->GetText(), QString::fromUtf8(c.text));
  }
}

// The last sentence's film voice stops at its own end, where no next caption begins.
TEST_F(PronScreenTest, TheLastSentencesFilmVoiceStopsAtItsEnd) {
  Enter();
  ASSERT_TRUE(List().SetPosition(5));  // caption 5: 52 ... 56 s, the last
  Press(pron_ids::FILM_VOICE);
  ASSERT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  for (double t : {0.3, 3.0}) {
    m_player.Advance(t);
    m_dlg->OnPlaybackTick();
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  }
  m_player.Advance(1.0);  // 56.3 s
  m_dlg->OnPlaybackTick();
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  EXPECT_EQ(Calls("ActivateStartSentence(5,500,0)"), 1);
  EXPECT_LT(m_player.GetCurrentPosition(), 57.0);
}

// The sound input failing while the engine listens is not the learner's pronunciation:
// no score, no verdict, no retry, and the line says to look at the sound device.
TEST_F(PronScreenTest, TheSoundInputFailingIsNotAnAttempt) {
  for (bool afterARetry : {false, true}) {
    SCOPED_TRACE(afterARetry ? "after a retry" : "first attempt");
    TearDown();
    SetUp();
    Enter();
    Press(pron_ids::PLAY);
    m_board->PostTtsDone();
    Deliver();
    m_board->PostLevel(-2000);
    Deliver();
    if (afterARetry) Attempt(100);
    const int listens = CallsOf("ActivateStartSentence");
    m_board->PostNoMatch(nullptr, SPEECH_NOMATCH_DEVICE_FAILED);
    Deliver();
    EXPECT_EQ(Scores().PronCount, 0);
    EXPECT_EQ(Verdict(), QString());
    EXPECT_EQ(m_dlg->Text(pron_ids::INDICATOR)->GetText(), QString::fromUtf8(listen_line::INPUT_FAILED));
    EXPECT_EQ(CallsOf("ActivateStartSentence"), listens);
  }
}

}  // namespace
}  // namespace tv::test
