// Role-play on the main window over the fake film player and speech engine: the turns
// in the film's voice and in the standard voice, the attempts with their one retry and
// recorded scores, the listening indicator and level meter, the ready sound, the
// screen's buttons, the caption list and the role choice on entry.
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "learning/caption_list_box.h"
#include "learning/role_play_screen.h"
#include "learning/role_select_dlg.h"
#include "learning/study_choice.h"
#include "main_dlg_fixture.h"
#include "mainwnd/movie_screen.h"
#include "platform/winmsg.h"
#include "qt_modal.h"
#include "skin/level_meter.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "users/score_file.h"

namespace tv::test {
namespace {

constexpr int NO_MATCH = -1;  // an attempt the engine did not recognise

using tv_test::WhenModal;

void ClickHit(CSkinnedDialog* d, int hit) {
  QTest::mouseClick(d, Qt::LeftButton, {}, d->HitRects()[size_t(hit)].Center());
}

// A 16 kHz mono WAV of a quiet tone.
void WriteWav(const std::string& path, double seconds) {
  const uint32_t n = uint32_t(16000 * seconds);
  std::string data(size_t(n) * 2, '\0');
  for (uint32_t i = 0; i < n; ++i) {
    const int16_t s = int16_t((i / 20) % 2 ? 3000 : -3000);
    data[2 * i] = char(s & 0xFF);
    data[2 * i + 1] = char((s >> 8) & 0xFF);
  }
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string wav = "RIFF" + u32(36 + uint32_t(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(16000) +
                    u32(32000) + u16(2) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
  std::ofstream(path, std::ios::binary) << wav;
}

class RolePlayTest : public MainDlgFixture {
 protected:
  void SetUp() override {
    MainDlgFixture::SetUp();
    m_sounds.clear();
  }

  // A window with a learner logged in, a score record for the film and the ready sound
  // recorded instead of played (with the engine calls made before it), unless the
  // window's own player plays it.
  void StartLoggedIn(const DiscLayout& layout = {}, bool playSounds = false) {
    if (!playSounds) {
      m_playSound = [this](const std::string& path, std::function<void()> done) {
        m_sounds.push_back({path, m_board->m_calls.size()});
        done();
      };
    }
    ASSERT_TRUE(Start(layout));
    LogIn();
    // A slot for every caption, so that the record shows which line was scored.
    ScoreFilm film = ScoreFilmOf(m_dlg->Captions());
    film.slotCount = m_dlg->Captions().GetCaptionCount();
    ASSERT_TRUE(m_dlg->Users().PrepareScores(&film));
  }

  CRolePlayScreen& Role() { return m_dlg->RoleScreen(); }
  CCaptionListBox* List() { return m_dlg->CaptionList(); }

  // The learner plays these characters; then the screen is entered.
  void EnterWith(std::vector<int> roles) {
    LearnerRoles& r = m_dlg->Roles();
    r.count = int(roles.size());
    for (size_t i = 0; i < roles.size(); ++i) {
      r.roles[i] = roles[i];
      r.names[i] = "Role" + std::to_string(roles[i]);
    }
    ASSERT_TRUE(List()->SetRoles(r.count, r.roles.data(), r.names.data()));
    Press(menu_ids::ROLE_PLAY);
    ASSERT_EQ(Screen(), SCREEN_ROLE);
    m_board->m_calls.clear();
  }

  static void Deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  void Tick() { m_dlg->OnPlaybackTick(); }
  void Level(int level = -2000) {
    m_board->PostLevel(level);
    Deliver();
  }
  void Attempt(int raw) {
    if (raw == NO_MATCH) m_board->PostNoMatch();
    else m_board->PostResult(unsigned(raw), "said");
    Deliver();
  }
  // Waits while the engine keeps listening (a level every 30 ms).
  void ListenFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      m_board->PostLevel(-3000);
      QTest::qWait(30);
    }
  }
  int Indicator() { return m_dlg->Text(role_ids::INDICATOR)->GetState(); }
  const ScoreRecord& Scores() { return m_dlg->Users().GetScoreRecord(); }
  std::string LastCall() { return m_board->m_calls.empty() ? "" : m_board->m_calls.back(); }
  bool Called(const std::string& call) {
    return std::find(m_board->m_calls.begin(), m_board->m_calls.end(), call) != m_board->m_calls.end();
  }
  static std::string Listen(int caption) { return "ActivateStartSentence(" + std::to_string(caption) + ",500,0)"; }
  static std::string Speak(int caption) { return "TtsPlay(" + CaptionText(1, caption) + ",1)"; }

  struct Sound {
    std::string path;
    size_t callsBefore;
  };
  std::vector<Sound> m_sounds;
};

TEST_F(RolePlayTest, AttemptsRetryAndScores) {
  struct Case {
    const char* what;
    int studyLevel;
    std::vector<int> attempts;  // the last one is recorded
    int score;
  };
  const std::vector<Case> cases = {
      {"2999 at level 0 uses the retry, then is recorded", 0, {2999, 2999}, 42},
      {"7070 passes and records 100", 0, {7070}, 100},
      {"no match after the retry records 0", 0, {NO_MATCH, NO_MATCH}, 0},
      {"level 1 needs 4000", 1, {3999, 4000}, 57},
      {"level 2 needs 5000: 4999 uses the retry", 2, {4999, 5000}, 71},
      {"a level outside 0..2 lets every attempt pass", 3, {140}, 2},
  };
  bool waited = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_dlg.reset();
    SetUp();
    StartLoggedIn();
    m_dlg->Users().iStudyLevel = c.studyLevel;
    EnterWith({0});
    Press(role_ids::PLAY);  // film voice: the film plays into caption 0, a learner line
    ASSERT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
    Tick();
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
    ASSERT_EQ(LastCall(), Listen(0));
    ASSERT_EQ(m_sounds.size(), 1u);
    EXPECT_EQ(m_sounds[0].path, m_install + "/Sound/ready.wav");
    EXPECT_EQ(m_sounds[0].callsBefore, m_board->m_calls.size() - 1) << "the sound before listening";
    EXPECT_EQ(Indicator(), 0) << "nothing heard yet";
    EXPECT_TRUE(Role().IsLevelPending());
    Level();
    EXPECT_EQ(Indicator(), 2);
    EXPECT_EQ(m_dlg->Meter(role_ids::METER)->GetState(), 2);

    for (size_t k = 0; k < c.attempts.size(); ++k) {
      Attempt(c.attempts[k]);
      if (k + 1 < c.attempts.size()) {
        EXPECT_EQ(Indicator(), 1) << "get ready again";
        EXPECT_EQ(Scores().RoleCount, 0);
        EXPECT_EQ(Role().RetriesLeft(), 0);
        EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
        EXPECT_EQ(LastCall(), Listen(0)) << "nothing restarted";
        if (!waited) {
          ListenFor(1700);
          EXPECT_EQ(Indicator(), 2) << "speak, 1.5 s later";
          waited = true;
        }
      }
    }
    EXPECT_EQ(Scores().RoleCount, 1);
    EXPECT_EQ(Scores().RoleAverage, c.score);
    EXPECT_EQ(Scores().RoleDone.at(0), 1);
    EXPECT_EQ(Indicator(), 0);
    EXPECT_TRUE(Role().ListeningStopped());
    // In the film's voice the film goes on.
    EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
    EXPECT_TRUE(Called("AllStop(0)"));
  }
}

TEST_F(RolePlayTest, StandardVoiceGoesLineByLineAndStopsAfterTheLast) {
  StartLoggedIn();
  EnterWith({1});  // captions 1, 3 and 5; 5 is the last
  Press(role_ids::STANDARD_VOICE);
  EXPECT_TRUE(m_dlg->Button(role_ids::STANDARD_VOICE)->IsChecked());
  EXPECT_FALSE(m_dlg->Button(role_ids::FILM_VOICE)->IsChecked());
  m_dlg->Controller().GoToCaption(2);
  m_board->m_calls.clear();
  Press(role_ids::PLAY);
  EXPECT_EQ(LastCall(), Speak(2));
  EXPECT_EQ(List()->GetCurSel(), 2);
  EXPECT_EQ(m_dlg->Text(role_ids::CAPTION)->GetText(), QString::fromStdString(CaptionText(1, 2)) + "\r\n한");
  EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);

