// The film screens on the fake player and engine: caption renderings and toggles, the
// tick, the film's events, the flashing buttons, speak caption and voice commands.

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <functional>

#include "main_dlg_fixture.h"
#include "mainwnd/movie_screen.h"
#include "platform/winmsg.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "speech/speech_messages.h"

namespace tv::test {
namespace {

// Checks the film screens by driving the whole main window over a fake player and a fake speech
// board, then comparing what the controls show with what the fakes recorded. Tests normally begin
// with StartFilm, which leaves a logged-in learner on the film screen with the film running. From
// there time moves through the fake player's clock, and Tick() or DeliverEvents() passes the
// change on to the window. Button presses, player events and spoken phrases all end in the same
// observable state: current screen, play state, position, caption text and the board's call list.
// Default caption i runs from 2 + 10i to 6 + 10i seconds, so 13 s lies in caption 1.
class MovieScreenTest : public MainDlgFixture {
 protected:
  // Logged in, on the film screen, the film playing at t seconds.
  void StartFilm(double t = 0, DiscLayout layout = {}) {
    // The order matters: the film button is refused with a log-in message until a learner is
    // logged in, and the play button belongs to the screen opened by it. The closing Tick() brings
    // caption and clock up to t without waiting for a timer.
    ASSERT_TRUE(Start(layout));
    LogIn();
    Press(menu_ids::FILM);
    ASSERT_EQ(Screen(), SCREEN_MOVIE);
    Press(film_ids::PLAY);
    m_player.Advance(t);
    Tick();
  }
  void Tick() { m_dlg->OnPlaybackTick(); }
  // Compares whole call strings, arguments included, so "CNCStart(0)" and "CNCStart(1)" are
  // counted apart.
  int Count(const std::string& call) const {
    return int(std::count(m_board->m_calls.begin(), m_board->m_calls.end(), call));
  }
  QString En(int i) const { return QString::fromStdString(CaptionText(1, i)); }
  void Voice(unsigned long raw, const char* phrase) {
    // The message carries just a pointer to the phrase, so the text is kept in a member that
    // outlives this call. The next Voice() replaces it.
    m_text = phrase;
    m_dlg->OnWinMessage(CWinMessageEvent(WM_SPEECH_RESULT, raw, intptr_t(m_text.c_str())));
  }
  std::string m_text;
};

TEST_F(MovieScreenTest, CaptionRenderingsFollowTheToggles) {
  StartFilm(3);  // inside caption 0 (2 ... 6 s)
  struct Case {
    bool hideKorean, hideEnglish;
    QString text;
  };
  // A checked toggle means that language is hidden. The line break belongs to the rendering with
  // both languages; one language alone has no stray separator, and with both hidden the text is
  // empty.
  const Case cases[] = {
      {false, false, En(0) + "\r\n한"},
      {true, false, En(0)},
      {false, true, "한"},
      {true, true, ""},
  };
  for (const Case& c : cases) {
    // A press flips the toggle, so it is made only when the state differs from the wanted one.
    // Going from the second case to the third takes two presses: Korean back on, English off.
    if (m_dlg->Button(film_ids::KOREAN)->IsChecked() != c.hideKorean) Press(film_ids::KOREAN);
    if (m_dlg->Button(film_ids::ENGLISH)->IsChecked() != c.hideEnglish) Press(film_ids::ENGLISH);
    EXPECT_EQ(m_dlg->Text(film_ids::CAPTION)->GetText(), c.text) << c.hideKorean << c.hideEnglish;
  }
}

TEST_F(MovieScreenTest, KoreanToggleIsSharedWithTheControlBarNotWithRolePlay) {
  StartFilm(3);
  Press(film_ids::KOREAN);
  EXPECT_TRUE(m_dlg->Button(film_ids::KOREAN)->IsChecked());
  EXPECT_TRUE(m_dlg->Button(bar_ids::KOREAN)->IsChecked());
  // Role play keeps a Korean toggle of its own, which a press on the film screen must leave
  // unchecked.
  EXPECT_FALSE(m_dlg->Button(role_ids::KOREAN)->IsChecked());
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIEFS2));
  Press(bar_ids::KOREAN);  // back on from the control bar
  EXPECT_FALSE(m_dlg->Button(film_ids::KOREAN)->IsChecked());
  EXPECT_EQ(m_dlg->Text(bar_ids::CAPTION)->GetText(), En(0) + "  한");  // one line on the bar
}

