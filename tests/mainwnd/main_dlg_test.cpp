// The main window on fakes: start-up and its failures, the screen switch and its log-in
// rule, Enter and Escape, the film's position across screens, the sliders, the main
// menu's title loading and part change, the disc change, the exit question, the timers.

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <future>

#include "base/qt_text.h"
#include "learning/caption_list_box.h"
#include "learning/role_play_screen.h"
#include "main_dlg_fixture.h"
#include "mainwnd/movie_screen.h"
#include "platform/winmsg.h"
#include "skin/bmp_writer.h"
#include "skin/level_meter.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"

namespace tv::test {
namespace {

const QString LOGIN_PLEASE = QStringLiteral("로그인 하여 주십시요.");
const QString EXIT_QUESTION = QStringLiteral("Talvenor를 종료 하시겠습니까 ?");
const QString INSERT_DISC = QStringLiteral(
    "CD-ROM에 학습 CD 타이틀을 삽입하신 후 확인 버튼을 눌러주세요.\r\n취소버튼을 누르시면 종료됩니다.");

using MainDlgTest = MainDlgFixture;

TEST_F(MainDlgTest, StartsOnTheMainMenuWithTheTitleLoaded) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(Screen(), SCREEN_MAIN);
  EXPECT_EQ(m_board->m_calls.front(), "Initialize(" + m_disc + "/Ext/cap01.grm)");
  EXPECT_EQ(m_player.CallCount("SetFileName E:\\MPEGAV\\MUSIC01.dat"), 1);
  for (int id : {1075, 1077, 1137, 1083, 1092, 1098, 1109})
    EXPECT_EQ(m_dlg->Text(id)->GetText(), "Film part 1") << id;
  // The film player's once-made settings, in their order.
  EXPECT_EQ(m_player.PropertyOrder(), (std::vector<int>{23, 24, 26, 22, 1017, 1018, 1021, 1032, 32}));
  for (int id : {1030, 1150, 1043, 1068, 1050}) EXPECT_EQ(m_dlg->Slider(id)->GetMax(), 200) << id;
  EXPECT_TRUE(m_dlg->Button(film_ids::VOICE_OFF)->IsChecked());
  EXPECT_FALSE(m_dlg->Button(film_ids::VOICE_ON)->IsChecked());
  EXPECT_TRUE(m_dlg->Button(role_ids::FILM_VOICE)->IsChecked());
  EXPECT_TRUE(m_dlg->Button(pron_ids::AUTO_OFF)->IsChecked());
  EXPECT_EQ(m_dlg->Button(pron_ids::CHARACTER_BUTTON)->GetDisplayState(), 2);
  EXPECT_FALSE(m_dlg->Combo(pron_ids::PRACTICE_BOX)->isEnabled());
  EXPECT_EQ(m_dlg->Control(menu_ids::FILM)->toolTip(), "영화보기");
  EXPECT_EQ(m_dlg->Control(menu_ids::SITE)->toolTip(), "");
  EXPECT_TRUE(m_boxes.empty());
}

// The main menu's learner line: who is logged in and the sentences due today, counted
// again each time the menu comes back; without a learner it says so; hidden on the
// other screens.
TEST_F(MainDlgTest, MainMenuCountsTheSentencesDueForReview) {
  DiscLayout layout;
  layout.captions = 6;
  ASSERT_TRUE(Start(layout));
  m_dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
  auto* line = m_dlg->findChild<QLabel*>("reviewLine");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->text(), "로그인하지 않았습니다");
  LogInWithLists();
  CUserList& users = m_dlg->Users();
  const QString name = Cp949ToQString(users.GetCurrentUserName());
  ASSERT_FALSE(name.isEmpty());
  ::setenv("TALVENOR_TODAY", "2026-12-19", 1);
  users.RecordScore(SCREEN_PRON, 1, 10);
  users.RecordScore(SCREEN_DICT, 1, 50);  // the same sentence counts once
  users.RecordScore(SCREEN_DICT, 4, 100);
  users.RecordMiss(SCREEN_PRON, 5);
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_PRON));
  EXPECT_FALSE(line->isVisible());
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MAIN));
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->text(), name + " 님 · 복습할 문장 2개");
  ::setenv("TALVENOR_TODAY", "2026-12-20", 1);  // the dictation passed comes back
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_SCORE));
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MAIN));
  EXPECT_EQ(line->text(), name + " 님 · 복습할 문장 3개");
  ::unsetenv("TALVENOR_TODAY");
}

