#include "learning/dictation_sentence.h"

#include <algorithm>
#include <utility>

#include "learning/study_list.h"

namespace tv {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool EndsWord(char c) { return c == ' ' || CDictationSentence::SEPARATORS.find(c) != std::string_view::npos; }

// Upper-case ASCII letters, and every byte below them, move up by 32; bytes of
// two-byte characters (negative as signed bytes) move too, on both sides alike.
int Folded(char c) {
  const int s = static_cast<signed char>(c);
  return s <= 'Z' ? s + 32 : s;
}

}  // namespace

std::string_view CDictationSentence::Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

void CDictationSentence::SetBlankMode(int32_t n) {
  if (n < 1) BlankMode = 1;
  else if (n > 2) BlankMode = MAX_WORDS;
  else BlankMode = n;
}

void CDictationSentence::SetSentence(std::string_view text) {
  Sentence = std::string(Trim(text));
  for (DictationWord& w : Words) w = DictationWord();
  m_marks.fill(Mark::Normal);
  WordCount = 0;
  Answered = 0;
  Correct = 0;
  std::string word;
  for (char c : Sentence) {
    if (!EndsWord(c)) {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    if (WordCount == MAX_WORDS) break;  // the rest of the text is dropped
    Words[size_t(WordCount++)].Word = std::move(word);
    word.clear();
  }
  if (!word.empty() && WordCount < MAX_WORDS) Words[size_t(WordCount++)].Word = std::move(word);
  Cursor = 0;
}

bool CDictationSentence::HasLetters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
      continue;
    }
    if (c < 0xA1 || c > 0xAF) return true;  // Hangul, Hanja
    ++i;                                    // a symbol's trail byte
  }
  return false;
}

int32_t CDictationSentence::BlankableCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < WordCount; ++i) n += HasLetters(Words[size_t(i)].Word) ? 1 : 0;
  return n;
}

void CDictationSentence::ChooseBlanks(int32_t n) {
  if (n < 0) n = BlankMode;
  if (n == 0) return;
  std::array<int32_t, MAX_WORDS> blankable{};
  int32_t count = 0;
  for (int32_t i = 0; i < WordCount; ++i) {
    Words[size_t(i)].IsBlank = false;
    if (HasLetters(Words[size_t(i)].Word)) blankable[size_t(count++)] = i;
  }
  n = std::min(n, count);
  for (int32_t k = 0; k < count; ++k) Words[size_t(blankable[size_t(k)])].IsBlank = k < n;
  // Each word swaps its flag with that of a word drawn from the program's sequence.
  // Its upper half is used: the low bits of the sequence repeat with a short period
  // (the lowest two every four values), which would leave words of a four-word
  // sentence that could never be blanked.
  for (int32_t k = 0; k < count; ++k) {
    const int32_t j = int32_t((NextRandom() >> 16) % uint32_t(count));
    std::swap(Words[size_t(blankable[size_t(k)])].IsBlank, Words[size_t(blankable[size_t(j)])].IsBlank);
  }
  Answered = 0;
}

int CDictationSentence::SubmitAnswer(std::string_view text) {
  if (Cursor >= WordCount) return 0;
  while (Cursor < WordCount && !Words[size_t(Cursor)].IsBlank) ++Cursor;
  if (Cursor >= WordCount) return 0;
  Words[size_t(Cursor)].Answer = std::string(text);
  ++Cursor;
  ++Answered;
  return Answered < BlankMode && Answered < BlankableCount() ? 1 : -1;
}

bool CDictationSentence::AnswerMatches(std::string_view answer, std::string_view word) {
  answer = Trim(answer);
  word = Trim(word);
  if (answer.size() != word.size()) return false;
  for (size_t i = 0; i < answer.size(); ++i)
    if (Folded(answer[i]) != Folded(word[i])) return false;
  return true;
}

void CDictationSentence::MarkWords() {
  Correct = 0;
  for (int32_t i = 0; i < MAX_WORDS; ++i) {
    const DictationWord& w = Words[size_t(i)];
    if (i >= WordCount || !w.IsBlank) {
      m_marks[size_t(i)] = Mark::Normal;
    } else if (AnswerMatches(w.Answer, w.Word)) {
      m_marks[size_t(i)] = Mark::Right;
      ++Correct;
    } else {
      m_marks[size_t(i)] = Mark::Wrong;
    }
  }
}

CDictationSentence::Mark CDictationSentence::MarkOf(int32_t i) const {
  return i >= 0 && i < WordCount ? m_marks[size_t(i)] : Mark::Normal;
}

int32_t CDictationSentence::GetPercentage() const {
  const int32_t n = std::min(BlankMode, BlankableCount());
  if (n <= 0) return 100;
  return Correct * 100 / n;
}

std::string CDictationSentence::BlankedText() const {
  std::string out;
  for (int32_t i = 0; i < WordCount; ++i) {
    const DictationWord& w = Words[size_t(i)];
    if (!w.IsBlank) out += w.Word;
    else if (i < Cursor) out += "(" + w.Answer + ")";
    else out += OPEN_BLANK;
    out += ' ';
  }
  return out;
}

}  // namespace tv