TEST_F(MovieScreenTest, TickShowsCaptionsAndTimeOnEveryFilmScreen) {
  StartFilm(3);
  for (int screen : {SCREEN_MOVIEFS, SCREEN_MOVIEFS2, SCREEN_MOVIE}) {
    ASSERT_TRUE(m_dlg->SwitchScreen(screen));
    // The film runs on across the switches, so the rounds look at 13, 23 and 33 s, inside captions
    // 1, 2 and 3.
    m_player.Advance(10);
    Tick();
    const int cur = m_dlg->Controller().GetCurrent();
    const int text = screen == SCREEN_MOVIE ? 1019 : screen == SCREEN_MOVIEFS ? 1102 : 1136;
    EXPECT_EQ(m_dlg->Text(text)->GetText(), En(cur) + (screen == SCREEN_MOVIEFS2 ? "  한" : "\r\n한")) << screen;
    if (screen == SCREEN_MOVIEFS) continue;  // the caption line has no time
    const int s = int(m_player.GetCurrentPosition());
    // The position is read from the control bar's slider and the time text from the window's
    // slider, whichever of the two screens is current, so both must be kept up to date together.
    EXPECT_EQ(m_dlg->Slider(bar_ids::SEEK)->GetPos(), s) << screen;
    EXPECT_EQ(m_dlg->Slider(film_ids::SEEK)->GetText(), FormatTime(s)) << screen;
  }
}

TEST_F(MovieScreenTest, ADraggedSliderIsLeftAlone) {
  StartFilm(3);
  m_dlg->show();
  CSkinSlider* slider = m_dlg->Slider(film_ids::SEEK);
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, slider->height() / 2));
  // Position and text are taken after the press, because pressing may itself move the slider. The
  // tick at 33 s must then leave both as the learner holds them.
  const int32_t held = slider->GetPos();
  const QString text = slider->GetText();
  m_player.Advance(30);
  Tick();
  EXPECT_EQ(slider->GetPos(), held);
  EXPECT_EQ(slider->GetText(), text);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(5, slider->height() / 2));
}

TEST_F(MovieScreenTest, EndOfTheFilm) {
  struct Case {
    int parts;
    int screen;
    MsgAnswer answer;
    int part, endScreen;
  };
  // A title in one part reports part 0, while a two-part title starts at part 1. Only the two-part
  // title asks a question at the end; Cancel keeps part 1 and rewinds it.
  const Case cases[] = {
      {1, SCREEN_MOVIEFS, MsgAnswer::Ok, 0, SCREEN_MOVIE},  // no question: rewound, back in the window
      {2, SCREEN_MOVIE, MsgAnswer::Ok, 2, SCREEN_MOVIE},    // on to part 2 from its start
      {2, SCREEN_MOVIE, MsgAnswer::Cancel, 1, SCREEN_MOVIE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parts << " parts, answer " << AnswerName(c.answer));
    // The framework prepares the fixture once per test, so each case renews it by hand; otherwise
    // the part, the screen and the recorded boxes of the case before would carry over.
    TearDown();
    SetUp();
    DiscLayout layout;
    layout.parts = c.parts;
    layout.duration = 80;
    StartFilm(70, layout);
    if (c.screen != SCREEN_MOVIE) {
      ASSERT_TRUE(m_dlg->SwitchScreen(c.screen));
    }
    m_answers = {c.answer};
    // 70 + 20 = 90 s passes the film's 80 s, which raises the end event that DeliverEvents() then
    // hands to the window.
    m_player.Advance(20);
    m_player.DeliverEvents();
    EXPECT_EQ(Screen(), c.endScreen);
    EXPECT_EQ(m_dlg->TitlePart(), c.part);
    EXPECT_EQ(m_boxes.size(), c.parts == 2 ? 1u : 0u);
    EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);
    if (c.part == 2) {
      // The second part from its beginning, its opening before the first caption included.
      EXPECT_EQ(m_player.CallCount("SetFileName E:\\MPEGAV\\MUSIC02.dat"), 1);
      // The first caption starts at 2 s, so 0.0 tells a true start of the film from a jump to its
      // first caption.
      EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 0.0);
    } else {
      EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 0.0);
      // The captions of the window and of the whole screen are both cleared, so no old line is
      // left to show up after a later switch.
      EXPECT_EQ(m_dlg->Text(film_ids::CAPTION)->GetText(), "");
      EXPECT_EQ(m_dlg->Text(whole_screen_ids::CAPTION)->GetText(), "");
    }
  }
}

