// The settings dialog on a fake sound card: the level boxes, the device name, the
// microphone optimisation and its two messages, and the command around the dialog.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "audio/fake_mixer_device.h"
#include "audio/microphone_mixer.h"
#include "dialogs/dialog_result.h"
#include "dialogs/settings_command.h"
#include "dialogs/settings_dlg.h"
#include "platform/msgbox.h"
#include "skin/bmp_writer.h"
#include "users/user_list.h"

#include "temp_dir.h"

namespace tv {
namespace {

// The tests drive a real settings dialog and microphone mixer on top of an in-memory card model,
// with real mouse and key events. A test first calls BuildCard, which fills the model and opens
// the mixer, and then shows the dialog modally with a script that a zero timer starts inside its
// event loop. Message boxes are answered at once by a handler that stores them in m_boxes. The
// checks afterwards compare the dialog's result, the stored boxes and the values written to the
// card.
constexpr int PICTURE_WIDTH = 440;
constexpr int PICTURE_HEIGHT = 380;

constexpr uint32_t RECORDING_LINE = 1;
constexpr uint32_t LINE_IN = 0x101;
constexpr uint32_t MIC_LINE = 0x102;
constexpr uint32_t SELECTOR = 3;
constexpr uint32_t MIC_VOLUME = 0x201;

const QString SKIN_ERROR = QString::fromUtf8("스킨 이미지 오류입니다.\r\n\r\nTalvenor를 다시 설치하십시요.");
const QString MIC_FAILED = QString::fromUtf8("마이크 선정 실패");
const QString MIC_DONE = QString::fromUtf8("마이크 최적화 성공");

// QApplication keeps references to argc and argv, so these are static and live as long as it does.
// One instance serves the whole process and is not deleted.
QApplication& App() {
  static int argc = 1;
  static char name[] = "settings_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The picture is one flat colour because only its presence and size matter here: the dialog is
// expected to take its size from it.
void WriteConfigPicture(const std::string& skin) {
  std::vector<uint32_t> pixels(size_t(PICTURE_WIDTH) * PICTURE_HEIGHT, 0x304050);
  std::filesystem::create_directories(skin + "/other");
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before a dialog reads it.
  std::ofstream(skin + "/other/config.bmp", std::ios::binary)
      << EncodeBmp24(PICTURE_WIDTH, PICTURE_HEIGHT, pixels);
}

class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    setenv("TALVENOR_REGISTRY_DIR", m_registry.Path().c_str(), 1);
    setenv("TALVENOR_MOUNT_TABLE", "/dev/null", 1);
    WriteConfigPicture(m_skin.Path());
    // The handler captures this fixture, which dies with its test, so TearDown has to remove it.
    SetMessageBoxHandler([this](const MsgBoxRequest& box) {
      m_boxes.push_back(box);
      return MsgAnswer::Ok;
    });
  }
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  // A card with a recording side: line in and a microphone behind a selector of the
  // given type (0: no selector at all).
  void BuildCard(uint32_t selectorType, bool micVolume = true) {
    MixerModel& m = m_mixers.Model();
    m.name = "Onboard Audio";
    const uint32_t rec = m.AddDestination(RECORDING_LINE, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording", 2);
    m.AddSource(rec, LINE_IN, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In", 2);
    m.AddSource(rec, MIC_LINE, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Mic", 1);
    if (micVolume) m.AddControl(MIC_LINE, MIC_VOLUME, MIXERCONTROL_CONTROLTYPE_VOLUME, "Mic Volume", 1, 65536);
    // Line In is item 0 and the microphone item 1, so selector values {0, 1} mean that the
    // microphone alone is chosen.
    if (selectorType)
      m.AddSelector(RECORDING_LINE, SELECTOR, selectorType, "Recording Source",
                    {{LINE_IN, "Line In"}, {MIC_LINE, "Mic"}});
    // Open comes last, when the model is complete. A failed assertion here leaves BuildCard but
    // not the calling test. The case with a device count of 0 passes through here too, so Open is
    // expected to succeed without a card.
    ASSERT_TRUE(m_mixer.Open());
  }

  // Runs the dialog modally; the script acts inside it. Still open afterwards: -1.
  int Run(const std::function<void(CSettingsDlg&)>& script, int level = 0, std::string skin = {}) {
    CSettingsDlg dialog(nullptr, skin.empty() ? m_skin.Path() : skin);
    EXPECT_TRUE(dialog.SetMixer(&m_mixer));
    dialog.m_nStudyLevel = level;
    // Queued before DoModal, the script runs in the dialog's own event loop. With the dialog as
    // context, the timer is dropped when the dialog dies, so the script does not run if DoModal
    // returns without a loop.
    QTimer::singleShot(0, &dialog, [&] {
      script(dialog);
      // A script that closes nothing would leave DoModal waiting forever. The value -1 differs
      // from the OK and Cancel results and from the 0 of a dialog that did not open.
      if (dialog.isVisible()) dialog.done(-1);
    });
    const int result = dialog.DoModal();
    // Copied whatever the result was, because the dialog is gone once Run returns.
    m_lastLevel = dialog.m_nStudyLevel;
    return result;
  }

  // The HIT_ values serve as indexes into SettingsHitRects, so the two must keep the same order.
  // The click goes to the dialog itself, in its own coordinates.
  static void ClickArea(CSettingsDlg& d, int hit) {
    QTest::mouseClick(&d, Qt::LeftButton, {}, CSettingsDlg::SettingsHitRects()[size_t(hit)].Center());
  }
  static void ClickLevel(CSettingsDlg& d, int level) {
    QCheckBox* box = d.LevelBox(level);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
  }
  static std::vector<bool> Checked(CSettingsDlg& d) {
    return {d.LevelBox(0)->isChecked(), d.LevelBox(1)->isChecked(), d.LevelBox(2)->isChecked()};
  }

  TempDir m_registry, m_skin;
  CFakeMixerSystem m_mixers;
  // Built on m_mixers, so it must stay declared after it: members are constructed in this order
  // and destroyed in reverse.
  CMicrophoneMixer m_mixer{m_mixers};
  std::vector<MsgBoxRequest> m_boxes;
  // Starts at a level that no test passes in, so a value that Run did not set stands out.
  int m_lastLevel = -9;
};

TEST_F(SettingsDialog, PictureAndMixerAreNeededToOpen) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX);
  bool ran = false;
  EXPECT_EQ(Run([&](CSettingsDlg&) { ran = true; }, 0, m_skin.Path() + "/none"), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0].text, SKIN_ERROR);
  EXPECT_EQ(m_boxes[0].caption, "Talvenor");