  m_board->PostTtsDone();
  Deliver();
  EXPECT_EQ(LastCall(), Listen(3));
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 32.0);
  Level();
  Attempt(7070);
  EXPECT_EQ(LastCall(), Speak(4)) << "the next line in the standard voice";
  EXPECT_EQ(Scores().RoleDone.at(3), 1);

  m_board->PostTtsDone();
  Deliver();
  EXPECT_EQ(LastCall(), Listen(5));
  Level();
  Attempt(NO_MATCH);
  EXPECT_EQ(Indicator(), 1);
  Attempt(NO_MATCH);
  EXPECT_EQ(Scores().RoleCount, 2);
  EXPECT_EQ(Scores().RoleAverage, 50);
  EXPECT_EQ(Scores().RoleDone.at(5), 1);
  // The end: stopped at the start, the list at its first entry.
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 0.0);
  EXPECT_EQ(List()->GetCurSel(), 0);
  EXPECT_EQ(m_dlg->Slider(role_ids::SEEK)->GetPos(), 0);
  EXPECT_EQ(m_dlg->Slider(role_ids::SEEK)->GetText(), "00 : 00");
  EXPECT_EQ(m_dlg->Text(role_ids::CAPTION)->GetText(), "");
}

TEST_F(RolePlayTest, FailedSpeechOutputPausesWithTheWarning) {
  StartLoggedIn();
  EnterWith({1});
  Press(role_ids::STANDARD_VOICE);
  m_board->m_result = 0;  // the output cannot be had
  m_board->m_calls.clear();
  Press(role_ids::PLAY);
  EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  ASSERT_FALSE(m_boxes.empty());
  EXPECT_TRUE(m_boxes.back().text.startsWith(QStringLiteral("현재 사운드 카드는 동시출력이 불가능한 상태 입니다.")));
  EXPECT_EQ(LastCall(), "TtsUnprepare()");
}