TEST_F(MovieScreenTest, PlayerEventsMoveBetweenTheFilmScreens) {
  StartFilm(3);
  struct Case {
    std::function<void(CFakeMediaPlayer&)> event;
    int from, to;
  };
  auto dbl = [](CFakeMediaPlayer& p) { p.SimulateDblClick(1, 0, 100, 100); };
  // On the whole screen the control bar comes up at the top edge (y = 0) and in the last 20 of the
  // 768 rows: 748 brings it up, 747 does not. Moving to the middle takes it away again, and a
  // double click on either full-screen form returns to the window.
  const Case cases[] = {
      {dbl, SCREEN_MOVIE, SCREEN_MOVIEFS},
      {dbl, SCREEN_MOVIEFS, SCREEN_MOVIE},
      {[](CFakeMediaPlayer& p) { p.SimulateMouseMove(0, 0, 500, 300); }, SCREEN_MOVIEFS, SCREEN_MOVIEFS},
      {[](CFakeMediaPlayer& p) { p.SimulateMouseMove(0, 0, 500, 0); }, SCREEN_MOVIEFS, SCREEN_MOVIEFS2},
      {[](CFakeMediaPlayer& p) { p.SimulateMouseMove(0, 0, 500, 500); }, SCREEN_MOVIEFS2, SCREEN_MOVIEFS},
      {[](CFakeMediaPlayer& p) { p.SimulateMouseMove(0, 0, 10, 748); }, SCREEN_MOVIEFS, SCREEN_MOVIEFS2},
      {[](CFakeMediaPlayer& p) { p.SimulateMouseMove(0, 0, 10, 747); }, SCREEN_MOVIEFS, SCREEN_MOVIEFS},
      {dbl, SCREEN_MOVIEFS2, SCREEN_MOVIE},
  };
  for (const Case& c : cases) {
    // Some cases start where the one before ended, and the others need a switch first. None of
    // these moves may pause the film, which the check after the loop confirms.
    if (Screen() != c.from) {
      ASSERT_TRUE(m_dlg->SwitchScreen(c.from));
    }
    c.event(m_player);
    m_player.DeliverEvents();
    EXPECT_EQ(Screen(), c.to) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
}

TEST_F(MovieScreenTest, FullScreenCoversTheScreenAndTheWindowComesBack) {
  StartFilm(3);
  // A place of its own for the window, so that coming back to (40, 30) cannot be mistaken for a
  // default position.
  m_dlg->move(40, 30);
  const QSize window = m_dlg->size();
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIEFS));
  EXPECT_EQ(m_dlg->geometry(), QRect(0, 0, 1024, 768));
  // The film leaves the bottom 768 - 708 = 60 rows of the screen free.
  EXPECT_EQ(m_dlg->FilmWidget()->geometry(), QRect(0, 0, 1024, 708));
  // The way back leads through the control bar: a switch between the two full-screen forms must
  // not replace the remembered window place with the full-screen one.
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIEFS2));
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIE));
  EXPECT_EQ(m_dlg->pos(), QPoint(40, 30));
  EXPECT_EQ(m_dlg->size(), window);
}