  // No mixer: 0 without a word; without the picture as well, the picture's message.
  CSettingsDlg dialog(nullptr, m_skin.Path());
  EXPECT_FALSE(dialog.SetMixer(nullptr));
  EXPECT_EQ(dialog.DoModal(), 0);
  EXPECT_EQ(m_boxes.size(), 1u);
  // This dialog gets no mixer either, yet the picture's message is expected, which fixes the order
  // of the checks: picture first, then mixer. The count goes from 1 to 2 because m_boxes is not
  // cleared in between.
  CSettingsDlg broken(nullptr, m_skin.Path() + "/none");
  EXPECT_EQ(broken.DoModal(), 0);
  EXPECT_EQ(m_boxes.size(), 2u);
  EXPECT_FALSE(ran);
}

TEST_F(SettingsDialog, OpensOnTheLevelWithTheDeviceName) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX);
  struct Case {
    int level;
    std::vector<bool> checked;
  } cases[] = {
      {-1, {false, false, false}}, {0, {true, false, false}}, {1, {false, true, false}},
      {2, {false, false, true}},   {3, {false, false, false}},
  };
  for (const Case& c : cases) {
    // The script closes nothing, so Run ends each of these dialogs with -1; the result is of no
    // interest here.
    Run([&](CSettingsDlg& d) {
      EXPECT_EQ(Checked(d), c.checked) << c.level;
      EXPECT_EQ(d.DeviceNameLabel()->text(), "Onboard Audio");
      EXPECT_EQ(d.size(), QSize(PICTURE_WIDTH, PICTURE_HEIGHT));
    }, c.level);
  }
  // Opening looked the microphone line up.
  EXPECT_EQ(m_mixer.RecordingSourceCount(), 2);
  EXPECT_EQ(m_mixer.MicrophoneLineId(), MIC_LINE);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SettingsDialog, ChoosingALevelKeepsOneBoxChecked) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX);
  int result = Run([&](CSettingsDlg& d) {
    ClickLevel(d, 2);
    EXPECT_EQ(Checked(d), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(d.m_nStudyLevel, 2);
    // A plain QCheckBox would clear itself on the second click, so the dialog has to set it again.
    ClickLevel(d, 2);  // the chosen box again: stays chosen
    EXPECT_EQ(Checked(d), (std::vector<bool>{false, false, true}));
    ClickLevel(d, 0);
    EXPECT_EQ(Checked(d), (std::vector<bool>{true, false, false}));
    // The members behind the boxes must agree with the widgets: their sum is 1 when exactly one is
    // set.
    EXPECT_EQ(d.m_bLevel0 + d.m_bLevel1 + d.m_bLevel2, 1);
    ClickArea(d, CSettingsDlg::HIT_OK);
  }, 1);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(m_lastLevel, 0);
  EXPECT_EQ(Run([&](CSettingsDlg& d) { ClickArea(d, CSettingsDlg::HIT_CANCEL); }), IDCANCEL);
  EXPECT_EQ(Run([&](CSettingsDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }), IDCANCEL);
}