TEST_F(RolePlayTest, NoMatchAfterPauseIsIgnored) {
  StartLoggedIn();
  EnterWith({0});
  Press(role_ids::PLAY);
  Tick();
  Level();
  Press(role_ids::PAUSE);
  EXPECT_EQ(Indicator(), 0);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  m_board->m_calls.clear();
  Attempt(NO_MATCH);
  EXPECT_TRUE(m_board->m_calls.empty());
  EXPECT_EQ(Scores().RoleCount, 0);
  EXPECT_EQ(Role().RetriesLeft(), 1);
}

TEST_F(RolePlayTest, VoiceButtons) {
  StartLoggedIn();
  EnterWith({1});
  Press(role_ids::PLAY);
  Tick();  // caption 0 is not the learner's: the film plays on
  ASSERT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  m_board->m_calls.clear();
  Press(role_ids::FILM_VOICE);  // already down
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  EXPECT_TRUE(m_board->m_calls.empty());
  EXPECT_TRUE(m_dlg->Button(role_ids::FILM_VOICE)->IsChecked());
  Press(role_ids::STANDARD_VOICE);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  EXPECT_EQ(m_board->m_calls, std::vector<std::string>{"AllStop(0)"});
  EXPECT_TRUE(m_dlg->Button(role_ids::STANDARD_VOICE)->IsChecked());
  EXPECT_FALSE(m_dlg->Button(role_ids::FILM_VOICE)->IsChecked());
  m_board->m_calls.clear();
  Press(role_ids::STANDARD_VOICE);
  EXPECT_TRUE(m_board->m_calls.empty());
  Press(role_ids::FILM_VOICE);
  EXPECT_TRUE(m_dlg->Button(role_ids::FILM_VOICE)->IsChecked());
  EXPECT_FALSE(m_dlg->Button(role_ids::STANDARD_VOICE)->IsChecked());
}

