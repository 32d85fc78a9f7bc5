/*
 * Runs the player's start-up inside the test process and checks which message boxes it raises and
 * whether the main dialog is reached. A handler takes the learner's place: it records each request
 * in m_boxes and answers through m_onBox, or with OK when that is unset. A test prepares the
 * registry and drives, then calls Start(), and may still change a drive from m_onBox while a
 * prompt is up.
 */
#include <QApplication>
#include "app/player_app.h"
#include "app_fixture.h"
#include "platform/msgbox.h"

namespace {

const QString kDiscPrompt = QStringLiteral(
    "CD-ROM에 학습 CD 타이틀을 삽입하신 후 확인 버튼을 눌러주세요.\r\n취소버튼을 누르시면 종료됩니다.");

// QApplication keeps using argc and argv for its whole life, so they have static storage.
int g_argc = 1;
char g_arg0[] = "app_tests";
char* g_argv[] = {g_arg0, nullptr};

class PlayerApp : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Qt allows one application object per process, but SetUp runs before each test.
    static QApplication* app = new QApplication(g_argc, g_argv);
    (void)app;
    tv::SetMessageBoxHandler([this](const tv::MsgBoxRequest& r) {
      m_boxes.push_back(r);
      tv::MsgAnswer a = m_onBox ? m_onBox(r) : tv::MsgAnswer::Ok;
      return a;
    });
  }
  void TearDown() override {
    // The handler captures this, so it must go before the fixture does.
    tv::SetMessageBoxHandler(nullptr);
    AppFixture::TearDown();
  }
  // Runs the start-up; true when the main dialog was reached.
  bool Start() {
    bool reached = false;
    CPlayerApp app([&] { reached = true; });
    EXPECT_FALSE(app.InitInstance());  // always false: the process ends after it
    return reached;
  }

  std::vector<tv::MsgBoxRequest> m_boxes;
  std::function<tv::MsgAnswer(const tv::MsgBoxRequest&)> m_onBox;
};

TEST_F(PlayerApp, WithoutProgramPathItEndsSilently) {
  EXPECT_FALSE(Start());
  EXPECT_TRUE(m_boxes.empty());
  tv::RegKey key;
  EXPECT_EQ(key.Open(tv::RegHive::CurrentUser, PLAYER_REGISTRY_KEY), tv::REG_ERROR_SUCCESS);
}

TEST_F(PlayerApp, DiscPromptRepeatsUntilTheDiscIsInOrTheLearnerCancels) {
  SetPlayerValue("Program Path", m_dir / "install");
  struct Case {
    const char* name;
    std::vector<tv::MsgAnswer> answers;
    int insertAtPrompt;  // the disc goes in while this prompt (1-based) is up; 0 never
    bool reached;
    size_t prompts;
  } cases[] = {
      {"disc already in", {}, -1, true, 0},
      {"inserted, then OK", {tv::MsgAnswer::Ok}, 1, true, 1},
      {"OK too early, then inserted", {tv::MsgAnswer::Ok, tv::MsgAnswer::Ok}, 2, true, 2},
      {"Cancel", {tv::MsgAnswer::Cancel}, 0, false, 1},
      {"inserted but Cancel", {tv::MsgAnswer::Cancel}, 1, false, 1},
      {"OK, OK, Cancel", {tv::MsgAnswer::Ok, tv::MsgAnswer::Ok, tv::MsgAnswer::Cancel}, 0, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tv::RegDeleteTree(tv::RegHive::CurrentUser, tv::DRIVES_KEY);
    std::filesystem::remove_all(m_dir / "drive-E");
    // -1 means the disc is in before the start.
    MapDrive('E', c.insertAtPrompt == -1);
    m_boxes.clear();
    size_t n = 0;
    m_onBox = [&](const tv::MsgBoxRequest& r) {
      EXPECT_EQ(r.text, kDiscPrompt);
      EXPECT_EQ(r.caption, "Talvenor");
      EXPECT_EQ(r.buttons, tv::MsgButtons::OkCancel);
      ++n;
      if (int(n) == c.insertAtPrompt) MapDrive('E', true);
      // Past the scripted answers it cancels, so one prompt too many ends in a wrong count instead
      // of an endless loop.
      return n <= c.answers.size() ? c.answers[n - 1] : tv::MsgAnswer::Cancel;
    };
    EXPECT_EQ(Start(), c.reached);
    EXPECT_EQ(m_boxes.size(), c.prompts);
    if (c.reached) {
      EXPECT_EQ(theAppPaths.GetDiscLetter(), 'E');
    }
  }
}

}  // namespace