TEST_F(MainDlgTest, StartFailures) {
  struct Case {
    const char* name;
    void (*breakIt)(const std::string& install, int* boardResult);
    QString message;  // the start of the one message
    const char* names = nullptr;  // the file the message names, if it names one
  };
  // A 1,200 x 900 picture: more than a 1024 x 768 skin screen needs.
  static const std::string tooLarge = EncodeBmp8(1200, 900, std::vector<uint8_t>(1200 * 900, 1), {0x000000, 0xFFFFFF});
  const Case cases[] = {
      {"speech engine", [](const std::string&, int* result) { *result = 0; },
       QStringLiteral("Speaker or Microphone Module Not Found")},
      {"skin", [](const std::string& install, int*) { std::filesystem::remove_all(install + "/skin/ani/movie"); },
       QStringLiteral("스킨 파일을 읽을 수 없습니다.")},
      {"score picture",
       [](const std::string& install, int*) { std::filesystem::remove(install + "/skin/ani/pron/score_up.bmp"); },
       QStringLiteral("스킨 파일을 읽을 수 없습니다.")},
      {"main.bmp missing",
       [](const std::string& install, int*) { std::filesystem::remove(install + "/skin/ani/role/main.bmp"); },
       QStringLiteral("스킨 파일을 읽을 수 없습니다."), "/skin/ani/role/main.bmp"},
      {"main.bmp damaged",
       [](const std::string& install, int*) { std::filesystem::resize_file(install + "/skin/ani/main/main.bmp", 5000); },
       QStringLiteral("스킨 파일을 읽을 수 없습니다."), "/skin/ani/main/main.bmp"},
      {"main.bmp larger than the screen needs",
       [](const std::string& install, int*) { std::ofstream(install + "/skin/ani/dict/main.bmp") << tooLarge; },
       QStringLiteral("스킨 파일을 읽을 수 없습니다."), "/skin/ani/dict/main.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.breakIt(m_install, &m_boardResult);
    EXPECT_FALSE(Start());
    EXPECT_TRUE(m_dlg->IsEnded());
    EXPECT_EQ(Screen(), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.startsWith(c.message)) << m_boxes[0].text.toStdString();
    if (c.names) {
      EXPECT_TRUE(m_boxes[0].text.contains(QString::fromUtf8(c.names))) << m_boxes[0].text.toStdString();
    }
  }
}

// What the disc holds in place of a grammar, a film or a caption file is named in a
// message: the engine's failure is not blamed on the microphone, and a bad film or
// caption file still leaves the main menu usable.
TEST_F(MainDlgTest, BadDiscFilesAreNamed) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    QString message;  // the start of the message
    bool starts;      // the main menu comes up
  };
  const Case cases[] = {
      {"grammar not ours",
       [this] {
         m_boardResult = 0;
         m_breakDisc = [this] { std::ofstream(m_disc + "/Ext/cap01.grm") << "#JSGF V1.0;\n"; };
       },
       QStringLiteral("학습 CD의 음성 인식 문법 파일이 손상되었거나"), false},
      {"film not a film",
       [this] { m_breakDisc = [this] { m_player.RemoveFilm("E:\\MPEGAV\\MUSIC01.dat"); }; },
       QStringLiteral("학습 CD의 영화 파일을 재생할 수 없습니다.\r\nE:\\MPEGAV\\MUSIC01.dat"), true},
      {"caption file empty",
       [this] { m_breakDisc = [this] { std::ofstream(m_disc + "/Ext/capt01.c42", std::ios::trunc); }; },
       QStringLiteral("학습 CD의 자막 파일을 읽을 수 없거나 자막이 없습니다.\r\nE:\\Ext\\capt01.c42"), true},
      {"caption file missing",
       [this] { m_breakDisc = [this] { std::filesystem::remove(m_disc + "/Ext/capt01.c42"); }; },
       QStringLiteral("학습 CD의 자막 파일을 읽을 수 없거나 자막이 없습니다."), true},
      {"caption file cut",
       [this] {
         m_breakDisc = [this] {
           const std::string file = m_disc + "/Ext/capt01.c42";
           std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
         };
       },
       QStringLiteral("학습 CD의 자막 파일이 잘려 있어 앞부분의 자막"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.spoil();
    EXPECT_EQ(Start(), c.starts);
    EXPECT_EQ(Screen(), c.starts ? SCREEN_MAIN : 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.startsWith(c.message)) << m_boxes[0].text.toStdString();
  }
}

TEST_F(MainDlgTest, SpeechOutputInUse) {
  m_boardResult = 1;
  m_answers = {MsgAnswer::No};
  // TtsIsEnable answers what every method answers; make only it fail.
  MakeDisc({});
  theAppPaths = CAppPaths();
  ASSERT_TRUE(theAppPaths.ReadProgramPath() && theAppPaths.FindDisc());
  struct BusyBoard : CFakeVantrelBoard {
    int TtsIsEnable() override { return 0; }
  };
  for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
    m_answers = {answer};
    MainDlgServices s = FakeServices();
    BusyBoard* board = nullptr;
    s.createBoard = [&] {
      auto b = std::make_unique<BusyBoard>();
      board = b.get();
      return b;
    };
    MakeWindow(s);
    const bool started = m_dlg->OnInitDialog();
    EXPECT_EQ(started, answer == MsgAnswer::Yes);
    EXPECT_EQ(m_boxes.back().buttons, MsgButtons::YesNo);
    const bool unprepared =
        std::find(board->m_calls.begin(), board->m_calls.end(), "TtsUnprepare()") != board->m_calls.end();
    EXPECT_EQ(unprepared, answer == MsgAnswer::Yes);
  }
}