TEST_F(RolePlayTest, LevelMeterAndTheEngineFallingSilent) {
  StartLoggedIn();
  EnterWith({0});
  Press(role_ids::PLAY);
  Tick();
  CLevelMeter* meter = m_dlg->Meter(role_ids::METER);
  // The first level starts the indicator; then the meter takes every sixth.
  for (int k = 1; k <= 13; ++k) {
    Level(-7000 + 100 * k);
    if (k == 1) {
      EXPECT_EQ(Indicator(), 2);
    }
    const int shown = k >= 13 ? 13 : k >= 7 ? 7 : 0;
    EXPECT_EQ(meter->GetLevel(), shown ? -7000 + 100 * shown + CLevelMeter::LEVEL_OFFSET : 0) << k;
  }
  // No level for a while: nothing listens any more, and a late no-match is ignored.
  QTest::qWait(CRolePlayScreen::LEVEL_SILENCE_MS + 200);
  EXPECT_EQ(Indicator(), 0);
  EXPECT_TRUE(Role().ListeningStopped());
  Attempt(NO_MATCH);
  EXPECT_EQ(Role().RetriesLeft(), 1);
  // Heard again: speak.
  Level();
  EXPECT_EQ(Indicator(), 2);

  // A retry after which the engine stays silent ends idle, not at "speak".
  Attempt(100);
  EXPECT_EQ(Indicator(), 1);
  QTest::qWait(1700);
  EXPECT_EQ(Indicator(), 0);
  EXPECT_FALSE(m_dlg->IsTimerActive(TIMER_INDICATOR));
  EXPECT_EQ(Scores().RoleCount, 0);
  // The learner's button still works.
  Press(role_ids::PLAY);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
}

TEST_F(RolePlayTest, ReadySoundPlaysToItsEndWhileTheWindowWorks) {
  StartLoggedIn({}, true);
  const std::string out = *m_dir / "out.wav";
  ::setenv("TALVENOR_SPEECH_OUTPUT", ("file:" + out).c_str(), 1);
  ::setenv("TALVENOR_SPEECH_REALTIME", "1", 1);
  EnterWith({0, 1, 2});  // every caption is a learner line

  struct Case {
    const char* what;
    bool sound;  // ready.wav is installed
    bool pause;  // pressed while the sound plays
  };
  const Case cases[] = {{"without ready.wav listening begins at once", false, false},
                        {"the sound, then listening", true, false},
                        {"a pause meanwhile wins", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sound) {
      std::filesystem::create_directories(m_install + "/Sound");
      WriteWav(m_install + "/Sound/ready.wav", 0.5);
    }
    m_board->m_calls.clear();
    size_t callsWhileSounding = SIZE_MAX;
    QTimer::singleShot(150, [&] {
      callsWhileSounding = m_board->m_calls.size();
      if (c.pause) PostWinMessage(m_dlg.get(), WM_COMMAND, 1042, 0);
    });
    QElapsedTimer clock;
    clock.start();
    Press(role_ids::PLAY);
    Tick();
    const int line = m_dlg->Controller().GetCurrent();
    if (!c.sound) {
      EXPECT_FALSE(Role().IsReadySoundPlaying());
      EXPECT_EQ(LastCall(), Listen(line));
      QTest::qWait(200);  // the timer of this case
    } else {
      // Back from the press with the sound still playing: the window is not held by it.
      EXPECT_TRUE(Role().IsReadySoundPlaying());
      // The sound's end comes back to the window, which then listens (or not, after the
      // pause).
      while (clock.elapsed() < 1500 && !Called(Listen(line))) QTest::qWait(10);
      const qint64 took = clock.elapsed();
      ASSERT_NE(callsWhileSounding, SIZE_MAX) << "the window's timers ran during the sound";
      EXPECT_FALSE(std::count(m_board->m_calls.begin(), m_board->m_calls.begin() + long(callsWhileSounding),
                              Listen(line)));
      if (!c.pause) {
        EXPECT_GE(took, 450) << "played to its end";
      }
      EXPECT_TRUE(std::filesystem::exists(out));
    }
    if (c.pause) {
      EXPECT_FALSE(Called(Listen(line))) << "no listening after the pause";
      EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
      EXPECT_EQ(Indicator(), 0);
      EXPECT_FALSE(Role().IsLevelPending());
    } else {
      EXPECT_EQ(LastCall(), Listen(line));
      Level();
      Attempt(7000);
      m_player.Advance(10);  // on into the next caption
    }
  }
  EXPECT_EQ(Scores().RoleCount, 2);
  ::unsetenv("TALVENOR_SPEECH_OUTPUT");
  ::unsetenv("TALVENOR_SPEECH_REALTIME");
}

