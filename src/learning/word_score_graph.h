#pragma once
// CWordScoreGraph (control 1048 of the pronunciation screen): a score bar and the word
// under it for each of the first ten words of the learner's last attempt. Each bar is
// cut from two pictures of the skin: the empty part from score_up.bmp, the filled part
// from score_down.bmp.

#include <array>
#include <cstdint>
#include <string>

#include "skin/skin_controls.h"
#include "speech/speech_messages.h"

namespace tv {

class CWordScoreGraph : public CSkinStatic {
 public:
  static constexpr int MAX_WORDS = WORD_SCORE_MAX_WORDS;
  static constexpr size_t MAX_WORD_BYTES = WORD_SCORE_WORD_BYTES - 1;
  static constexpr int SLOTS = 10;
  static constexpr int LABEL_GAP = 24;

  explicit CWordScoreGraph(QWidget* parent = nullptr);

  // Takes the two pictures (owned by the caller, kept alive while the graph is) and lays
  // out the ten slots over the control's skin rectangle. False when a picture is missing
  // or the rectangle is too narrow for ten slots.
  bool AttachPictures(const CDib* up, const CDib* down);
  bool HasPictures() const { return m_pUp && m_pDown; }

  // The words of an attempt (at most MAX_WORDS are taken); repaints.
  void SetWords(const WORD_SCORE_INFO& info);
  // No words; repaints.
  void Clear();

  int WordCount() const { return m_nCount; }
  const std::string& Word(int i) const { return m_words[size_t(i)].text; }
  int32_t Score(int i) const { return m_words[size_t(i)].score; }
  // Slot areas in client pixels (left and top inside, right and bottom outside).
  QRect BarArea(int slot) const { return m_bars[size_t(slot)]; }
  QRect LabelArea(int slot) const { return m_labels[size_t(slot)]; }
  // Filled rows of a bar h rows high for a 0 ... 100 score (clamped).
  static int FilledHeight(int32_t score, int h);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  struct Entry {
    std::string text;
    int32_t score = 0;
  };

  std::array<Entry, MAX_WORDS> m_words;
  int m_nCount = 0;
  const CDib* m_pUp = nullptr;
  const CDib* m_pDown = nullptr;
  int m_nSlotWidth = 0;
  int m_nBarWidth = 0;
  int m_nBarHeight = 0;
  std::array<QRect, SLOTS> m_bars;
  std::array<QRect, SLOTS> m_labels;
  QFont m_font;
};

}  // namespace tv
