// The playback controller over the fake player, with the captions 0: 1-3 s, 1: 4-6 s,
// 2: 9-12 s.
#include "playback/fake_media_player.h"
#include "playback/playback_controller.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double FILM_LENGTH = 20.0;

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadCaptions(m_captions, {{1.0, 3.0}, {4.0, 6.0}, {9.0, 12.0}}));
    m_player.LoadFilm(FILM_LENGTH);
    ASSERT_TRUE(m_controller.Attach(&m_owner, &m_player, &m_captions));
  }

  // Makes caption c (-1 for none) current and shown, the film at t0 (inside it).
  void StartAt(int32_t c) {
    // The tables reuse one controller, so the caption left by the previous row is dropped first.
    // With c = -1 that is all that happens: the film stays where it was, and the caller has to
    // move it.
    m_controller.Reset();
    if (c >= 0) {
      ASSERT_TRUE(m_controller.GoToCaption(c));
      // A move marks the caption as not yet shown, and this Sync uses that mark up. Without it the
      // first Sync of a test would report SYNC_ENTERED where the tables expect SYNC_UNCHANGED.
      ASSERT_EQ(m_controller.Sync(), SYNC_ENTERED);
      ASSERT_EQ(m_controller.GetCurrent(), c);
    }
    // Reset logs a "Kill 1000" and the move to the caption reaches the player, so both logs are
    // emptied to hold just what the tested call does.
    m_owner.m_log.clear();
    m_player.ClearCalls();
  }

  // The controller is given pointers to the three objects above it. Declared last, it is destroyed
  // first, while they still exist.
  tv::CCaptionData m_captions;
  CFakeMediaPlayer m_player;
  CLoggingTimerOwner m_owner;
  CPlaybackController m_controller;
};

struct SyncStep {
  double t;
  int result;
  int32_t current;
};
// The steps of a case run on the same controller without a reset, so each one starts from the
// state the step before it left.
struct SyncCase {
  const char* name;
  int32_t start;
  std::vector<SyncStep> steps;
};

// In a gap the current index keeps naming the caption shown last: from caption 0, 3.5 s gives
// SYNC_BETWEEN with current still 0. The gap does end the display, though, so going back to 2.5 s
// reports SYNC_ENTERED for caption 0 again, and only the next step at 2.6 s is SYNC_UNCHANGED.
const SyncCase SYNC_CASES[] = {
    {"before the first caption", -1, {{0.5, SYNC_BETWEEN, -1}}},
    {"entering the first caption, then staying", -1, {{1.0, SYNC_ENTERED, 0}, {1.3, SYNC_UNCHANGED, 0}}},
    {"gap after a caption, then the next one", 0, {{3.5, SYNC_BETWEEN, 0}, {4.0, SYNC_ENTERED, 1}}},
    {"forward walk over a caption", 0, {{10.0, SYNC_ENTERED, 2}}},
    {"after the last caption", 2, {{13.0, SYNC_BETWEEN, 2}}},
    {"backward walk after the film was moved back", 2, {{2.0, SYNC_ENTERED, 0}}},
    {"backward walk into a gap", 2, {{7.0, SYNC_BETWEEN, 2}, {5.0, SYNC_ENTERED, 1}}},
    {"the end time belongs to the caption", 0, {{3.0, SYNC_UNCHANGED, 0}}},
    {"the start time belongs to the caption", 1, {{4.0, SYNC_UNCHANGED, 1}}},
    {"re-entering the same caption after a gap reports it again", 0,
     {{3.5, SYNC_BETWEEN, 0}, {2.5, SYNC_ENTERED, 0}, {2.6, SYNC_UNCHANGED, 0}}},
    {"staying in a gap", 1, {{7.0, SYNC_BETWEEN, 1}, {8.0, SYNC_BETWEEN, 1}, {9.5, SYNC_ENTERED, 2}}},
    {"no caption yet, far past the end", -1, {{20.0, SYNC_BETWEEN, -1}}},
    {"no caption yet, into the last caption", -1, {{11.0, SYNC_ENTERED, 2}}},
};

