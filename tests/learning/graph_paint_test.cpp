// The pronunciation screen's two graphs, by the pixels they paint: the voice curves
// (colours, base line, the width a curve spans, which curve lies on top) and the word
// bars (filled heights, the rows cut from the two pictures, labels centred in their
// slots), and the slot layout the pictures give.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "learning/graphs.h"
#include "learning/voice_graph.h"
#include "learning/word_score_graph.h"
#include "skin/bmp_writer.h"
#include "skin/dib.h"

namespace tv {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "graph_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A picture from a colour per pixel (0xRRGGBB).
CDib Picture(int w, int h, const std::function<uint32_t(int x, int y)>& colour) {
  std::vector<uint32_t> rgb(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rgb[size_t(y) * size_t(w) + size_t(x)] = colour(x, y);
  CDib dib;
  EXPECT_TRUE(dib.LoadFromBytes(EncodeBmp24(w, h, rgb)));
  return dib;
}

CDib Solid(int w, int h, uint32_t rgb) {
  return Picture(w, h, [rgb](int, int) { return rgb; });
}

// Row and column in the low bytes, picture number in the top one: a pixel tells where
// it was cut from.
uint32_t Coded(int picture, int x, int y) { return uint32_t(picture) << 20 | uint32_t(x) << 8 | uint32_t(y); }

uint32_t Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
uint32_t Rgb(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Puts a graph on its skin rectangle at the picture's origin, as the skin does.
void Place(CSkinStatic& graph, const CDib& background, int w, int h) {
  graph.SetSkin(nullptr, graph.GetId(), &background, &background, &background, SkinRect{0, 0, w, h});
  graph.ApplyRect();
}

void SetCurve(PCM_MAG_INFO* curve, const std::vector<float>& samples, float full) {
  FreePcmMagInfo(curve);
  curve->pfSample = new float[samples.size()];
  std::memcpy(curve->pfSample, samples.data(), samples.size() * sizeof(float));
  curve->nCount = uint32_t(samples.size());
  curve->fMax = full;
}

// ---- the voice graph

TEST(VoiceGraph, CurvePointsFollowTheLevels) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    float full;
    std::vector<QPoint> points;
  };
  // 100 x 200: k = 0.3 x 200 / full, the base line at y 150.
  const Case cases[] = {
      {"levels", {0, 10, 20, 5}, 10, {{0, 150}, {0, 150}, {25, 90}, {50, 30}, {75, 120}, {100, 150}}},
      {"above the top is left out", {0, 40}, 10, {{0, 150}, {0, 150}, {100, 150}}},
      {"below the bottom is left out", {0, -10}, 10, {{0, 150}, {0, 150}, {100, 150}}},
      {"just inside the bottom", {-8.4f}, 10, {{0, 200}, {0, 200}, {100, 150}}},
      {"start point from the first level", {7}, 10, {{0, 108}, {0, 108}, {100, 150}}},
      {"no samples", {}, 10, {}},
      {"no full scale", {1, 2}, 0, {}},
  };
  for (const Case& c : cases) {
    PCM_MAG_INFO curve;
    if (!c.samples.empty()) SetCurve(&curve, c.samples, c.full);
    curve.fMax = c.full;
    const QPolygon got = CVoiceGraph::CurvePoints(curve, 100, 200);
    EXPECT_EQ(std::vector<QPoint>(got.begin(), got.end()), c.points) << c.name;
    FreePcmMagInfo(&curve);
  }
}

TEST(VoiceGraph, ALongCurveSpansTheWholeWidth) {
  App();
  const CDib background = Solid(252, 200, 0x000000);
  CVoiceGraph graph;
  Place(graph, background, 250, 200);
  // 1000 samples at half scale: 30 pixels above the base line, at y 120.
  SetCurve(graph.ModelCurve(), std::vector<float>(1000, 5.0f), 10.0f);
  const QImage img = graph.grab().toImage();
  ASSERT_EQ(img.size(), QSize(250, 200));
  const uint32_t model = Rgb(CVoiceGraph::MODEL_COLOUR);
  for (int x = 0; x < 250; ++x) {
    int rows = 0, outside = 0;
    for (int y = 0; y < 200; ++y) {
      const uint32_t c = Rgb(img, x, y);
      EXPECT_NE(c, Rgb(CVoiceGraph::LEARNER_COLOUR)) << x << "," << y;
      if (c != model) continue;
      ++rows;
      if (y < 118 || y > 122) ++outside;
    }
    EXPECT_GT(rows, 0) << "column " << x;
    // Only the last column goes down to the base line at the right edge.
    if (x < 248) {
      EXPECT_EQ(outside, 0) << "column " << x;
    }
  }
  EXPECT_EQ(Rgb(img, 249, 140), model);
}

TEST(VoiceGraph, LearnerCurveOverTheModelOnTheBackground) {
  App();
  const CDib background = Picture(200, 200, [](int x, int y) { return Coded(1, x, y); });
  CVoiceGraph graph;
  Place(graph, background, 200, 200);
  // Model on the base line (y 150), learner at full scale (0.3 x 200 higher, y 90).
  SetCurve(graph.ModelCurve(), std::vector<float>(50, 0.0f), 4.0f);
  SetCurve(graph.LearnerCurve(), std::vector<float>(50, 4.0f), 4.0f);
  QImage img = graph.grab().toImage();
  EXPECT_EQ(Rgb(img, 100, 150), Rgb(CVoiceGraph::MODEL_COLOUR));
  EXPECT_EQ(Rgb(img, 100, 90), Rgb(CVoiceGraph::LEARNER_COLOUR));
  // Two pixels wide: the rows next to the line belong to the background.
  int modelRows = 0;
  for (int y = 140; y < 160; ++y) modelRows += Rgb(img, 100, y) == Rgb(CVoiceGraph::MODEL_COLOUR);
  EXPECT_EQ(modelRows, 2);
  EXPECT_EQ(Rgb(img, 100, 20), Coded(1, 100, 20));

  // The same curve twice: the learner's is drawn last and covers the model's.
  SetCurve(graph.ModelCurve(), std::vector<float>(50, 4.0f), 4.0f);
  img = graph.grab().toImage();
  EXPECT_EQ(Rgb(img, 100, 90), Rgb(CVoiceGraph::LEARNER_COLOUR));

  // Cleared, the learner's samples are gone and only the model is drawn.
  graph.ClearLearnerCurve();
  EXPECT_EQ(graph.LearnerCurve()->nCount, 0u);
  EXPECT_EQ(graph.LearnerCurve()->pfSample, nullptr);
  img = graph.grab().toImage();
  EXPECT_EQ(Rgb(img, 100, 90), Rgb(CVoiceGraph::MODEL_COLOUR));
  EXPECT_EQ(Rgb(img, 100, 150), Coded(1, 100, 150));
}

TEST(VoiceGraph, EmptyCurvesLeaveTheBackground) {
  App();
  const CDib background = Picture(120, 100, [](int x, int y) { return Coded(2, x, y); });
  CVoiceGraph graph;
  Place(graph, background, 120, 100);
  SetCurve(graph.LearnerCurve(), {1, 2, 3}, 0.0f);  // no full scale: not drawn
  const QImage img = graph.grab().toImage();
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(Rgb(img, x, y), Coded(2, x, y)) << x << "," << y;
}

TEST(Graphs, MadeForTheirIds) {
  App();
  QWidget parent;
  EXPECT_NE(dynamic_cast<CVoiceGraph*>(CreatePronunciationGraph(1046, &parent)), nullptr);
  EXPECT_NE(dynamic_cast<CWordScoreGraph*>(CreatePronunciationGraph(1048, &parent)), nullptr);
  CSkinStatic* other = CreatePronunciationGraph(1094, &parent);
  EXPECT_EQ(dynamic_cast<CVoiceGraph*>(other), nullptr);
  EXPECT_EQ(dynamic_cast<CWordScoreGraph*>(other), nullptr);
}

// ---- the word-score graph

WORD_SCORE_INFO Words(const std::vector<std::pair<std::string, int32_t>>& words) {
  WORD_SCORE_INFO info;
  info.nCount = uint32_t(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    std::strncpy(info.szWord[i], words[i].first.c_str(), WORD_SCORE_WORD_BYTES - 1);
    info.nScore[i] = words[i].second;
  }
  return info;
}

class WordScoreGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // The screen's layout: 600 x 132, slots 60 wide, bars 24 x 86, labels from y 110.
  void Make(const CDib& background, const CDib& up, const CDib& down, int w = 600, int h = 132) {
    m_graph = std::make_unique<CWordScoreGraph>();
    Place(*m_graph, background, w, h);
    ASSERT_TRUE(m_graph->AttachPictures(&up, &down));
  }
  std::unique_ptr<CWordScoreGraph> m_graph;
};