TEST_F(MovieScreenTest, NextCaptionAtTheLastStillFlashes) {
  StartFilm(55);  // inside the last caption (52 ... 56 s)
  ASSERT_EQ(m_dlg->Controller().GetCurrent(), 5);
  Press(film_ids::NEXT);
  EXPECT_EQ(m_dlg->Controller().GetCurrent(), 5);
  EXPECT_EQ(m_dlg->Button(film_ids::NEXT)->GetDisplayState(), 2);
  EXPECT_TRUE(m_dlg->IsTimerActive(TIMER_FLASH_NEXT));
  // The flash ends by its timer, which must also stop itself; the wait gives it time to run out.
  QTest::qWait(1700);
  EXPECT_EQ(m_dlg->Button(film_ids::NEXT)->GetDisplayState(), 0);
  EXPECT_FALSE(m_dlg->IsTimerActive(TIMER_FLASH_NEXT));
}

TEST_F(MovieScreenTest, SpeakCaption) {
  StartFilm(0.5);  // before the first caption
  // Drops the current caption, so that the speak button has nothing to say and no speech may be
  // started.
  m_dlg->Controller().Reset();
  Press(film_ids::SPEAK);
  EXPECT_EQ(Count("TtsPlay(" + CaptionText(1, 0) + ",1)"), 0);

  m_player.Advance(3);
  Tick();
  Press(film_ids::SPEAK);
  EXPECT_EQ(Count("TtsPlay(" + CaptionText(1, 0) + ",1)"), 1);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  // Speaking pauses the film and puts it back to the caption's start, from about 3.5 s to 2.0 s.
  // When the speech ends, the film plays on from there, so the learner hears the same line in the
  // film.
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 2.0);
  m_board->PostTtsDone(m_dlg.get());
  // Delivers the posted end of speech at once, without running an event loop.
  QCoreApplication::sendPostedEvents(m_dlg.get());
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 2.0);

  // Speech output that cannot start: the simultaneous-output warning.
  m_board->m_result = 0;
  Press(film_ids::SPEAK);
  ASSERT_FALSE(m_boxes.empty());
  EXPECT_TRUE(m_boxes.back().text.startsWith("현재 사운드 카드는 동시출력이 불가능한 상태 입니다."));
  EXPECT_EQ(m_board->m_calls.back(), "TtsUnprepare()");
}

TEST_F(MovieScreenTest, VoiceCommandsRunTheirButtons) {
  StartFilm(13);  // caption 1
  struct Case {
    const char* phrase;
    int32_t state;
    int caption;
  };
  // The lowest confidence accepted. The bound is inclusive: 4000 runs the command below, 3999 does
  // not.
  m_dlg->Users().iCncConf = 4000;
  // The rows build on each other: pause, play, on to caption 2, back to caption 1, stop.
  // Reordering them changes the expected captions and states.
  const Case cases[] = {
      {"hold on movie", PLAYSTATE_PAUSED, 1},
      {"play movie", PLAYSTATE_PLAYING, 1},
      {"next scene", PLAYSTATE_PLAYING, 2},
      {"previous scene", PLAYSTATE_PLAYING, 1},
      {"stop movie", PLAYSTATE_STOPPED, 1},
  };
  for (int screen : {SCREEN_MOVIE, SCREEN_MOVIEFS2, SCREEN_MOVIEFS}) {
    ASSERT_TRUE(m_dlg->SwitchScreen(screen));
    Press(screen == SCREEN_MOVIE ? 1005 : 0);
    // The round before ended with the film stopped, so the film is put back into caption 1 and set
    // playing for the same sequence.
    m_player.MoveTo(13);
    m_dlg->Controller().Play();
    Tick();
    for (const Case& c : cases) {
      const int rearms = Count("CNCStart(0)");
      Voice(4000, c.phrase);
      EXPECT_EQ(m_player.GetPlayState(), c.state) << screen << " " << c.phrase;
      if (c.state != PLAYSTATE_STOPPED) {
        EXPECT_EQ(m_dlg->Controller().GetCurrent(), c.caption) << c.phrase;
      }
      // One re-arming per accepted command; without it the board would not be told to listen for
      // the next phrase.
      EXPECT_EQ(Count("CNCStart(0)"), rearms + 1);
    }
    if (screen == SCREEN_MOVIEFS) break;
    ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIE));
  }
  // Below the threshold nothing happens, not even the re-arming.
  m_dlg->Controller().Play();
  // Counting all the board's calls shows that a phrase below the threshold causes none whatever.
  const size_t calls = m_board->m_calls.size();
  Voice(3999, "stop movie");
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  EXPECT_EQ(m_board->m_calls.size(), calls);
}