TEST_F(RolePlayTest, RoleDialogOnEntry) {
  StartLoggedIn();
  // Cancelled: the main menu stays, no roles.
  WhenModal<CRoleSelectDlg>([](CRoleSelectDlg* d) {
    EXPECT_EQ(d->ListBox()->count(), 2);
    ClickHit(d, CRoleSelectDlg::HIT_CANCEL);
  });
  Press(menu_ids::ROLE_PLAY);
  EXPECT_EQ(Screen(), SCREEN_MAIN);
  EXPECT_EQ(m_dlg->Roles().count, 0);
  EXPECT_EQ(List()->GetRoleCount(), 0);

  // Chosen: the screen is entered with the learner's character marked in the list.
  WhenModal<CRoleSelectDlg>([](CRoleSelectDlg* d) {
    d->ListBox()->item(1)->setSelected(true);
    ClickHit(d, CRoleSelectDlg::HIT_OK);
  });
  Press(menu_ids::ROLE_PLAY);
  EXPECT_EQ(Screen(), SCREEN_ROLE);
  ASSERT_EQ(m_dlg->Roles().count, 1);
  EXPECT_EQ(m_dlg->Roles().roles[0], m_dlg->Captions().GetRolePlayRole(1));
  EXPECT_EQ(m_dlg->Roles().names[0], "Role1");
  EXPECT_EQ(List()->GetRoleCount(), 1);
  EXPECT_EQ(List()->GetRoleSlot(1), 0);
  EXPECT_EQ(List()->GetRoleSlot(0), -1);

  // The button opens it again; a cancel keeps the roles.
  WhenModal<CRoleSelectDlg>([](CRoleSelectDlg* d) { ClickHit(d, CRoleSelectDlg::HIT_CANCEL); });
  Press(role_ids::CHOOSE_ROLES);
  EXPECT_EQ(Screen(), SCREEN_ROLE);
  EXPECT_EQ(m_dlg->Roles().count, 1);
  EXPECT_EQ(List()->GetRoleSlot(1), 0);
}

TEST_F(RolePlayTest, ListDoubleClickPlaysFromThatCaption) {
  StartLoggedIn();
  EnterWith({1});
  m_dlg->show();
  ASSERT_TRUE(List()->SelectCaption(3));
  QCoreApplication::processEvents();
  const QPoint p = List()->visualRect(List()->model()->index(3, 0)).center();
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, p);
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, p);
  // The double click leaves the application's button state pressed; what follows in
  // this process (a slider's time is not written while a button is held) must not
  // inherit it.
  QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, p);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 32.0);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  Tick();
  EXPECT_EQ(LastCall(), Listen(3));
}

TEST_F(RolePlayTest, LeavingAndComingBackKeepsTheCaption) {
  StartLoggedIn();
  EnterWith({0});
  m_dlg->Controller().GoToCaption(4);
  Press(role_ids::PAUSE);
  EXPECT_EQ(List()->GetCurSel(), 4);
  Press(role_ids::HOME);
  EXPECT_EQ(Screen(), SCREEN_MAIN);
  EXPECT_EQ(m_dlg->Users().iRoleIndex, 4);
  m_player.MoveTo(0);
  List()->SelectCaption(0);
  Press(menu_ids::ROLE_PLAY);
  EXPECT_EQ(Screen(), SCREEN_ROLE);
  EXPECT_EQ(List()->GetCurSel(), 4);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 42.0);
}

TEST_F(RolePlayTest, StopAndLanguageButtons) {
  StartLoggedIn();
  EnterWith({0});
  m_dlg->Controller().GoToCaption(1);
  m_dlg->Slider(role_ids::SEEK)->SetRange(0, 5);
  Press(role_ids::PAUSE);
  EXPECT_EQ(m_dlg->Slider(role_ids::SEEK)->GetMax(), 200) << "each command sets the film's range";
  const QString en = QString::fromStdString(CaptionText(1, 1));
  struct Case {
    int button;
    bool english, korean;
    QString display;
  };
  for (const Case& c : std::vector<Case>{{1088, true, false, en},
                                         {1089, false, false, ""},
                                         {1088, false, true, QStringLiteral("한")},
                                         {1089, true, true, en + "\r\n한"}}) {
    Press(c.button);
    EXPECT_EQ(List()->IsLanguageShown(0), c.english) << c.button;
    EXPECT_EQ(List()->IsLanguageShown(1), c.korean) << c.button;
    EXPECT_EQ(m_dlg->Text(role_ids::CAPTION)->GetText(), c.display) << c.button;
  }
  Press(role_ids::PLAY);
  m_player.Advance(3);
  Press(role_ids::STOP);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_STOPPED);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 0.0);
  EXPECT_EQ(List()->GetCurSel(), 0);
  EXPECT_EQ(m_dlg->Slider(role_ids::SEEK)->GetPos(), 0);
  EXPECT_EQ(m_dlg->Slider(role_ids::SEEK)->GetText(), "00 : 00");
  EXPECT_EQ(m_dlg->Text(role_ids::CAPTION)->GetText(), "");
  EXPECT_EQ(Indicator(), 0);
}

