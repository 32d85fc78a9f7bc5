#pragma once
// Speech grammar files ("cap0n.grm"): for each caption index the sentence the learner
// is expected to say. Format in docs/speech.md: a text file, a magic line, a count, one
// "index<TAB>sentence" line per caption and a checksum line.

#include <string>
#include <string_view>
#include <vector>

namespace tv::board {

constexpr const char* GRAMMAR_MAGIC = "TALVENOR-GRAMMAR 1";
constexpr size_t GRAMMAR_MAX_BYTES = 8u << 20;
constexpr size_t GRAMMAR_MAX_SENTENCES = 100000;
constexpr size_t GRAMMAR_MAX_SENTENCE_BYTES = 2000;

// Caption text to the sentence a learner says: ASCII case folded, numbers spelled out
// ("21" -> "twenty one", "3rd" -> "third"), hyphens and slashes split words,
// apostrophes inside words kept, every other punctuation and non-ASCII byte dropped,
// single spaces.
std::string NormalizeSentence(std::string_view captionText);
// A whole number as English words ("one hundred five").
std::string SpellNumber(unsigned long long n);

std::string FormatGrammar(const std::vector<std::string>& sentences);
// Parses a grammar; false with *error for a foreign, damaged or oversized text.
bool ParseGrammar(std::string_view text, std::vector<std::string>* sentences,
                  std::string* error);
bool LoadGrammarFile(const std::string& path, std::vector<std::string>* sentences,
                     std::string* error);
// Whether a grammar of these sentences is one ParseGrammar takes (count, sentence length,
// characters, file size); false with *error naming the first sentence that is not.
bool GrammarWithinLimits(const std::vector<std::string>& sentences, std::string* error);
// Writes only what LoadGrammarFile reads back; false with *error otherwise.
bool SaveGrammarFile(const std::string& path, const std::vector<std::string>& sentences,
                     std::string* error);

}  // namespace tv::board