// The main menu is painted while the speech engine still loads (it loads on a thread of
// its own); the engine's failure still ends the player, its message first, before the
// main menu becomes the current screen.
TEST_F(MainDlgTest, MainMenuIsPaintedWhileTheEngineLoads) {
  MakeDisc({});
  theAppPaths = CAppPaths();
  ASSERT_TRUE(theAppPaths.ReadProgramPath() && theAppPaths.FindDisc());
  // Holds the first initialisation until the window has been painted (or 5 s went by).
  struct SlowBoard : CFakeVantrelBoard {
    std::shared_future<void> painted;
    bool paintedFirst = false;
    int result = 1;
    int Initialize(QObject* window, const char* grammar, const char* asr, const char* tts) override {
      if (!paintedFirst) paintedFirst = painted.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
      CFakeVantrelBoard::Initialize(window, grammar, asr, tts);
      return result;
    }
  };
  struct PaintSpy : QObject {
    std::promise<void> painted;
    bool once = false;
    int screenAtPaint = -1;
    QString learnerLine;  // what the learner line said at the first paint
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() == QEvent::Paint && !once) {
        once = true;
        screenAtPaint = tv::g_nScreen;
        auto* line = watched->findChild<QLabel*>("reviewLine");
        if (line && line->isVisible()) learnerLine = line->text();
        painted.set_value();
      }
      return false;
    }
  };
  for (const bool engineWorks : {true, false}) {
    SCOPED_TRACE(engineWorks ? "engine starts" : "engine fails");
    m_boxes.clear();
    PaintSpy spy;
    MainDlgServices s = FakeServices();
    SlowBoard* board = nullptr;
    s.createBoard = [&] {
      auto b = std::make_unique<SlowBoard>();
      b->painted = spy.painted.get_future().share();
      b->result = engineWorks ? 1 : 0;
      board = b.get();
      return b;
    };
    MakeWindow(s);
    m_dlg->installEventFilter(&spy);
    EXPECT_EQ(m_dlg->OnInitDialog(), engineWorks);
    m_dlg->removeEventFilter(&spy);
    EXPECT_TRUE(board->paintedFirst);
    EXPECT_EQ(spy.screenAtPaint, 0);
    EXPECT_EQ(spy.learnerLine, "로그인하지 않았습니다");
    EXPECT_EQ(Screen(), engineWorks ? SCREEN_MAIN : 0);
    EXPECT_EQ(m_dlg->isVisible(), engineWorks);
    if (engineWorks) {
      EXPECT_TRUE(m_boxes.empty());
    } else {
      ASSERT_EQ(m_boxes.size(), 1u);
      EXPECT_EQ(m_boxes[0].text, QStringLiteral("Speaker or Microphone Module Not Found"));
    }
    m_dlg.reset();
  }
}

