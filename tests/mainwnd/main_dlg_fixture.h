#pragma once
// A main window on fakes: a private registry store, an installation folder with the
// default skin from the build, a learning disc as a mapped folder with caption files
// made by the caption writer (a test can edit them before they are written), the fake
// film player, the fake speech engine (or the program's own) and a fake mixer. Message
// boxes are answered from a queue and recorded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "board/grammar.h"
#include "audio/fake_mixer_device.h"
#include "audio/microphone_mixer.h"
#include "audio/output_volume.h"
#include "captions/caption_file.h"
#include "dialogs/login_dlg.h"
#include "learning/caption_list_box.h"
#include "learning/dict_screen.h"
#include "learning/study_choice.h"
#include "mainwnd/main_controls.h"
#include "mainwnd/main_dlg.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "qt_modal.h"
#include "skin/screen_table.h"
#include "playback/fake_media_player.h"
#include "speech/fake_vantrel_board.h"
#include "temp_dir.h"

namespace tv::test {

struct DiscLayout {
  int parts = 1;
  int captions = 6;       // per part, 10 s apart, 4 s long, from 2 s
  int practice = 3;       // practice sentences of part 1
  int roles = 2;          // role-play units (characters) of part 1
  double duration = 200;  // of each part's film
};

struct RecordedBox {
  QString caption;
  QString text;
  MsgButtons buttons;
};

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "mainwnd_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class MainDlgFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // A fresh folder each time, also when a test starts over with another disc.
    m_dir = std::make_unique<TempDir>();
    m_boxes.clear();
    m_answers.clear();
    m_opened.clear();
    m_onBox = nullptr;
    m_player = CFakeMediaPlayer();
    m_boardResult = 1;
    m_editCaptions = nullptr;
    m_realEngine = false;
    m_playSound = nullptr;
    ::setenv("TALVENOR_REGISTRY_DIR", (*m_dir / "registry").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (*m_dir / "run").c_str(), 1);
    ::setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    std::filesystem::create_directories(*m_dir / "run");
    m_install = *m_dir / "install";
    std::filesystem::create_directories(m_install + "/user");
    std::filesystem::create_directories(m_install + "/board");
    const char* build = std::getenv("TALVENOR_BUILD_DIR");
    ASSERT_TRUE(build) << "TALVENOR_BUILD_DIR names the build with the default skin";
    std::filesystem::copy(std::string(build) + "/skin", m_install + "/skin",
                          std::filesystem::copy_options::recursive);
    RegKey key;
    ASSERT_EQ(key.Create(RegHive::CurrentUser, PLAYER_REGISTRY_KEY), REG_ERROR_SUCCESS);
    key.SetString("Program Path", m_install);
    SetMessageBoxHandler([this](const MsgBoxRequest& r) {
      m_boxes.push_back({r.caption, r.text, r.buttons});
      if (m_onBox) m_onBox(r);
      if (m_answers.empty()) {
        return r.buttons == MsgButtons::Ok ? MsgAnswer::Ok
               : r.buttons == MsgButtons::OkCancel ? MsgAnswer::Cancel
                                                   : MsgAnswer::No;
      }
      MsgAnswer a = m_answers.front();
      m_answers.pop_front();
      return a;
    });
  }

  void TearDown() override {
    m_dlg.reset();
    SetMessageBoxHandler(nullptr);
    ::unsetenv("TALVENOR_REGISTRY_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
  }

  static std::string CaptionText(int part, int i) {
    return "Line " + std::to_string(i + 1) + " of part " + std::to_string(part) + ".";
  }

  void MakeDisc(const DiscLayout& layout) {
    m_layout = layout;
    m_disc = *m_dir / "disc";
    std::filesystem::create_directories(m_disc + "/Ext");
    std::filesystem::create_directories(m_disc + "/MPEGAV");
    std::ofstream(m_disc + "/Ext/cap01.grm") << board::FormatGrammar({});
    for (int part = 1; part <= layout.parts; ++part) {
      CaptionFileContent c;
      c.Header.MovieId = 0x00420000u + uint32_t(part);
      c.Title = "Film part " + std::to_string(part);
      c.Header.ScoreSlotCount = layout.captions;  // a score slot per caption
      for (int i = 0; i < layout.captions; ++i)
        c.Captions.push_back({-1, 2.0 + 10.0 * i, 6.0 + 10.0 * i, {CaptionText(part, i), "\xC7\xD1"}});
      const int roles = part == 1 ? layout.roles : 1;
      for (int r = 0; r < roles; ++r) {
        c.RoleBase.push_back({r, "Role" + std::to_string(r)});
        CaptionFileRolePlay rp;
        rp.Role = r;
        // Descending numbers of lines keep the file's order after loading.
        for (int i = r; i < layout.captions; i += roles) rp.Captions.push_back(i);
        c.RolePlays.push_back(rp);
      }
      const int practice = part == 1 ? layout.practice : 1;
      for (int k = 0; k < practice; ++k) c.PracticeSentences.push_back(k % layout.captions);
      if (m_editCaptions) m_editCaptions(part, c);
      ASSERT_TRUE(WriteCaptionFile(m_disc + "/Ext/capt0" + std::to_string(part) + ".c42", c));
      if (!m_realEngine) std::ofstream(m_disc + "/Ext/cap0" + std::to_string(part) + ".grm") << board::FormatGrammar({});
      m_player.AddFilm("E:\\MPEGAV\\MUSIC0" + std::to_string(part) + ".dat", layout.duration);
    }
    if (m_breakDisc) m_breakDisc();
    RegKey key;
    ASSERT_EQ(key.Create(RegHive::CurrentUser, DRIVES_KEY), REG_ERROR_SUCCESS);
    key.SetString("E", m_disc);
  }

  // Builds the window and runs its initialisation; false when it ended there.
  bool Start(const DiscLayout& layout = {}) {
    MakeDisc(layout);
    theAppPaths = CAppPaths();
    EXPECT_TRUE(theAppPaths.ReadProgramPath());
    EXPECT_TRUE(theAppPaths.FindDisc());
    MainDlgServices s = FakeServices();
    if (!m_realEngine) s.createBoard = [this] {
      auto board = std::make_unique<CFakeVantrelBoard>();
      m_board = board.get();
      m_board->m_result = m_boardResult;
      return board;
    };
    MakeWindow(s);
    return m_dlg->OnInitDialog();
  }

  // The window's services on the test's fakes (film player, mixers, the desktop's open,
  // the feedback sounds when the test plays them), the desktop left as it is; the
  // speech engine is the caller's.
  MainDlgServices FakeServices() {
    MainDlgServices s;
    s.createPlayer = [this](QWidget* parent) {
      return MainDlgServices::Film{new QWidget(parent), &m_player};
    };
    s.mixer = &m_mic;
    s.volume = &m_volume;
    s.shellOpen = [this](const std::string& target, const std::string&) {
      m_opened.push_back(target);
      return QString();
    };
    if (m_playSound) s.playSound = m_playSound;
    s.changeDisplayMode = false;
    s.watchDevices = false;
    s.showSplash = false;
    return s;
  }
  // The window on those services, at 1024 x 768, not yet initialised.
  void MakeWindow(const MainDlgServices& s) {
    m_dlg = std::make_unique<CMainDlg>(s);
    m_dlg->SetScreenSize(QSize(1024, 768));
  }

  void LogIn(const std::string& name = "Mina") {
    CUserList& users = m_dlg->Users();
    users.AddUser(name);
    ASSERT_TRUE(users.SelectUser(name));
  }

  // The learner plays the first character, so role-play opens without its dialog.
  void GiveRoles() {
    LearnerRoles& roles = m_dlg->Roles();
    roles.count = 1;
    roles.roles[0] = 0;
    roles.names[0] = "Role0";
    ASSERT_TRUE(m_dlg->CaptionList()->SetRoles(roles.count, roles.roles.data(), roles.names.data()));
  }

  // Logs in as the main window's log-in does for the screens: a score record for the
  // film and both study lists on "[ALL]", the dictation's sentence prepared.
  void LogInWithLists(const std::string& name = "Mina") {
    LogIn(name);
    ASSERT_TRUE(m_dlg->Users().PrepareScores(&m_dlg->Captions()));
    CDictationScreen& dict = m_dlg->DictScreen();
    ResetStudyChoices(*m_dlg, [&dict] { dict.PrepareCurrentSentence(); });
  }

  // The learner logs in through the main menu's log-in dialog (added to the list
  // first when new), as a click on its log-in area does.
  void LogInThroughTheDialog(const std::string& name) {
    m_dlg->Users().AddUser(name);
    tv_test::WhenModal<CLoginDlg>([name](CLoginDlg* d) {
      d->NameEdit()->setText(QString::fromStdString(name));
      QTest::mouseClick(d, Qt::LeftButton, {}, CLoginDlg::LoginHitRects()[CLoginDlg::HIT_LOGIN].Center());
    });
    ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MAIN));
    Press(menu_ids::LOGIN);
    ASSERT_EQ(m_dlg->Users().GetCurrentUserName(), name);
  }

  // A sound of the installation ("ready", "true", "false"): a quiet tone.
  void AddSound(const std::string& name, double seconds) {
    std::filesystem::create_directories(m_install + "/Sound");
    const uint32_t rate = 16000, n = uint32_t(seconds * rate), bytes = n * 2;
    std::ofstream f(m_install + "/Sound/" + name + ".wav", std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < n; ++i) u16(uint16_t(int16_t((i / 20) % 2 ? 800 : -800)));
  }
  void AddReadySound(double seconds) { AddSound("ready", seconds); }

  // Delivers what has been posted (the engine's messages, posted commands).
  static void Deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  // What a skin button posts when clicked, delivered at once.
  void Press(int id) { m_dlg->OnCommand(id); }

  int Screen() const { return g_nScreen; }
  bool SawBox(const QString& text) const {
    for (const RecordedBox& b : m_boxes)
      if (b.text == text) return true;
    return false;
  }
  static QStringList Entries(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
  }

  std::unique_ptr<TempDir> m_dir;
  std::string m_install;
  std::string m_disc;
  DiscLayout m_layout;
  CFakeMediaPlayer m_player;
  CFakeVantrelBoard* m_board = nullptr;
  int m_boardResult = 1;
  std::function<void()> m_breakDisc;  // run once the disc is made, to spoil it
  // Called with each part's caption file content before it is written.
  std::function<void(int part, CaptionFileContent&)> m_editCaptions;
  // The engine of the program (with the settings of the environment) instead of the
  // fake; m_board stays null and the test writes the disc's grammars itself.
  bool m_realEngine = false;
  // The window's feedback sound player, when a test records the sounds instead.
  std::function<void(const std::string& path, std::function<void()> done)> m_playSound;
  CFakeMixerSystem m_mixers;
  CMicrophoneMixer m_mic{m_mixers};
  CDlLibraryLoader m_loader;
  COutputVolume m_volume{MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_mixers, m_loader};
  std::vector<RecordedBox> m_boxes;
  std::deque<MsgAnswer> m_answers;
  std::function<void(const MsgBoxRequest&)> m_onBox;
  std::vector<std::string> m_opened;
  std::unique_ptr<CMainDlg> m_dlg;
};

}  // namespace tv::test