TEST_F(ControllerTest, SyncFollowsThePosition) {
  for (const SyncCase& c : SYNC_CASES) {
    SCOPED_TRACE(c.name);
    StartAt(c.start);
    for (const SyncStep& s : c.steps) {
      SCOPED_TRACE("t = " + std::to_string(s.t));
      // Moves the fake directly, behind the controller's back, so Sync has to notice the new
      // position by itself, as it does while a film plays.
      m_player.MoveTo(s.t);
      EXPECT_EQ(m_controller.Sync(), s.result);
      EXPECT_EQ(m_controller.GetCurrent(), s.current);
    }
  }
}

// The result is -1 before the caption, 0 inside it and 1 after it, with both end times counted as
// inside: for caption 0, 3.0 gives 0 and 3.01 gives 1. An index outside the list, here 3 or -1,
// also gives -1, so -1 alone does not prove that the caption lies ahead.
TEST_F(ControllerTest, TestCaptionBounds) {
  struct Case {
    int32_t i;
    double t;
    int expected;
  } cases[] = {{0, 0.99, -1}, {0, 1.0, 0}, {0, 3.0, 0}, {0, 3.01, 1}, {2, 12.0, 0}, {2, 12.5, 1},
               {3, 10.0, -1}, {-1, 2.0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(m_controller.TestCaption(c.i, c.t), c.expected) << "caption " << c.i << " at " << c.t;
}

// A seek into a gap names the caption before it: 7.0 is after caption 1 and before caption 2
// starts at 9.0, so current becomes 1. Past the last caption this does not hold: from caption 0, a
// seek to 15.0 leaves 0 and not 2, and Sync still reports the gap.
TEST_F(ControllerTest, SeekTo) {
  struct Case {
    const char* name;
    int32_t start;
    double t;
    double position;      // the film's position afterwards
    int32_t current;      // m_nCurrent afterwards
    int nextSync;         // what the following Sync reports
  } cases[] = {
      {"into the middle caption while the last is shown", 2, 5.0, 5.0, 1, SYNC_ENTERED},
      {"into the caption already shown", 1, 5.5, 5.5, 1, SYNC_ENTERED},
      {"into a gap", 2, 7.0, 7.0, 1, SYNC_BETWEEN},
      {"before the first caption", 1, 0.5, 0.5, -1, SYNC_BETWEEN},
      {"exactly at a start", -1, 9.0, 9.0, 2, SYNC_ENTERED},
      {"past the last caption", 0, 15.0, 15.0, 0, SYNC_BETWEEN},
      {"back to the very start", 2, 0.0, 0.0, -1, SYNC_BETWEEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAt(c.start);
    m_controller.SeekTo(c.t);
    EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), c.position);
    EXPECT_EQ(m_controller.GetCurrent(), c.current);
    // Each seek leaves the display stale, even one inside the caption already shown. That is why
    // 5.5 with caption 1 on screen gives SYNC_ENTERED and not SYNC_UNCHANGED.
    EXPECT_TRUE(m_controller.IsStale());
    EXPECT_EQ(m_controller.Sync(), c.nextSync);
    // Checked a second time because Sync should only report here; the seek has already settled the
    // index.
    EXPECT_EQ(m_controller.GetCurrent(), c.current);
  }
}

TEST_F(ControllerTest, SeekToIgnoresTimesThatAreNoPosition) {
  // NaN is in the list because it compares false with everything, so a plain "t < 0" test would
  // let it through. Zero is a valid position and is covered in the SeekTo table.
  for (double t : {-1.0, -0.001, std::numeric_limits<double>::quiet_NaN()}) {
    StartAt(2);
    m_player.MoveTo(10.0);
    m_controller.SeekTo(t);
    EXPECT_EQ(m_player.CallCount("SetCurrentPosition"), 0) << t;
    EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 10.0);
    EXPECT_EQ(m_controller.GetCurrent(), 2);
    // SYNC_UNCHANGED shows that the refused seek did not mark the display stale either: 10.0 is
    // inside caption 2, which still counts as shown.
    EXPECT_EQ(m_controller.Sync(), SYNC_UNCHANGED);
  }
}