TEST_F(MainDlgTest, LearningScreensNeedALogIn) {
  ASSERT_TRUE(Start());
  for (int button : {1001, 1002, 1003, 1004, 1013}) {
    m_boxes.clear();
    m_player.ClearCalls();
    Press(button);
    EXPECT_EQ(Screen(), SCREEN_MAIN) << button;
    ASSERT_EQ(m_boxes.size(), 1u) << button;
    EXPECT_EQ(m_boxes[0].text, LOGIN_PLEASE);
    EXPECT_EQ(m_boxes[0].caption, "Talvenor");
    EXPECT_TRUE(m_player.Calls().empty()) << button;
  }
}

TEST_F(MainDlgTest, EnterAndEscapeNeverClose) {
  ASSERT_TRUE(Start());
  LogIn();
  GiveRoles();
  struct Case {
    int screen;
    int afterEscape;
  };
  const Case cases[] = {{10, 10}, {20, 20}, {30, 30}, {40, 40}, {50, 50}, {60, 60}, {70, 20}, {80, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    if (c.screen == 70 || c.screen == 80) {
      ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIE));
    }
    ASSERT_TRUE(m_dlg->SwitchScreen(c.screen));
    QTest::keyClick(m_dlg.get(), Qt::Key_Return);
    EXPECT_EQ(Screen(), c.screen);
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(Screen(), c.afterEscape);
    EXPECT_FALSE(m_dlg->IsEnded());
  }
}

TEST_F(MainDlgTest, FilmPlaysOnAmongTheFilmScreens) {
  ASSERT_TRUE(Start());
  LogIn();
  Press(menu_ids::FILM);
  Press(film_ids::PLAY);
  ASSERT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  m_player.Advance(12.5);
  m_player.ClearCalls();
  for (int screen : {70, 80, 20, 80, 70, 20}) ASSERT_TRUE(m_dlg->SwitchScreen(screen));
  EXPECT_EQ(m_player.CallCount("Pause"), 0);
  EXPECT_EQ(m_player.CallCount("SetCurrentPosition"), 0);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 12.5);
  // The play and pause buttons follow the film's state on coming back.
  EXPECT_EQ(m_dlg->Button(film_ids::PLAY)->GetDisplayState(), 2);
  EXPECT_EQ(m_dlg->Button(film_ids::PAUSE)->GetDisplayState(), 0);
}

TEST_F(MainDlgTest, HomeAndBackResumesWithTheCaptionShown) {
  ASSERT_TRUE(Start());
  LogIn();
  Press(menu_ids::FILM);
  Press(film_ids::PLAY);
  m_player.Advance(13.0);  // inside the second caption (12 ... 16 s)
  Press(film_ids::HOME);
  EXPECT_EQ(Screen(), SCREEN_MAIN);
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  EXPECT_DOUBLE_EQ(m_dlg->Users().SavedMoviePosition, 13.0);
  m_player.MoveTo(0);  // whatever moved the film meanwhile, the screen comes back to 13 s
  Press(menu_ids::FILM);
  EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 13.0);
  EXPECT_EQ(m_dlg->Slider(film_ids::SEEK)->GetPos(), 13);
  EXPECT_EQ(m_dlg->Slider(film_ids::SEEK)->GetText(), "00 : 13");
  EXPECT_EQ(m_dlg->Text(film_ids::CAPTION)->GetText(), QString::fromStdString(CaptionText(1, 1)) + "\r\n한");
}

TEST_F(MainDlgTest, SeekSliderRelease) {
  ASSERT_TRUE(Start());
  LogIn();
  struct Case {
    int entry, slider;
    int32_t state;
  };
  for (const Case& c : {Case{1001, 1030, PLAYSTATE_PLAYING}, Case{1009, 0, 0}, Case{1003, 1068, PLAYSTATE_PAUSED}}) {
    if (!c.slider) {
      Press(c.entry);
      continue;
    }
    Press(c.entry);
    m_dlg->OnWinMessage(CWinMessageEvent(WM_SKIN_SLIDER, uintptr_t(c.slider), 125));
    EXPECT_DOUBLE_EQ(m_player.GetCurrentPosition(), 125.0) << c.slider;
    EXPECT_EQ(m_player.GetPlayState(), c.state) << c.slider;
  }
}