// An attempt the engine reports after the learner paused belongs to no line: nothing
// is recorded, nothing is shown and nothing restarts, on role-play and pronunciation.
TEST_F(RolePlayTest, AnAttemptAfterPauseIsIgnored) {
  for (int screen : {SCREEN_ROLE, SCREEN_PRON}) {
    for (int raw : {7070, NO_MATCH}) {
      SCOPED_TRACE(testing::Message() << "screen " << screen << ", raw " << raw);
      m_dlg.reset();
      SetUp();
      StartLoggedIn();
      if (screen == SCREEN_ROLE) {
        EnterWith({0});
        Press(role_ids::PLAY);
        Tick();
        ASSERT_EQ(LastCall(), Listen(0));
        Level();
        Press(role_ids::PAUSE);
      } else {
        ResetStudyChoices(*m_dlg);
        ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_PRON));
        Press(pron_ids::PLAY);
        m_board->PostTtsDone();
        Deliver();
        ASSERT_TRUE(Called(Listen(0)));
        Level();
        Press(pron_ids::PAUSE);
      }
      m_board->m_calls.clear();
      Attempt(raw);
      EXPECT_TRUE(m_board->m_calls.empty());
      EXPECT_EQ(Scores().RoleCount, 0);
      EXPECT_EQ(Scores().PronCount, 0);
      EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);
      EXPECT_EQ(m_dlg->Text(pron_ids::VERDICT)->GetText(), "");
    }
  }
}