// From -1 the next caption is 0, while there is nothing before it to go back to. A refused move
// has to leave both the index and the film untouched, hence 19.0 in those rows.
TEST_F(ControllerTest, CaptionMoves) {
  enum Op { PREV, NEXT, GOTO };
  struct Case {
    const char* name;
    int32_t start;
    Op op;
    int32_t arg;
    bool result;
    int32_t current;
    double position;  // where the film is after the move (it starts at 19.0)
  } cases[] = {
      {"next at the last caption", 2, NEXT, 0, false, 2, 19.0},
      {"previous at the first caption", 0, PREV, 0, false, 0, 19.0},
      {"go to one past the end", 1, GOTO, 3, false, 1, 19.0},
      {"go to a negative index", 1, GOTO, -1, false, 1, 19.0},
      {"next from no caption goes to the first", -1, NEXT, 0, true, 0, 1.0},
      {"previous from no caption does nothing", -1, PREV, 0, false, -1, 19.0},
      {"next", 0, NEXT, 0, true, 1, 4.0},
      {"previous", 2, PREV, 0, true, 1, 4.0},
      {"go to", 0, GOTO, 2, true, 2, 9.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAt(c.start);
    // Done after StartAt, which itself moves the film to the caption's start. No caption starts at
    // 19.0 or contains it, so a film that was not moved cannot be mistaken for one that was.
    m_player.MoveTo(19.0);
    // Sets the state without a Play call, so the call counts below stay at zero unless the move
    // itself touches playback.
    m_player.ForcePlayState(PLAYSTATE_PLAYING);
    const bool r = c.op == PREV ? m_controller.PreviousCaption()
                   : c.op == NEXT ? m_controller.NextCaption()
                                  : m_controller.GoToCaption(c.arg);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(m_controller.GetCurrent(), c.current);
    EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), c.position);
    // Moves only move: playback goes on, the timer is left alone.
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
    // Counts cannot be negative, so a sum of zero means that none of the three was called.
    EXPECT_EQ(m_player.CallCount("Play") + m_player.CallCount("Pause") + m_player.CallCount("Stop"), 0);
    EXPECT_TRUE(m_owner.m_log.empty());
    if (r) {
      EXPECT_EQ(m_controller.Sync(), SYNC_ENTERED) << "a move shows its caption again";
    }
    // The fake is shared by all rows, so the forced playing state is taken back before the next
    // StartAt.
    m_player.ForcePlayState(PLAYSTATE_STOPPED);
  }
}