TEST_F(MainDlgTest, VolumeReleaseShowsOnAllFiveSliders) {
  ASSERT_TRUE(Start());
  LogIn();
  Press(menu_ids::FILM);
  m_dlg->OnWinMessage(CWinMessageEvent(WM_SKIN_SLIDER, 1054, 32768));
  for (int id : {1054, 1149, 1062, 1067, 1073}) {
    EXPECT_EQ(m_dlg->Slider(id)->GetText(), "50") << id;
    EXPECT_EQ(m_dlg->Slider(id)->GetPos(), 32768) << id;
  }
}

TEST_F(MainDlgTest, PartButtons) {
  // One part: no second part to choose, and a message from the framework's box.
  ASSERT_TRUE(Start());
  EXPECT_FALSE(m_dlg->Button(menu_ids::SECOND_PART)->isEnabled());
  EXPECT_TRUE(m_dlg->Button(menu_ids::FIRST_PART)->isEnabled());
  Press(menu_ids::FIRST_PART);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, "전편과 후편이 없는 단편 CD 입니다.");
  EXPECT_EQ(m_boxes[0].caption, "Talvenor_Ani");

  // Two parts: either button changes to the other part and stays on the main menu.
  TearDown();
  SetUp();
  DiscLayout two;
  two.parts = 2;
  ASSERT_TRUE(Start(two));
  EXPECT_EQ(m_dlg->TitlePart(), 1);
  EXPECT_TRUE(m_dlg->Button(menu_ids::SECOND_PART)->isEnabled());
  for (int button : {1153, 1154, 1154}) {
    m_player.ClearCalls();
    Press(button);
    const int part = m_dlg->TitlePart();
    EXPECT_EQ(Screen(), SCREEN_MAIN);
    EXPECT_EQ(m_player.CallCount("SetFileName E:\\MPEGAV\\MUSIC0" + std::to_string(part) + ".dat"), 1);
    EXPECT_EQ(m_dlg->Text(menu_ids::TITLE)->GetText(), QString("Film part %1").arg(part));
  }
  EXPECT_EQ(m_dlg->TitlePart(), 2);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(MainDlgTest, ChoiceBoxesOfTheTitle) {
  DiscLayout layout;
  layout.captions = 70;
  layout.practice = 70;
  layout.roles = 3;
  ASSERT_TRUE(Start(layout));
  for (int box : {1122, 1123}) {
    const QStringList entries = Entries(m_dlg->Combo(box));
    ASSERT_EQ(entries.size(), 50) << box;
    EXPECT_EQ(entries.front(), "[1] " + QString::fromStdString(CaptionText(1, 0)));
    EXPECT_EQ(entries.back(), "[50] " + QString::fromStdString(CaptionText(1, 49)));
  }
  EXPECT_EQ(Entries(m_dlg->Combo(pron_ids::CHARACTER_BOX)), (QStringList{"[ALL]", "Role0", "Role1", "Role2", "복습"}));
  EXPECT_EQ(Entries(m_dlg->Combo(dict_ids::CHARACTER_BOX)),
            (QStringList{"[ALL]", "Role0", "Role1", "Role2", "[RANDOM]", "복습"}));
}

TEST_F(MainDlgTest, DiscRemovedWhileTheFilmPlays) {
  ASSERT_TRUE(Start());
  LogIn();
  Press(menu_ids::FILM);
  Press(film_ids::PLAY);
  m_player.Advance(3);
  std::filesystem::rename(m_disc, m_disc + "-out");
  m_player.ClearCalls();
  m_dlg->OnWinMessage(CWinMessageEvent(WM_DEVICECHANGE, 0x8004, 0));
  EXPECT_EQ(m_player.CallCount("Stop"), 1);
  ASSERT_FALSE(m_boxes.empty());
  EXPECT_EQ(m_boxes.back().text, INSERT_DISC);
  EXPECT_TRUE(m_dlg->IsEnded());  // the learner cancelled
}