// Each case starts with Line In chosen, {1, 0}. A mux holds one choice, so it ends at {0, 1}; a
// mixer allows several, so the microphone is added and the result is {1, 1}. A missing volume
// control still counts as success, while a missing selector is a failure that also leaves the
// volume at 0.
TEST_F(SettingsDialog, MicrophoneOptimisation) {
  struct Case {
    const char* name;
    uint32_t selector;
    bool micVolume;
    std::set<FakeMixerCall> failing;
    unsigned devices;
    QString message;
    std::vector<uint32_t> selection;  // the selector afterwards (empty: none written)
    std::vector<uint32_t> volume;
  } cases[] = {
      {"mux", MIXERCONTROL_CONTROLTYPE_MUX, true, {}, 1, MIC_DONE, {0, 1}, {43689}},
      {"mixer", MIXERCONTROL_CONTROLTYPE_MIXER, true, {}, 1, MIC_DONE, {1, 1}, {43689}},
      {"no volume control", MIXERCONTROL_CONTROLTYPE_MUX, false, {}, 1, MIC_DONE, {0, 1}, {}},
      {"no selector", 0, true, {}, 1, MIC_FAILED, {}, {0}},
      {"selection refused", MIXERCONTROL_CONTROLTYPE_MUX, true, {FakeMixerCall::SetValues}, 1, MIC_FAILED, {}, {0}},
      {"no sound card", MIXERCONTROL_CONTROLTYPE_MUX, true, {}, 0, MIC_FAILED, {}, {0}},
  };
  for (const Case& c : cases) {
    m_boxes.clear();
    // The same model and mixer serve all cases, so the earlier card and its writes are cleared
    // first. The failures and the device count are set before BuildCard because it opens the
    // mixer.
    m_mixers.Model().Clear();
    m_mixers.State().writes.clear();
    m_mixers.State().failing = c.failing;
    m_mixers.State().deviceCount = c.devices;
    BuildCard(c.selector, c.micVolume);
    if (c.selector) m_mixers.Model().FindControl(SELECTOR)->values = {1, 0};
    int result = Run([&](CSettingsDlg& d) {
      if (c.devices == 0) {
        EXPECT_EQ(d.DeviceNameLabel()->text(), QString::fromUtf8("사운드 카드를 찾을 수 없습니다.")) << c.name;
      }
      ClickArea(d, CSettingsDlg::HIT_OPTIMISE);
      EXPECT_TRUE(d.isVisible()) << c.name << ": the dialog stays open";
    });
    // -1 comes from Run's own closing, which confirms that neither the optimisation nor its
    // message ended the dialog.
    EXPECT_EQ(result, -1);
    ASSERT_EQ(m_boxes.size(), 1u) << c.name;
    EXPECT_EQ(m_boxes[0].text, c.message) << c.name;
    EXPECT_EQ(m_boxes[0].caption, "Talvenor");
    // Without a device the card's values are not compared, so the volume given in that row of the
    // table is not used.
    if (c.devices == 0) continue;
    if (!c.selection.empty()) {
      EXPECT_EQ(m_mixers.State().Values(SELECTOR), c.selection) << c.name;
    }
    if (c.micVolume) {
      EXPECT_EQ(m_mixers.State().Values(MIC_VOLUME), c.volume) << c.name;
    }
  }
}

