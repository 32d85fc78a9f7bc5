/*
 * Shows an average, a gauge and a percentage for each of three study modes, with a chart of daily
 * averages beside them. SetUpControls styles the controls once; OnEnter then reads everything
 * afresh from the user list, so the figures are as old as the last entry. ShowMode fills one
 * mode's three controls and ShowProgress places and feeds the chart, which is created on first
 * use.
 */
#include "learning/score_screen.h"

#include <algorithm>

#include "base/qt_text.h"
#include "captions/caption_data.h"
#include "learning/dict_ids.h"
#include "learning/progress_chart.h"
#include "learning/pron_ids.h"
#include "learning/score_ids.h"
#include "learning/screen_host.h"
#include "skin/screen_table.h"
#include "skin/skin_controls.h"
#include "users/user_list.h"

namespace tv {

namespace {

// ShowMode reaches a mode's gauge and percentage as first id + 1 and + 2, here 1111, 1112 and
// 1113, so each trio has to stay consecutive.
constexpr int ROLE_FIGURES = score_ids::ROLE_AVERAGE;
constexpr int PRON_FIGURES = score_ids::PRON_AVERAGE;
constexpr int DICT_FIGURES = score_ids::DICT_AVERAGE;
// The "50문장" buttons of the pronunciation and dictation screens: while one is down,
// its mode counts the practice sentences only.
constexpr int PRON_PRACTICE_BUTTON = pron_ids::PRACTICE_BUTTON;
constexpr int DICT_PRACTICE_BUTTON = dict_ids::PRACTICE_BUTTON;
// The chart lies in the free part of the panel, right of the home-page button and as
// wide as the figures above it.
constexpr int SITE_BUTTON = score_ids::SITE;
constexpr int LAST_FIGURE = score_ids::DICT_PERCENTAGE;
constexpr int CHART_GAP = 20;

}  // namespace

CScoreScreen::CScoreScreen(CScreenHost& ctx)
    : CLearningScreen(ctx, SCREEN_SCORE, {score_ids::HOME, score_ids::HELP, score_ids::MINIMISE, score_ids::CLOSE, 0}) {
}

bool CScoreScreen::SetUpControls() {
  StyleTexts({score_ids::ROLE_AVERAGE, score_ids::PRON_AVERAGE, score_ids::DICT_AVERAGE},
             {0, 20, -25, 700, false, DT_CENTER});
  StyleTexts({score_ids::ROLE_PERCENTAGE, score_ids::PRON_PERCENTAGE, score_ids::DICT_PERCENTAGE},
             {0, 10, 13, 700, false, DT_CENTER});
  // The gauges only show.
  for (int id : {score_ids::ROLE_GAUGE, score_ids::PRON_GAUGE, score_ids::DICT_GAUGE}) {
    m_ctx.Slider(id)->SetRange(0, 100);
    m_ctx.Slider(id)->EnableInput(false);
  }
  SetTooltips({{score_ids::HELP, "도움말"},
               {score_ids::MINIMISE, "최소화"},
               {score_ids::CLOSE, "닫기"},
               {score_ids::HOME, "초기화면"}});
  return true;
}

bool CScoreScreen::OnCommand(int id) {
  if (id == score_ids::SITE) {
    m_ctx.OpenSiteLink();
    return true;
  }
  return CLearningScreen::OnCommand(id);
}

// A change of part alone does nothing here; the figures stay until the screen is entered again.
void CScoreScreen::OnTitleChanged(bool otherDisc) {
  if (otherDisc) m_ctx.SwitchScreen(SCREEN_MAIN);
}

// A button the host does not have counts as up.
bool CScoreScreen::IsDown(int buttonId) const {
  const CSkinButton* b = m_ctx.Button(buttonId);
  return b && b->IsChecked();
}

void CScoreScreen::ShowMode(int mode, int firstId, bool practiceOnly) {
  const ModeStatistics s = m_ctx.Users().GetModeStatistics(mode, &m_ctx.Captions(), practiceOnly);
  if (CSkinText* average = m_ctx.Text(firstId)) average->SetText(QString::number(s.average));
  if (CSkinSlider* gauge = m_ctx.Slider(firstId + 1)) {
    // A gauge only shows; it never takes the pointer.
    gauge->EnableInput(false);
    gauge->SetRange(0, 100);
    gauge->SetPos(s.percentage);
  }
  if (CSkinText* percentage = m_ctx.Text(firstId + 2))
    percentage->SetText(QString::asprintf("%d %%", int(s.percentage)));
}

void CScoreScreen::ShowProgress() {
  CSkinButton* site = m_ctx.Button(SITE_BUTTON);
  CSkinText* figure = m_ctx.Text(LAST_FIGURE);
  // The chart is placed by these two controls, so without either of them there is none.
  if (!site || !figure) return;
  if (!m_pChart) {
    m_pChart = new CProgressChart(figure->parentWidget());
    m_pChart->FollowVisibility(figure);
  }
  const SkinRect& b = site->GetRect();
  const SkinRect& f = figure->GetRect();
  // The chart is at least 60 wide: with b.right 100 and f.right 110, left is 120 and right is
  // max(130, 180) = 180.
  const int left = b.right + CHART_GAP, right = std::max(f.right + CHART_GAP, left + 60);
  // Reaches 12 above the button and 14 below it: a top of 200 and a height of 30 give 188 to 244.
  m_pChart->setGeometry(left, b.top - 12, right - left, int(b.Height()) + 26);
  const CReviewRecord& record = m_ctx.Users().GetReviewRecord();
  // Read once, so that all three series and the chart's axis end on the same day even around
  // midnight.
  const ReviewDay today = ReviewToday();
  m_pChart->SetDays({record.DailyAverages(SCREEN_ROLE, today), record.DailyAverages(SCREEN_PRON, today),
                     record.DailyAverages(SCREEN_DICT, today)},
                    today);
}

bool CScoreScreen::OnEnter(int) {
  // Role-play has no practice-only count; the other two follow the buttons of their own screens.
  ShowMode(SCREEN_ROLE, ROLE_FIGURES, false);
  ShowMode(SCREEN_PRON, PRON_FIGURES, IsDown(PRON_PRACTICE_BUTTON));
  ShowMode(SCREEN_DICT, DICT_FIGURES, IsDown(DICT_PRACTICE_BUTTON));
  ShowProgress();
  return true;
}

}  // namespace tv
