#pragma once
// One dictation sentence: its words, which of them are blanks, the learner's answers
// and their marks. The text is CP949 bytes; a view draws it (the sentence with its
// blanks and the marked sentence) from what this class gives.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

struct DictationWord {
  std::string Word;
  std::string Answer;
  bool IsBlank = false;
};

class CDictationSentence {
 public:
  static constexpr int32_t MAX_WORDS = 50;
  // Besides the space, these end a word; they are never part of one.
  static constexpr std::string_view SEPARATORS = "`~!@#$*()-_+=|\\[]{};:\",./<>?";
  // An open blank in the sentence with its blanks.
  static constexpr std::string_view OPEN_BLANK = "(     )";

  enum class Mark { Normal, Right, Wrong };

  // 1, 2 or 50 (every word): below 1 counts as 1, above 2 as 50.
  void SetBlankMode(int32_t n);
  // Trims the text, splits it into at most MAX_WORDS words and forgets blanks and
  // answers.
  void SetSentence(std::string_view text);
  // n < 0 takes BlankMode, 0 changes nothing. Picks min(n, BlankableCount()) blanks
  // at random among the words with letters (a "♪" or "123" is never a blank); answers
  // count from none again.
  void ChooseBlanks(int32_t n = -1);
  // Words with letters, the ones that can be blanks.
  int32_t BlankableCount() const;
  // Whether CP949 text holds a letter: an ASCII letter, or a two-byte character out of
  // the symbol rows (lead bytes 0xA1 ... 0xAF: signs, music notes, boxes, numerals).
  static bool HasLetters(std::string_view text);
  // The answer for the next blank in word order: 1 when blanks are left, -1 when this
  // was the last, 0 when there was no blank left to fill (nothing is stored then).
  int SubmitAnswer(std::string_view text);
  // Counts the right blanks; MarkOf tells each word's mark afterwards.
  void MarkWords();
  Mark MarkOf(int32_t i) const;
  // Right blanks in percent of min(BlankMode, BlankableCount()); 100 without any.
  int32_t GetPercentage() const;

  // The sentence with its blanks: every word, an open blank or "(answer)", each
  // followed by one space.
  std::string BlankedText() const;
  // Case-blind comparison after trimming both; every other byte must be equal.
  static bool AnswerMatches(std::string_view answer, std::string_view word);
  static std::string_view Trim(std::string_view text);

  std::string Sentence;
  int32_t Cursor = 0;
  int32_t WordCount = 0;
  int32_t BlankMode = 1;
  int32_t Answered = 0;
  int32_t Correct = 0;
  std::array<DictationWord, MAX_WORDS> Words;

 private:
  std::array<Mark, MAX_WORDS> m_marks{};
};

}  // namespace tv