// Both logs are compared whole and in order. Play kills timer 1000 before setting it to 300 ms,
// and a Play while already playing touches neither timer nor player. Stop without rewind on a
// stopped player does nothing, while Stop with rewind still acts, because the film may stand
// somewhere other than its start.
TEST_F(ControllerTest, PlayPauseStopAndTheTimer) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* name;
    int32_t state;  // the player's state before
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*op)(CPlaybackController&);
    Log timer;
    Log player;
    int32_t stateAfter;
  } cases[] = {
      {"play while stopped", PLAYSTATE_STOPPED, [](CPlaybackController& c) { c.Play(); },
       {"Kill 1000", "Set 1000 300"}, {"Play"}, PLAYSTATE_PLAYING},
      {"play while paused", PLAYSTATE_PAUSED, [](CPlaybackController& c) { c.Play(); },
       {"Kill 1000", "Set 1000 300"}, {"Play"}, PLAYSTATE_PLAYING},
      {"play while playing does not restart the timer", PLAYSTATE_PLAYING,
       [](CPlaybackController& c) { c.Play(); }, {}, {}, PLAYSTATE_PLAYING},
      {"pause while playing", PLAYSTATE_PLAYING, [](CPlaybackController& c) { c.Pause(); },
       {"Kill 1000"}, {"Pause"}, PLAYSTATE_PAUSED},
      {"pause while stopped does nothing", PLAYSTATE_STOPPED, [](CPlaybackController& c) { c.Pause(); },
       {}, {}, PLAYSTATE_STOPPED},
      {"pause while paused does nothing", PLAYSTATE_PAUSED, [](CPlaybackController& c) { c.Pause(); },
       {}, {}, PLAYSTATE_PAUSED},
      {"stop without rewind while stopped does nothing", PLAYSTATE_STOPPED,
       [](CPlaybackController& c) { c.Stop(false); }, {}, {}, PLAYSTATE_STOPPED},
      {"stop with rewind while stopped rewinds", PLAYSTATE_STOPPED,
       [](CPlaybackController& c) { c.Stop(true); }, {"Kill 1000"},
       {"Stop", "SetCurrentPosition 0.000"}, PLAYSTATE_STOPPED},
      {"stop without rewind while playing", PLAYSTATE_PLAYING,
       [](CPlaybackController& c) { c.Stop(false); }, {"Kill 1000"}, {"Stop"}, PLAYSTATE_STOPPED},
      {"stop with rewind while paused", PLAYSTATE_PAUSED, [](CPlaybackController& c) { c.Stop(true); },
       {"Kill 1000"}, {"Stop", "SetCurrentPosition 0.000"}, PLAYSTATE_STOPPED},
      {"reset", PLAYSTATE_PLAYING, [](CPlaybackController& c) { c.Reset(); }, {"Kill 1000"}, {},
       PLAYSTATE_PLAYING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAt(1);
    m_player.MoveTo(5.0);
    m_player.ForcePlayState(c.state);
    c.op(m_controller);
    EXPECT_EQ(m_owner.m_log, c.timer);
    EXPECT_EQ(m_player.Calls(), c.player);
    EXPECT_EQ(m_player.GetPlayState(), c.stateAfter);
    EXPECT_EQ(m_controller.GetPlayState(), c.stateAfter);
    // Only a stop that acted and a reset forget the caption. Both kill the timer, and the player
    // then logs "Stop" first or nothing at all. Play and Pause also log timer calls, but their
    // first player call differs, so they keep caption 1. The empty() test has to come before
    // player[0] is read.
    const bool forgets = !c.timer.empty() && (c.player.empty() || c.player[0] == "Stop");
    EXPECT_EQ(m_controller.GetCurrent(), forgets ? -1 : 1);
    EXPECT_EQ(m_controller.IsStale(), forgets);
    // The rewinding stops are the only rows with two player calls, "Stop" and then the move to 0;
    // the film stays at 5.0 in the others.
    const bool rewound = c.player.size() == 2;
    EXPECT_DOUBLE_EQ(m_controller.GetPosition(), rewound ? 0.0 : 5.0);
  }
}

// One missing pointer out of the three is enough for Attach to refuse, and the controller then
// ignores calls instead of using the two it was offered.
TEST(ControllerAttach, NothingHappensBeforeAttach) {
  tv::CCaptionData captions;
  ASSERT_TRUE(LoadCaptions(captions, {{1.0, 3.0}}));
  CFakeMediaPlayer player;
  player.LoadFilm(10.0);
  // 2.0 is inside the only caption, so a controller that wrongly worked unattached would report
  // it. The same position gives SYNC_ENTERED once Attach succeeds, which also shows that earlier
  // refusals do not block a later Attach.
  player.MoveTo(2.0);
  CLoggingTimerOwner owner;
  CPlaybackController c;
  EXPECT_FALSE(c.Attach(nullptr, &player, &captions));
  EXPECT_FALSE(c.Attach(&owner, nullptr, &captions));
  EXPECT_FALSE(c.Attach(&owner, &player, nullptr));
  EXPECT_FALSE(c.IsReady());
  c.Play();
  c.Pause();
  c.Stop(true);
  c.SeekTo(1.5);
  c.Reset();
  EXPECT_FALSE(c.NextCaption());
  EXPECT_FALSE(c.GoToCaption(0));
  EXPECT_FALSE(c.PreviousCaption());
  EXPECT_EQ(c.Sync(), SYNC_UNCHANGED);
  EXPECT_EQ(c.GetCurrent(), -1);
  EXPECT_DOUBLE_EQ(c.GetPosition(), 0.0);
  EXPECT_TRUE(player.Calls().empty());
  EXPECT_TRUE(owner.m_log.empty());
  EXPECT_TRUE(c.Attach(&owner, &player, &captions));
  EXPECT_EQ(c.Sync(), SYNC_ENTERED);
}