TEST_F(WordScoreGraphTest, SlotsFromThePictures) {
  const CDib bg = Solid(600, 132, 0), up = Solid(24, 86, 1), down = Solid(28, 90, 2);
  Make(bg, up, down);
  EXPECT_EQ(m_graph->BarArea(0), QRect(0, 0, 60, 86));
  EXPECT_EQ(m_graph->BarArea(9), QRect(540, 0, 60, 86));
  EXPECT_EQ(m_graph->LabelArea(0), QRect(0, 110, 70, 22));  // no overhang on the left
  EXPECT_EQ(m_graph->LabelArea(3), QRect(170, 110, 80, 22));

  // Lower than the label gap: the labels start right under the bars.
  CWordScoreGraph low;
  Place(low, bg, 600, 20);
  ASSERT_TRUE(low.AttachPictures(&up, &down));
  EXPECT_EQ(low.LabelArea(2).top(), 86);

  struct Fail {
    const char* name;
    int w, h;
    bool up, down;
  };
  for (const Fail& f : {Fail{"narrower than ten slots", 9, 132, true, true}, Fail{"no height", 600, 0, true, true},
                        Fail{"no score_up", 600, 132, false, true}, Fail{"no score_down", 600, 132, true, false}}) {
    CWordScoreGraph g;
    Place(g, bg, f.w, f.h);
    const CDib empty;
    EXPECT_FALSE(g.AttachPictures(f.up ? &up : &empty, f.down ? &down : &empty)) << f.name;
    EXPECT_FALSE(g.HasPictures()) << f.name;
  }
  CWordScoreGraph unplaced;
  EXPECT_FALSE(SetupWordScoreGraph(&unplaced, up, down));
  EXPECT_TRUE(SetupWordScoreGraph(m_graph.get(), up, down));
  CVoiceGraph voice;
  EXPECT_FALSE(SetupWordScoreGraph(&voice, up, down));
}