// Stop or Pause while a caption is spoken ends the speech; its end, should it still
// come, leaves the film where the learner put it.
TEST_F(MovieScreenTest, StopOrPauseWhileACaptionIsSpoken) {
  struct Case {
    int screen, speak, command;
    int32_t state;
  };
  // Stop and pause, from the window's buttons and from the control bar's, each paired with the
  // speak button of the same screen.
  const Case cases[] = {
      {SCREEN_MOVIE, 1020, 1007, PLAYSTATE_STOPPED},
      {SCREEN_MOVIE, 1020, 1006, PLAYSTATE_PAUSED},
      {SCREEN_MOVIEFS2, 1142, 1146, PLAYSTATE_STOPPED},
      {SCREEN_MOVIEFS2, 1142, 1151, PLAYSTATE_PAUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "screen " << c.screen << ", command " << c.command);
    TearDown();
    SetUp();
    StartFilm(13);
    ASSERT_TRUE(m_dlg->SwitchScreen(c.screen));
    Press(c.speak);
    ASSERT_EQ(Count("TtsPlay(" + CaptionText(1, 1) + ",1)"), 1);
    Press(c.command);
    EXPECT_EQ(m_board->m_calls.back(), "AllStop(2)");  // voice commands keep listening
    // The same message normally sets the film playing again, as in SpeakCaption. Arriving after
    // Stop or Pause, it must not.
    m_board->PostTtsDone(m_dlg.get());
    Deliver();
    EXPECT_EQ(m_player.GetPlayState(), c.state);
  }
}

// While "on" is down, voice commands listen on every film screen, however the learner
// came back to it; when the engine refuses, the toggle says "off".
TEST_F(MovieScreenTest, VoiceCommandsListenAgainOnTheFilmScreens) {
  struct Case {
    const char* what;
    std::function<void()> route;
    bool engineRefuses;
  };
  auto homeAndBack = [this] {
    Press(film_ids::HOME);
    Press(menu_ids::FILM);
  };
  const Case cases[] = {
      {"home and back", homeAndBack, false},
      {"through the score screen", [this] {
         Press(film_ids::HOME);
         ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_SCORE));
         Press(score_ids::HOME);
         Press(menu_ids::FILM);
       }, false},
      {"on to the second part at the film's end", [this] {
         m_answers = {MsgAnswer::Ok};
         // Runs far past the film's end, so the question about the second part comes up and is
         // answered with the Ok set above.
         m_player.Advance(300);
         m_player.DeliverEvents();
       }, false},
      {"full screen's control bar back after home", [this, homeAndBack] {
         homeAndBack();
         ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIEFS));
         ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIEFS2));
       }, false},
      {"home and back, the engine refusing", homeAndBack, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    DiscLayout two;
    two.parts = 2;
    StartFilm(3, two);
    Press(film_ids::VOICE_ON);
    ASSERT_TRUE(m_dlg->Button(film_ids::VOICE_ON)->IsChecked());
    // Set after "on" was accepted, so the refusal meets the restart and not the first press.
    if (c.engineRefuses) m_board->m_result = 0;
    // Forgets the start made by the press itself; what remains in the list comes from the route.
    m_board->m_calls.clear();
    c.route();
    ASSERT_TRUE(Screen() == SCREEN_MOVIE || Screen() == SCREEN_MOVIEFS2) << Screen();
    const auto& calls = m_board->m_calls;
    // Searching backwards finds the last call of each kind, and a smaller reverse iterator means a
    // later call. With CNCStop() then CNCStart(1), start is at reverse place 0 and stop at 1, so
    // start < stop holds. A route that never stops listening passes too.
    const auto stop = std::find(calls.rbegin(), calls.rend(), "CNCStop()");
    const auto start = std::find(calls.rbegin(), calls.rend(), "CNCStart(1)");
    ASSERT_NE(start, calls.rend()) << "listening never started again";
    EXPECT_TRUE(stop == calls.rend() || start < stop) << "stopped after the last start";
    EXPECT_EQ(m_dlg->Button(film_ids::VOICE_ON)->IsChecked(), !c.engineRefuses);
    EXPECT_EQ(m_dlg->Button(film_ids::VOICE_OFF)->IsChecked(), c.engineRefuses);
  }
}