TEST(ControllerCaptions, EmptyListIsAlwaysBetween) {
  tv::CCaptionData captions;
  CFakeMediaPlayer player;
  player.LoadFilm(10.0);
  CLoggingTimerOwner owner;
  CPlaybackController c;
  ASSERT_TRUE(c.Attach(&owner, &player, &captions));
  for (double t : {0.0, 1.0, 9.0}) {
    player.MoveTo(t);
    EXPECT_EQ(c.Sync(), SYNC_BETWEEN);
  }
  c.SeekTo(3.0);
  EXPECT_EQ(c.GetCurrent(), 0);  // the model names 0 for an empty list; Sync still says none
  EXPECT_EQ(c.Sync(), SYNC_BETWEEN);
  EXPECT_FALSE(c.NextCaption());
  // Refused although GetCurrent has just named 0: the index is checked against the caption count,
  // which is zero.
  EXPECT_FALSE(c.GoToCaption(0));
}

// The captions are reloaded (another part, another disc) while the controller still
// names a caption of the old, longer list: it must not read past the new list.
TEST(ControllerCaptions, CurrentIndexFromALongerListIsDropped) {
  tv::CCaptionData captions;
  ASSERT_TRUE(LoadCaptions(captions, {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}, {7.0, 8.0}}));
  CFakeMediaPlayer player;
  player.LoadFilm(10.0);
  CLoggingTimerOwner owner;
  CPlaybackController c;
  ASSERT_TRUE(c.Attach(&owner, &player, &captions));
  ASSERT_TRUE(c.GoToCaption(3));
  ASSERT_TRUE(LoadCaptions(captions, {{1.0, 2.0}, {3.0, 4.0}}));
  // Index 3 no longer exists in the list of two. Sync has to search from the beginning, and finds
  // 3.5 inside caption 1, which runs from 3.0 to 4.0.
  player.MoveTo(3.5);
  EXPECT_EQ(c.Sync(), SYNC_ENTERED);
  EXPECT_EQ(c.GetCurrent(), 1);

  ASSERT_TRUE(LoadCaptions(captions, {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}, {7.0, 8.0}}));
  ASSERT_TRUE(c.GoToCaption(3));
  ASSERT_TRUE(LoadCaptions(captions, {{1.0, 2.0}}));
  // Simply stepping back from 3 would give 2, still outside a list of one. The move has to land on
  // the last caption there is, index 0, and take the film to its start at 1.0.
  EXPECT_TRUE(c.PreviousCaption());
  EXPECT_EQ(c.GetCurrent(), 0);
  EXPECT_DOUBLE_EQ(player.GetCurrentPosition(), 1.0);
}