TEST_F(MainDlgTest, DiscPromptRepeatsUntilTheDiscIsBack) {
  ASSERT_TRUE(Start());
  LogIn();
  Press(menu_ids::FILM);
  Press(film_ids::PLAY);
  std::filesystem::rename(m_disc, m_disc + "-out");
  int prompts = 0;
  m_onBox = [&](const MsgBoxRequest& r) {
    if (r.text != INSERT_DISC) return;
    // Commands during the reload do nothing.
    Press(film_ids::HOME);
    if (++prompts == 2) std::filesystem::rename(m_disc + "-out", m_disc);
  };
  m_answers = {MsgAnswer::Ok, MsgAnswer::Ok};
  Press(film_ids::CHANGE_DISC);  // change disc
  EXPECT_EQ(prompts, 2);
  EXPECT_FALSE(m_dlg->IsEnded());
  EXPECT_FALSE(m_dlg->IsBusy());
  EXPECT_EQ(Screen(), SCREEN_MOVIE);
  // At the film's start: the study lists' choice (run after every reload) puts it at the
  // first caption.
  EXPECT_LE(m_player.GetCurrentPosition(), 2.0);
  EXPECT_NE(m_player.GetPlayState(), PLAYSTATE_PLAYING);
  // The ejection's own notification came while the prompt was open; the watch is
  // armed again, and a later removal asks for the disc.
  EXPECT_TRUE(m_dlg->IsDeviceChangeArmed());
  m_onBox = nullptr;
  m_boxes.clear();
  std::filesystem::rename(m_disc, m_disc + "-out");
  m_dlg->OnWinMessage(CWinMessageEvent(WM_DEVICECHANGE, 0x8004, 0));
  ASSERT_FALSE(m_boxes.empty());
  EXPECT_EQ(m_boxes.front().text, INSERT_DISC);
}

// A learner who stays logged in across a part or a disc change: each film's marks go to
// its own record and file, and none is lost.
TEST_F(MainDlgTest, MarksFollowTheFilmAcrossPartAndDiscChanges) {
  DiscLayout two;
  two.parts = 2;
  m_editCaptions = [](int part, CaptionFileContent& c) {
    if (part == 2) c.Header.MovieId = 0x00430002u;  // the second part keeps a file of its own
  };
  ASSERT_TRUE(Start(two));
  LogInWithLists();
  CUserList& users = m_dlg->Users();
  users.RecordScore(SCORE_MODE_PRON, 1, 70);
  Press(menu_ids::SECOND_PART);  // the second part
  EXPECT_EQ(users.GetScoreRecord().ScoreKeyText, "0043");
  EXPECT_EQ(users.GetScoreRecord().PronCount, 0);
  users.RecordScore(SCORE_MODE_PRON, 0, 90);
  Press(menu_ids::FIRST_PART);  // the first part again: its mark is there
  EXPECT_EQ(users.GetScoreRecord().ScoreKeyText, "0042");
  EXPECT_EQ(users.GetScoreRecord().PronCount, 1);
  EXPECT_EQ(users.GetScoreRecord().PronDone[1], 1);
  EXPECT_TRUE(std::filesystem::exists(m_install + "/user/000043.usr"));

  // Another disc on the film screen.
  Press(menu_ids::FILM);
  std::filesystem::rename(m_disc, m_disc + "-first");
  m_editCaptions = [](int, CaptionFileContent& c) { c.Header.MovieId = 0x00770001u; };
  MakeDisc(DiscLayout{});
  m_answers = {MsgAnswer::Ok};
  Press(film_ids::CHANGE_DISC);
  ASSERT_FALSE(m_dlg->IsEnded());
  EXPECT_EQ(users.GetScoreRecord().ScoreKeyText, "0077");
  EXPECT_EQ(users.GetScoreRecord().PronCount, 0);
  EXPECT_TRUE(std::filesystem::exists(m_install + "/user/000042.usr"));
}

TEST_F(MainDlgTest, ChangingTheDiscOnRolePlayEndsOnTheMainMenu) {
  ASSERT_TRUE(Start());
  LogIn();
  GiveRoles();
  Press(menu_ids::ROLE_PLAY);
  ASSERT_EQ(Screen(), SCREEN_ROLE);
  m_answers = {MsgAnswer::Ok};
  Press(role_ids::CHANGE_DISC);
  EXPECT_EQ(Screen(), SCREEN_MAIN);
  EXPECT_FALSE(m_dlg->IsEnded());
}