// The optimisation is written to the card as soon as its area is clicked, so Cancel has nothing to
// hold back: {1, 0} has become {0, 1} and stays so.
TEST_F(SettingsDialog, OptimisationStaysAfterCancel) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX);
  m_mixers.Model().FindControl(SELECTOR)->values = {1, 0};
  EXPECT_EQ(Run([&](CSettingsDlg& d) {
              ClickArea(d, CSettingsDlg::HIT_OPTIMISE);
              ClickArea(d, CSettingsDlg::HIT_CANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(m_mixers.State().Values(SELECTOR), (std::vector<uint32_t>{0, 1}));
}

// The command maps the stored confidence to the dialog's index and back, and takes
// the level only after OK.
TEST_F(SettingsDialog, SettingsCommand) {
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX);
  CUserList users;
  auto run = [&](const std::function<void(CSettingsDlg&)>& script, std::string skin = {}) {
    // The command creates the dialog itself, so the script finds it as the active modal widget.
    // The timer has no context object and holds the script by reference, so use this helper just
    // where the dialog opens; the case without a picture calls the command directly.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<CSettingsDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      script(*d);
      if (d->isVisible()) d->done(IDCANCEL);
    });
    return RunSettingsCommand(nullptr, m_mixer, skin.empty() ? m_skin.Path() : skin, users);
  };
  // A stored value outside the three known ones opens at index 0, and OK then stores that index's
  // value: 1234 becomes 3000. Cancel leaves 1234 as it was.
  struct Case {
    int stored, index, afterOk;
  } cases[] = {{3000, 0, 3000}, {4000, 1, 4000}, {5000, 2, 5000}, {1234, 0, 3000}, {0, 0, 3000}};
  for (const Case& c : cases) {
    users.iCncConf = c.stored;
    users.iStudyLevel = 1;
    EXPECT_EQ(run([&](CSettingsDlg& d) {
                EXPECT_EQ(d.m_nCncConfIndex, c.index) << c.stored;
                ClickArea(d, CSettingsDlg::HIT_CANCEL);
              }),
              IDCANCEL);
    EXPECT_EQ(users.iCncConf, c.stored) << "Cancel changes nothing";
    EXPECT_EQ(run([&](CSettingsDlg& d) { ClickArea(d, CSettingsDlg::HIT_OK); }), IDOK);
    EXPECT_EQ(users.iCncConf, c.afterOk) << c.stored;
    EXPECT_EQ(users.iStudyLevel, 1);
  }

  // A level chosen and cancelled is not taken; chosen and confirmed it is.
  EXPECT_EQ(run([&](CSettingsDlg& d) {
              ClickLevel(d, 2);
              ClickArea(d, CSettingsDlg::HIT_CANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(users.iStudyLevel, 1);
  EXPECT_EQ(run([&](CSettingsDlg& d) {
              ClickLevel(d, 2);
              ClickArea(d, CSettingsDlg::HIT_OK);
            }),
            IDOK);
  EXPECT_EQ(users.iStudyLevel, 2);

  // A stored level outside 0..2 opens with no box checked and survives OK.
  users.iStudyLevel = 7;
  EXPECT_EQ(run([&](CSettingsDlg& d) {
              EXPECT_EQ(Checked(d), (std::vector<bool>{false, false, false}));
              ClickArea(d, CSettingsDlg::HIT_OK);
            }),
            IDOK);
  EXPECT_EQ(users.iStudyLevel, 7);

  // Without the picture: 0, and nothing changes.
  users.iCncConf = 1234;
  EXPECT_EQ(RunSettingsCommand(nullptr, m_mixer, m_skin.Path() + "/none", users), 0);
  EXPECT_EQ(users.iCncConf, 1234);
}

// The skin the build generates carries a settings picture that holds every area and
// control.
TEST_F(SettingsDialog, OpensOnTheGeneratedSkin) {
  // An unset variable gives an empty path, and the test is then skipped rather than failed, as it
  // is when the skin has not been generated.
  const char* build = std::getenv("TALVENOR_BUILD_DIR");
  std::string skin = build ? std::string(build) + "/skin/ani" : std::string();
  if (skin.empty() || !std::filesystem::exists(skin + "/other/config.bmp"))
    GTEST_SKIP() << "no generated skin in this build";
  BuildCard(MIXERCONTROL_CONTROLTYPE_MUX);
  int result = Run([&](CSettingsDlg& d) {
    for (const HitRect& r : CSettingsDlg::SettingsHitRects()) {
      EXPECT_LE(r.right, d.width());
      EXPECT_LE(r.bottom, d.height());
    }
    // The casts give both pointers one type, which the braced list needs. A child's geometry is in
    // its parent's coordinates, so it can be held against the dialog's rect.
    for (QWidget* w : {static_cast<QWidget*>(d.LevelBox(2)), static_cast<QWidget*>(d.DeviceNameLabel())})
      EXPECT_TRUE(d.rect().contains(w->geometry()));
    ClickArea(d, CSettingsDlg::HIT_OK);
  }, 1, skin);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
}  // namespace tv