// Playing through the film with the 300 ms tick: every caption is reported once on
// entry, the gaps clear it, and the end of the film stops the player.
TEST_F(ControllerTest, TickThroughTheWholeFilm) {
  m_controller.Play();
  std::vector<std::pair<int, int32_t>> reports;
  int ticks = 0;
  // The timer owner only logs, so this loop stands in for the timer. At 0.3 s a tick, 20 s take 67
  // ticks; the limit of 1000 just keeps the test from hanging if the film never stops.
  while (m_player.GetPlayState() == PLAYSTATE_PLAYING && ticks < 1000) {
    m_player.Advance(0.3);
    ++ticks;
    const int r = m_controller.Sync();
    // Sync returns SYNC_BETWEEN on each tick of a gap, so a report equal to the one before it is
    // folded into it. SYNC_UNCHANGED is not recorded.
    if (r != SYNC_UNCHANGED && (reports.empty() || reports.back() != std::make_pair(r, m_controller.GetCurrent())))
      reports.emplace_back(r, m_controller.GetCurrent());
  }
  const std::vector<std::pair<int, int32_t>> expected = {
      {SYNC_BETWEEN, -1}, {SYNC_ENTERED, 0}, {SYNC_BETWEEN, 0}, {SYNC_ENTERED, 1},
      {SYNC_BETWEEN, 1},  {SYNC_ENTERED, 2}, {SYNC_BETWEEN, 2}};
  EXPECT_EQ(reports, expected);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
  // 67 ticks add up to 20.1 s, so the position has to be held at the film's length.
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), FILM_LENGTH);
}

// The fake ends a film as the real player does (the player tests pin that on libmpv):
// moved to the end while halted, Play ends it at once; Play after the end starts again.
TEST_F(ControllerTest, PlayAtTheEndOfTheFilm) {
  struct Log : CMediaPlayerEvents {
    void OnPlayerDblClick(int16_t, int16_t, int32_t, int32_t) override {}
    void OnPlayerMouseMove(int16_t, int16_t, int32_t, int32_t) override {}
    void OnPlayerEndOfStream(int32_t r) override { m_log.push_back("EndOfStream " + std::to_string(r)); }
    void OnPlayerPlayStateChange(int32_t o, int32_t n) override {
      m_log.push_back("PlayStateChange " + std::to_string(o) + " " + std::to_string(n));
    }
    std::vector<std::string> m_log;
  } events;
  m_player.SetEventSink(&events);
  m_controller.Play();
  m_controller.Pause();
  m_controller.SeekTo(FILM_LENGTH + 5.0);
  m_player.DeliverEvents();
  // The fake queues its events until DeliverEvents. Those of the first Play, the Pause and the
  // seek are delivered and then dropped; clearing alone would let them turn up in the next
  // delivery.
  events.m_log.clear();
  m_controller.Play();
  m_player.DeliverEvents();
  // The old state comes before the new one: paused to playing, then playing to stopped. The end of
  // the stream is reported last, when the player is already stopped.
  const std::vector<std::string> ended = {"PlayStateChange 1 2", "PlayStateChange 2 0", "EndOfStream 0"};
  EXPECT_EQ(events.m_log, ended);
  EXPECT_DOUBLE_EQ(m_controller.GetPosition(), FILM_LENGTH);
  m_controller.Play();
  EXPECT_EQ(m_controller.GetPlayState(), PLAYSTATE_PLAYING);
  EXPECT_DOUBLE_EQ(m_controller.GetPosition(), 0.0);
}

// A disc taken out while playing: the player reports stopped and has no film; the
// controller goes on as with a stopped player.
TEST_F(ControllerTest, BrokenStreamBehavesAsStopped) {
  m_controller.Play();
  // 5.0 is inside caption 1, so the SYNC_BETWEEN after the break comes from the lost film and not
  // from a gap.
  m_player.Advance(5.0);
  ASSERT_EQ(m_controller.Sync(), SYNC_ENTERED);
  m_player.BreakStream();
  EXPECT_EQ(m_controller.GetPlayState(), PLAYSTATE_STOPPED);
  EXPECT_EQ(m_controller.Sync(), SYNC_BETWEEN);
  m_controller.Stop(false);  // stopped already: nothing
  m_controller.Play();       // tries again; the player has nothing to play
  EXPECT_EQ(m_controller.GetPlayState(), PLAYSTATE_STOPPED);
  m_controller.Stop(true);
  EXPECT_EQ(m_controller.GetCurrent(), -1);
  EXPECT_EQ(m_owner.m_log.back(), "Kill 1000");
}

}  // namespace
