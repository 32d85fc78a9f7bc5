// The score screen on the main window: each mode's average, gauge and percentage from
// the score record, the practice-only count following the "50문장" buttons of the
// pronunciation and dictation screens, refreshed on every entry; gauges that take no
// pointer; the screen's commands.

#include <QTest>

#include "dict_fixture.h"
#include "learning/progress_chart.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"

namespace tv::test {
namespace {

class ScoreScreenTest : public DictDlgFixture {
 protected:
  void StartWith(int captions, int practice, int slotCount) {
    DiscLayout layout;
    layout.captions = captions;
    layout.practice = practice;
    layout.duration = 10.0 * captions + 10;
    m_editCaptions = [slotCount](int, CaptionFileContent& c) { c.Header.ScoreSlotCount = slotCount; };
    ASSERT_TRUE(Start(layout));
    LogInWithLists();
  }
  // Average text, gauge position, percentage text of the mode whose figures start at id.
  void ExpectFigures(int id, const QString& average, int percentage) {
    SCOPED_TRACE(id);
    EXPECT_EQ(m_dlg->Text(id)->GetText(), average);
    EXPECT_EQ(m_dlg->Slider(id + 1)->GetPos(), percentage);
    EXPECT_EQ(m_dlg->Text(id + 2)->GetText(), QString::number(percentage) + " %");
  }
  void Down(int button, int other) {
    m_dlg->Button(button)->SetDisplayState(2);
    m_dlg->Button(other)->SetDisplayState(0);
  }
  void Reenter() {
    ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MAIN));
    ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_SCORE));
  }
};

TEST_F(ScoreScreenTest, NewUserHasNothing) {
  StartWith(6, 3, 6);
  // Figures left from someone else are replaced.
  for (int id : {1111, 1114, 1117}) m_dlg->Text(id)->SetText("77");
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_SCORE));
  for (int id : {1111, 1114, 1117}) ExpectFigures(id, "0", 0);

  // The gauges only show.
  m_dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
  for (int id : {1112, 1115, 1118}) {
    CSkinSlider* gauge = m_dlg->Slider(id);
    ASSERT_GT(gauge->width(), 20) << id;
    QTest::mouseClick(gauge, Qt::LeftButton, Qt::NoModifier, QPoint(gauge->width() - 5, gauge->height() / 2));
    EXPECT_EQ(gauge->GetPos(), 0) << id;
  }
}

TEST_F(ScoreScreenTest, PracticeSentencesOrAllSlots) {
  StartWith(40, 40, 500);
  CUserList& users = m_dlg->Users();
  for (int c = 0; c < 10; ++c) users.RecordScore(SCREEN_DICT, c, 80);
  for (int c = 0; c < 4; ++c) users.RecordScore(SCREEN_PRON, c, 50);
  for (int c = 0; c < 10; ++c) users.RecordScore(SCREEN_ROLE, c, 30);

  Down(1126, 1127);
  Down(1124, 1125);
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_SCORE));
  ExpectFigures(1111, "30", 2);  // 10 of 90 % of 500
  ExpectFigures(1114, "50", 10);  // 4 of 40
  ExpectFigures(1117, "80", 25);  // 10 of 40

  // The character choices count every slot.
  Down(1127, 1126);
  Reenter();
  ExpectFigures(1111, "30", 2);
  ExpectFigures(1114, "50", 10);
  ExpectFigures(1117, "80", 2);  // 10 of 500
  Down(1125, 1124);
  Reenter();
  ExpectFigures(1114, "50", 0);

  // New scores show at the next entry.
  for (int c = 10; c < 20; ++c) users.RecordScore(SCREEN_DICT, c, 0);
  const int32_t average = users.GetScoreRecord().DictAverage;
  ASSERT_LT(average, 80);
  Down(1126, 1127);
  Reenter();
  ExpectFigures(1117, QString::number(average), 50);
}

// The chart of the last 30 days: the learner's study days of each mode, beside the
// home-page button, on this screen only.
TEST_F(ScoreScreenTest, ProgressChartOfTheLast30Days) {
  StartWith(6, 3, 6);
  CUserList& users = m_dlg->Users();
  ::setenv("TALVENOR_TODAY", "2026-12-01", 1);
  users.RecordScore(SCREEN_PRON, 1, 40);
  users.RecordScore(SCREEN_PRON, 2, 60);
  users.RecordScore(SCREEN_ROLE, 1, 90);
  ::setenv("TALVENOR_TODAY", "2026-12-20", 1);
  users.RecordScore(SCREEN_PRON, 1, 80);
  m_dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_SCORE));
  ::unsetenv("TALVENOR_TODAY");
  auto* chart = dynamic_cast<CProgressChart*>(m_dlg->findChild<QWidget*>("progressChart"));
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->isVisible());
  const QRect site = m_dlg->Button(score_ids::SITE)->geometry();
  EXPECT_GT(chart->geometry().left(), site.right());
  EXPECT_TRUE(chart->geometry().intersects(QRect(0, site.top(), 4000, site.height())));
  for (int id : {1111, 1112, 1113, 1114, 1115, 1116, 1117, 1118, 1119, 1105})
    EXPECT_FALSE(chart->geometry().intersects(m_dlg->Static(id)->geometry())) << id;

  // Pronunciation: 50 on the 1st, 80 on the 20th; role-play 90 on the 1st.
  const QRect plot = CProgressChart::PlotArea(chart->width(), chart->height());
  const ReviewDay today = *ParseReviewDate("2026-12-20");
  const QPolygon pron = CProgressChart::ChartPoints({{today - 19, 50}, {today, 80}}, today, plot);
  const QImage img = chart->grab().toImage();
  ASSERT_EQ(pron.size(), 2);
  for (const QPoint& pt : pron) EXPECT_EQ(img.pixel(pt), CProgressChart::COLOURS[1].rgb());
  const QPoint role = CProgressChart::ChartPoints({{today - 19, 90}}, today, plot).front();
  EXPECT_EQ(img.pixel(role), CProgressChart::COLOURS[0].rgb());

  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_MAIN));
  EXPECT_FALSE(chart->isVisible());
}

TEST_F(ScoreScreenTest, Commands) {
  StartWith(6, 3, 6);
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_SCORE));
  Press(score_ids::SITE);
  EXPECT_EQ(m_opened.size(), 1u);
  // The other screens' buttons do nothing here.
  for (int id : {1032, 1036, 1126, 1005}) Press(id);
  EXPECT_EQ(Screen(), SCREEN_SCORE);
  EXPECT_TRUE(m_boxes.empty());
  Press(score_ids::HOME);
  EXPECT_EQ(Screen(), SCREEN_MAIN);
}

// A film with more practice sentences than the fifty that are studied: those fifty
// done make 100 %.
TEST_F(ScoreScreenTest, FiftyPracticeSentencesDoneAreAllOfThem) {
  StartWith(65, 65, 65);
  CUserList& users = m_dlg->Users();
  for (int c = 0; c < 50; ++c) {
    users.RecordScore(SCREEN_DICT, c, 80);
    users.RecordScore(SCREEN_PRON, c, 60);
  }
  Down(1126, 1127);
  Down(1124, 1125);
  ASSERT_TRUE(m_dlg->SwitchScreen(SCREEN_SCORE));
  ExpectFigures(1114, "60", 100);
  ExpectFigures(1117, "80", 100);
}

}  // namespace
}  // namespace tv::test