// After previous or next scene, paused or playing, in the window or on the control
// bar, the caption, the clock and the slider show where the film is; at the film's end
// they show where it was rewound to.
TEST_F(MovieScreenTest, CaptionClockAndSliderFollowTheFilm) {
  struct Case {
    int screen, command;
    bool paused;
    int caption;
  };
  const Case cases[] = {
      {SCREEN_MOVIE, 1017, true, 2},     {SCREEN_MOVIE, 1016, true, 0},
      {SCREEN_MOVIE, 1017, false, 2},    {SCREEN_MOVIE, 1016, false, 0},
      {SCREEN_MOVIEFS2, 1145, true, 2},  {SCREEN_MOVIEFS2, 1144, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "screen " << c.screen << ", command " << c.command
                                    << (c.paused ? ", paused" : ", playing"));
    TearDown();
    SetUp();
    StartFilm(13);  // caption 1
    ASSERT_TRUE(m_dlg->SwitchScreen(c.screen));
    if (c.paused) m_dlg->Controller().Pause();
    // No Tick() follows the press: the command itself has to refresh caption, clock and slider,
    // which matters most while the film is paused.
    Press(c.command);
    // Start of the expected caption: caption 2 gives 2 + 10 * 2 = 22 s, shown as "00 : 22".
    const int s = int(2.0 + 10.0 * c.caption);
    const int text = c.screen == SCREEN_MOVIE ? 1019 : 1136;
    // Compares the beginning alone, since the Korean part follows after a line break in the window
    // but after two spaces on the bar.
    EXPECT_TRUE(m_dlg->Text(text)->GetText().startsWith(En(c.caption))) << m_dlg->Text(text)->GetText().toStdString();
    for (int slider : {1030, 1150}) {
      EXPECT_EQ(m_dlg->Slider(slider)->GetPos(), s) << slider;
      EXPECT_EQ(m_dlg->Slider(slider)->GetText(), FormatTime(s)) << slider;
    }
  }

  // The film's end: rewound, and the clock says so.
  TearDown();
  SetUp();
  DiscLayout layout;
  layout.duration = 80;
  StartFilm(70, layout);
  // The clock has to stand at "01 : 10" first, so that the zero checked after the end is a real
  // change.
  ASSERT_EQ(m_dlg->Slider(film_ids::SEEK)->GetText(), FormatTime(70));
  m_player.Advance(20);
  m_player.DeliverEvents();
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 0.0);
  EXPECT_EQ(m_dlg->Slider(film_ids::SEEK)->GetPos(), 0);
  EXPECT_EQ(m_dlg->Slider(film_ids::SEEK)->GetText(), FormatTime(0));
}

}  // namespace
}  // namespace tv::test