TEST_F(WordScoreGraphTest, BarHeightsFollowTheScores) {
  const uint32_t BG = 0x101010, UP = 0x3050A0, DOWN = 0xE04020;
  const CDib bg = Solid(600, 132, BG), up = Solid(24, 86, UP), down = Solid(24, 86, DOWN);
  Make(bg, up, down);
  struct Case {
    int32_t score;
    int filled;
  };
  const std::vector<Case> cases = {{0, 3}, {50, 35}, {100, 83}, {99, 67}, {-40, 3}, {250, 83}};
  std::vector<std::pair<std::string, int32_t>> words;
  for (const Case& c : cases) words.push_back({"", c.score});
  m_graph->SetWords(Words(words));
  const QImage img = m_graph->grab().toImage();
  for (size_t i = 0; i < cases.size(); ++i) {
    const int left = int(i) * 60 + 18;  // centred: (60 - 24) / 2
    int filled = 0;
    for (int y = 0; y < 86; ++y) {
      const uint32_t c = Rgb(img, left + 12, y);
      EXPECT_EQ(c, y < 86 - cases[i].filled ? UP : DOWN) << "score " << cases[i].score << " row " << y;
      filled += c == DOWN;
      EXPECT_EQ(Rgb(img, left - 1, y), BG);
      EXPECT_EQ(Rgb(img, left + 24, y), BG);
    }
    EXPECT_EQ(filled, cases[i].filled) << "score " << cases[i].score;
    EXPECT_EQ(Rgb(img, left + 12, 86), BG);
    EXPECT_EQ(CWordScoreGraph::FilledHeight(cases[i].score, 86), cases[i].filled);
  }
  // Slots without a word keep the background.
  for (int y = 0; y < 132; ++y) EXPECT_EQ(Rgb(img, 7 * 60 + 30, y), BG);
  EXPECT_EQ(CWordScoreGraph::FilledHeight(100, 40), 40);  // never above the bar
}

