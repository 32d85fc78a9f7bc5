/*
 * Paints a row of score bars, each with its word centred below, from layout and words that are
 * kept apart. AttachPictures works out the slots once from the control's skin rectangle, so that
 * rectangle has to be set before the call. SetWords and Clear change the stored words alone and
 * ask for a repaint. Until pictures are attached paintEvent draws just the face, but words set
 * earlier are kept and appear afterwards.
 */
#include "learning/word_score_graph.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

#include "base/qt_text.h"
#include "skin/dib.h"

namespace tv {

namespace {

QRect Area(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

}  // namespace

CWordScoreGraph::CWordScoreGraph(QWidget* parent) : CSkinStatic(parent) {
  LogFont lf;
  lf.lfHeight = -12;
  lf.lfWeight = 400;
  lf.lfCharSet = 129;
  lf.lfFaceName = "Arial";
  m_font = FontFromLogFont(lf);
}

// Every check comes before the first assignment, so a failed call leaves an earlier layout as it
// was.
bool CWordScoreGraph::AttachPictures(const CDib* up, const CDib* down) {
  if (!up || !down || !up->IsLoaded() || !down->IsLoaded()) return false;
  const int w = RectWidth(), h = RectHeight();
  const int s = w / SLOTS;
  if (w == 0 || h == 0 || s == 0) return false;
  m_pUp = up;
  m_pDown = down;
  m_nSlotWidth = s;
  // Limited by the whole control, not by a slot; paintEvent leaves out bars wider than their slot
  // and still writes the words.
  m_nBarWidth = std::min({up->GetSize().width(), down->GetSize().width(), w});
  m_nBarHeight = std::min(up->GetSize().height(), down->GetSize().height());
  const int gap = h < LABEL_GAP ? 0 : LABEL_GAP;
  for (int i = 0; i < SLOTS; ++i) {
    m_bars[size_t(i)] = Area(i * s, 0, i * s + s, m_nBarHeight);
    // The labels reach 10 pixels into the neighbouring slots, except left of the first.
    m_labels[size_t(i)] = Area(i == 0 ? 0 : i * s - 10, m_nBarHeight + gap, i * s + s + 10, h);
  }
  update();
  return true;
}

void CWordScoreGraph::SetWords(const WORD_SCORE_INFO& info) {
  m_words.fill(Entry{});
  m_nCount = int(std::min<uint32_t>(info.nCount, MAX_WORDS));
  for (int i = 0; i < m_nCount; ++i) {
    const char* word = info.szWord[i];
    // The length is bounded, so a word that fills its field without a terminating zero is not read
    // past its end.
    m_words[size_t(i)].text.assign(word, strnlen(word, MAX_WORD_BYTES));
    m_words[size_t(i)].score = info.nScore[i];
  }
  update();
}

void CWordScoreGraph::Clear() {
  m_words.fill(Entry{});
  m_nCount = 0;
  update();
}

// The division drops the remainder first, so the bar grows only at multiples of 20: 59 gives 2 *
// 16 + 3 = 35 rows, 100 gives 83.
int CWordScoreGraph::FilledHeight(int32_t score, int h) {
  // Five steps of 16 rows over a base of 3.
  const int f = std::clamp(score, 0, 100) / 20 * 16 + 3;
  return std::min(f, h);
}

void CWordScoreGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintFace(p, m_pMain);
  if (!HasPictures()) return;
  const int s = m_nSlotWidth, b = m_nBarWidth, h = m_nBarHeight;
  p.setFont(m_font);
  p.setPen(Qt::black);
  for (int i = 0; i < std::min(m_nCount, SLOTS); ++i) {
    const Entry& word = m_words[size_t(i)];
    if (s >= b) {
      const int x = m_bars[size_t(i)].left() + (s - b) / 2;
      const int f = FilledHeight(word.score, h);
      // Both parts come from the bottom rows of their pictures; the filled part is
      // painted over the lowest rows of the empty one.
      m_pUp->Draw(p, x, 0, b, h - f + 3, 0, 0);
      // Must follow the empty part: with h = 83 and f = 35 that one covers rows 0 to 50 and this
      // one starts at row 48, hiding the three shared rows.
      m_pDown->Draw(p, x, h - f, b, f, 0, 0);
    }
    if (!word.text.empty()) DrawSkinText(p, m_labels[size_t(i)], DT_CENTER, Cp949ToQString(word.text));
  }
}

}  // namespace tv
