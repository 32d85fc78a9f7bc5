#pragma once
// The pronouncing dictionary (CMUdict's form: "word PH ON ES", alternatives as
// "word(2) ..."), read for only the words at hand. Loading the whole dictionary into a
// decoder costs it most of its start-up (about 0.2 s per decoder for 135,000 words), and
// a learning disc uses a few hundred.

#include <set>
#include <string>
#include <vector>

namespace tv::board {

struct PronEntry {
  std::string name;    // the word, or "word(2)" for its second pronunciation
  std::string phones;  // "G UH D"
};

// The distinct words of sentences written as the grammar keeps them (lower case,
// separated by spaces).
std::set<std::string> WordsOf(const std::vector<std::string>& sentences);

// Every entry of the dictionary at path for the given words, alternatives included, in
// the dictionary's order. False (with error) when the file cannot be read.
bool ReadPronEntries(const std::string& path, const std::set<std::string>& words, std::vector<PronEntry>* entries,
                     std::string* error);

// The entries as a dictionary file's text.
std::string FormatPronEntries(const std::vector<PronEntry>& entries);

}  // namespace tv::board