TEST_F(WordScoreGraphTest, BarsAreCutFromTheBottomRowsOfBothPictures) {
  const CDib bg = Solid(600, 132, 0);
  const CDib up = Picture(24, 86, [](int x, int y) { return Coded(1, x, y); });
  const CDib down = Picture(24, 100, [](int x, int y) { return Coded(2, x, y); });
  Make(bg, up, down);  // bars 86 rows: the lower picture height of the two
  m_graph->SetWords(Words({{"", 50}}));  // 35 rows filled
  const QImage img = m_graph->grab().toImage();
  // The top 86 - 35 + 3 rows come from the bottom of score_up (its rows 32 ... 85), the
  // lowest 35 rows, painted over them, from the bottom of score_down (rows 65 ... 99).
  for (int y = 0; y < 86; ++y) {
    const uint32_t want = y < 51 ? Coded(1, 5, y + 32) : Coded(2, 5, y + 14);
    EXPECT_EQ(Rgb(img, 18 + 5, y), want) << "row " << y;
  }
}

TEST_F(WordScoreGraphTest, LabelsAreCentredUnderTheirBars) {
  const uint32_t WHITE = 0xFFFFFF;
  const CDib bg = Solid(600, 132, WHITE), up = Solid(24, 86, 0x00FF00), down = Solid(24, 86, 0x0000FF);
  Make(bg, up, down);
  struct Case {
    int slot;
    std::string word;
  };
  for (const Case& c : {Case{2, "WWW"}, Case{0, "I"}, Case{4, "\xC7\xD1\xB1\xDB"}}) {  // 4: "한글"
    std::vector<std::pair<std::string, int32_t>> words(size_t(c.slot + 1), {"", 10});
    words.back().first = c.word;
    m_graph->SetWords(Words(words));
    const QImage img = m_graph->grab().toImage();
    const QRect area = m_graph->LabelArea(c.slot);
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    for (int y = 86; y < 132; ++y)
      for (int x = 0; x < 600; ++x) {
        if (Rgb(img, x, y) == WHITE) continue;
        // The text lies inside its own label area, under the bars.
        ASSERT_TRUE(area.contains(x, y)) << c.word << ": " << x << "," << y;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    ASSERT_GE(right, left) << c.word << " shows no label";
    EXPECT_NEAR((left + right) / 2.0, area.center().x() + 0.5, 1.5) << c.word;
    EXPECT_GE(top, 110) << c.word;
    // One line of the graph's 12-pixel font.
    EXPECT_GE(bottom - top, 6) << c.word;
    EXPECT_LE(bottom - top, 16) << c.word;
  }
}

TEST_F(WordScoreGraphTest, WordsTakenAndCleared) {
  const CDib bg = Solid(600, 132, 0), up = Solid(24, 86, 1), down = Solid(24, 86, 2);
  Make(bg, up, down);
  WORD_SCORE_INFO info;
  info.nCount = 60;
  for (int i = 0; i < 50; ++i) {
    std::snprintf(info.szWord[i], WORD_SCORE_WORD_BYTES, "w%d", i);
    info.nScore[i] = i;
  }
  std::memset(info.szWord[7], 'x', WORD_SCORE_WORD_BYTES);  // no terminating zero
  m_graph->SetWords(info);
  EXPECT_EQ(m_graph->WordCount(), 50);
  EXPECT_EQ(m_graph->Word(49), "w49");
  EXPECT_EQ(m_graph->Score(49), 49);
  EXPECT_EQ(m_graph->Word(7), std::string(511, 'x'));
  m_graph->SetWords(Words({{"one", 90}}));
  EXPECT_EQ(m_graph->WordCount(), 1);
  EXPECT_EQ(m_graph->Word(1), "");
  m_graph->Clear();
  EXPECT_EQ(m_graph->WordCount(), 0);
  EXPECT_EQ(m_graph->Word(0), "");
}

TEST_F(WordScoreGraphTest, BarsWiderThanTheirSlotAreLeftOut) {
  const uint32_t BG = 0xFFFFFF;
  const CDib bg = Solid(200, 132, BG), up = Solid(24, 86, 0x00FF00), down = Solid(24, 86, 0x0000FF);
  Make(bg, up, down, 200, 132);  // slots 20 wide, bars 24
  m_graph->SetWords(Words({{"I", 100}}));
  const QImage img = m_graph->grab().toImage();
  bool label = false;
  for (int y = 0; y < 132; ++y)
    for (int x = 0; x < 200; ++x) {
      if (y < 86) ASSERT_EQ(Rgb(img, x, y), BG) << x << "," << y;
      else label |= Rgb(img, x, y) != BG;
    }
  EXPECT_TRUE(label);
}

}  // namespace
}  // namespace tv