TEST_F(MainDlgTest, ExitQuestion) {
  ASSERT_TRUE(Start());
  LogIn();
  Press(menu_ids::FILM);
  Press(film_ids::PLAY);
  m_answers = {MsgAnswer::No};
  Press(film_ids::CLOSE);
  EXPECT_EQ(m_boxes.back().text, EXIT_QUESTION);
  EXPECT_EQ(m_boxes.back().buttons, MsgButtons::YesNo);
  EXPECT_FALSE(m_dlg->IsEnded());
  EXPECT_EQ(m_player.GetPlayState(), PLAYSTATE_PAUSED);
  m_answers = {MsgAnswer::Yes};
  Press(film_ids::CLOSE);
  EXPECT_TRUE(m_dlg->IsEnded());
}

TEST_F(MainDlgTest, TheExitQuestionPausesTheFilmButOnTheWholeScreen) {
  ASSERT_TRUE(Start());
  LogIn();
  const struct {
    int screen;
    int32_t after;
  } cases[] = {{SCREEN_MOVIE, PLAYSTATE_PAUSED}, {SCREEN_MOVIEFS2, PLAYSTATE_PAUSED}, {SCREEN_MOVIEFS, PLAYSTATE_PLAYING}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIE));
    Press(film_ids::PLAY);
    // Among the film screens the film plays on.
    if (c.screen != SCREEN_MOVIE) {
      ASSERT_TRUE(m_dlg->SwitchScreen(c.screen));
    }
    ASSERT_EQ(m_player.GetPlayState(), PLAYSTATE_PLAYING);
    m_answers = {MsgAnswer::No};
    EXPECT_FALSE(m_dlg->ConfirmExit());
    EXPECT_EQ(m_player.GetPlayState(), c.after);
  }
}

TEST_F(MainDlgTest, ThePointerAtTheBottomOfTheWholeScreenBringsUpTheControlBar) {
  ASSERT_TRUE(Start());
  LogIn();
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MOVIEFS));
  auto move = [this](int x, int y) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_dlg.get(), &e);
  };
  // Over the window (its caption line) only the bottom edge counts.
  move(10, 10);
  EXPECT_EQ(Screen(), SCREEN_MOVIEFS);
  move(10, 747);
  EXPECT_EQ(Screen(), SCREEN_MOVIEFS);
  move(10, 748);
  EXPECT_EQ(Screen(), SCREEN_MOVIEFS2);
  // The bar stays while the pointer moves over it.
  move(10, 700);
  EXPECT_EQ(Screen(), SCREEN_MOVIEFS2);
}

TEST_F(MainDlgTest, IndicatorTimerOnTheMainMenuChangesNothing) {
  ASSERT_TRUE(Start());
  m_dlg->RoleScreen().SetIndicator(1);
  ASSERT_TRUE(m_dlg->IsTimerActive(TIMER_INDICATOR));
  QTest::qWait(1700);
  EXPECT_EQ(m_dlg->Text(role_ids::INDICATOR)->GetState(), 1);
  EXPECT_EQ(m_dlg->Meter(role_ids::METER)->GetState(), 0);
  EXPECT_TRUE(m_dlg->IsTimerActive(TIMER_INDICATOR));
}

TEST_F(MainDlgTest, SpaceNeverPressesAButton) {
  ASSERT_TRUE(Start());
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  EXPECT_TRUE(QApplication::sendEvent(m_dlg->Control(menu_ids::FILM), &space));
  // The dictation's answer edit still takes spaces.
  QLineEdit* edit = m_dlg->AnswerEdit();
  edit->setText("a");
  edit->end(false);
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(edit, &typed);
  EXPECT_EQ(edit->text(), "a ");
}

TEST(FormatTimeTest, MinutesAndSeconds) {
  const std::pair<int, const char*> cases[] = {{0, "00 : 00"}, {125, "02 : 05"}, {3725, "62 : 05"}, {-3, "00 : 00"}};
  for (const auto& [s, text] : cases) EXPECT_EQ(FormatTime(s), text) << s;
}

}  // namespace
}  // namespace tv::test