// A line without words the engine can listen for: the learner is told, nothing is
// recorded, and the turn moves on in either voice. Without a microphone (a line with
// words and still no listening) the screen says so and stops.
TEST_F(RolePlayTest, ALineTheEngineCannotListenFor) {
  struct Case {
    const char* what;
    bool filmVoice, wordless;
  };
  const Case cases[] = {
      {"film voice, no words", true, true},
      {"standard voice, no words", false, true},
      {"no microphone", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_dlg.reset();
    SetUp();
    if (c.wordless) m_editCaptions = [](int, CaptionFileContent& f) { f.Captions[0].Texts[0] = "..."; };
    StartLoggedIn();
    EnterWith({0});
    if (!c.filmVoice) Press(role_ids::STANDARD_VOICE);
    m_board->m_listenResult = 0;
    Press(role_ids::PLAY);
    if (c.filmVoice) Tick();  // the film enters caption 0
    ASSERT_TRUE(Called(Listen(0)));
    EXPECT_EQ(Indicator(), 0);
    EXPECT_EQ(Scores().RoleCount, 0);
    if (!c.wordless) {
      EXPECT_EQ(m_dlg->Text(role_ids::INDICATOR)->GetText(), QStringLiteral("마이크를 찾을 수 없습니다"));
      EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
      continue;
    }
    EXPECT_EQ(m_dlg->Text(role_ids::INDICATOR)->GetText(), QStringLiteral("인식할 수 없는 대사"));
    if (c.filmVoice) {
      EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
    } else {
      EXPECT_EQ(LastCall(), Speak(1));
      EXPECT_EQ(m_dlg->Controller().GetCurrent(), 1);
    }
    // The next line that can be listened for clears the message.
    m_board->m_listenResult = -1;
    m_player.MoveTo(22.5);
    m_dlg->Controller().Play();
    Tick();
    ASSERT_EQ(LastCall(), Listen(2));
    EXPECT_EQ(m_dlg->Text(role_ids::INDICATOR)->GetText(), "");
  }
}

// The indicator line tells each attempt's outcome: the score recorded, a retry, or that
// no sound reaches the program at all.
TEST_F(RolePlayTest, TheIndicatorLineTellsTheAttempt) {
  struct Case {
    const char* what;
    int level;  // of every level message
    std::vector<int> attempts;
    int quality;       // what the engine heard of the input
    const char* text;  // after the last attempt
  };
  const int good = INPUT_QUALITY_GOOD;
  const Case cases[] = {
      {"passed", -2000, {7070}, good, "점수 100"},
      {"recorded after the retry", -2000, {2999, 2999}, good, "점수 42"},
      {"a retry", -2000, {2999}, good, "다시 말해 보세요"},
      {"nothing heard, the retry", -7200, {NO_MATCH}, INPUT_QUALITY_QUIET, "소리가 들리지 않습니다"},
      {"nothing heard, recorded", -7200, {NO_MATCH, NO_MATCH}, good, "소리가 들리지 않습니다"},
      {"heard but not recognised", -2000, {NO_MATCH}, good, "다시 말해 보세요"},
      // The microphone or the room, not the English: said after the attempt's outcome.
      {"recorded in a noisy room", -2000, {2999, 2999}, INPUT_QUALITY_NOISY, "점수 42 · 주변이 시끄러워요"},
      {"a clipped retry", -2000, {2999}, INPUT_QUALITY_CLIPPED, "다시 말해 보세요 · 마이크 소리가 너무 커요"},
      {"passed, too quiet", -2000, {7070}, INPUT_QUALITY_QUIET, "점수 100 · 조금 더 크게 말해 보세요"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_dlg.reset();
    SetUp();
    StartLoggedIn();
    EnterWith({0});
    m_board->m_inputQuality = c.quality;
    Press(role_ids::PLAY);
    Tick();
    ASSERT_EQ(LastCall(), Listen(0));
    for (int a : c.attempts) {
      Level(c.level);
      Level(c.level);
      Attempt(a);
    }
    EXPECT_EQ(m_dlg->Text(role_ids::INDICATOR)->GetText(), QString::fromUtf8(c.text));
  }
}

// Role numbers name the characters of one film part, and the names typed belong to the
// learner who chose them: another part, another disc or a log-in starts without roles,
// and role-play asks for them again.
TEST_F(RolePlayTest, RolesBelongToOneFilmPartAndOneLearner) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"part change", [this] { Press(menu_ids::FIRST_PART); }},
      {"disc change", [this] {
         ASSERT_EQ(Screen(), SCREEN_ROLE);
         m_answers = {MsgAnswer::Ok};
         Press(role_ids::CHANGE_DISC);
       }},
      {"log-in", [this] { LogInThroughTheDialog("Bo"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_dlg.reset();
    SetUp();
    DiscLayout two;
    two.parts = 2;
    StartLoggedIn(two);
    EnterWith({1});
    if (std::string(c.what) != "disc change") Press(role_ids::HOME);
    c.change();
    ASSERT_EQ(Screen(), SCREEN_MAIN);
    EXPECT_EQ(m_dlg->Roles().count, 0);
    EXPECT_EQ(List()->GetRoleCount(), 0);
    bool asked = false;
    WhenModal<CRoleSelectDlg>([&asked](CRoleSelectDlg* d) {
      asked = true;
      ClickHit(d, CRoleSelectDlg::HIT_CANCEL);
    });
    Press(menu_ids::ROLE_PLAY);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Screen(), SCREEN_MAIN);
  }
}

// The sound input failing while the engine listens is not the learner's line: nothing is
// recorded, no retry is taken, and the line says to look at the sound device.
TEST_F(RolePlayTest, TheSoundInputFailingIsNotAnAttempt) {
  for (bool afterARetry : {false, true}) {
    SCOPED_TRACE(afterARetry ? "after a retry" : "first attempt");
    m_dlg.reset();
    SetUp();
    StartLoggedIn();
    EnterWith({0});
    Press(role_ids::PLAY);
    Tick();
    ASSERT_EQ(LastCall(), Listen(0));
    Level(-2000);
    if (afterARetry) Attempt(2999);
    const auto listens = std::count(m_board->m_calls.begin(), m_board->m_calls.end(), Listen(0));
    m_board->PostNoMatch(nullptr, SPEECH_NOMATCH_DEVICE_FAILED);
    Deliver();
    EXPECT_EQ(Scores().RoleCount, 0);
    EXPECT_EQ(m_dlg->Text(role_ids::INDICATOR)->GetText(), QString::fromUtf8(listen_line::INPUT_FAILED));
    EXPECT_EQ(std::count(m_board->m_calls.begin(), m_board->m_calls.end(), Listen(0)), listens);
    EXPECT_EQ(LastCall(), "AllStop(0)");
  }
}

}  // namespace
}  // namespace tv::test
