/*
 * Cuts a pronouncing dictionary down to the words some sentences use. The set from WordsOf filters
 * the one pass ReadPronEntries makes over the text, and FormatPronEntries writes the kept entries
 * back in the line form that pass reads.
 */
#include "board/pron_dictionary.h"

#include <sstream>

#include "base/file_util.h"

namespace tv::board {

std::set<std::string> WordsOf(const std::vector<std::string>& sentences) {
  std::set<std::string> words;
  for (const std::string& s : sentences) {
    std::istringstream in(s);
    std::string w;
    while (in >> w) words.insert(w);
  }
  return words;
}

bool ReadPronEntries(const std::string& path, const std::set<std::string>& words, std::vector<PronEntry>* entries,
                     std::string* error) {
  entries->clear();
  std::string text;
  // CMUdict is about 3.5 MB; a file far larger is not a dictionary.
  if (!ReadFileBytes(path, text, size_t(64) << 20)) {
    if (error) *error = "cannot read the pronouncing dictionary " + path;
    return false;
  }
  // Tested after the read, so an unreadable path fails even when no words are wanted.
  if (words.empty()) return true;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    const size_t space = line.find_first_of(" \t");
    // A line that is empty, starts with a blank or holds no blank gives no entry.
    if (space == std::string_view::npos || space == 0) continue;
    const std::string_view name = line.substr(0, space);
    std::string_view base = name;
    // "good(2)" is looked up as "good" but stored under its full name, which keeps alternatives
    // distinct. The name has at least one character here, as back() needs.
    if (base.back() == ')') {
      const size_t open = base.rfind('(');
      if (open != std::string_view::npos && open > 0) base = base.substr(0, open);
    }
    // The match is exact, so words must be in the dictionary's letter case.
    if (!words.count(std::string(base))) continue;
    std::string_view phones = line.substr(space);
    const size_t first = phones.find_first_not_of(" \t");
    const size_t last = phones.find_last_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    entries->push_back({std::string(name), std::string(phones.substr(first, last - first + 1))});
  }
  return true;
}

std::string FormatPronEntries(const std::vector<PronEntry>& entries) {
  std::string out;
  for (const PronEntry& e : entries) out += e.name + ' ' + e.phones + '\n';
  return out;
}

}  // namespace tv::board
