/*
 * Picks the weak sounds out of a scored utterance and finds the letters that spell them.
 * WeakSoundsOf orders the words that have a weak phone by score and passes each one it keeps, with
 * its phones, to LettersOfSound. That function lines phones up with letters through a
 * cheapest-path table over the spelling lists, then walks back to the step that used the wanted
 * phone. Nothing but the constant spelling table is kept between calls.
 */
#include "board/weak_sounds.h"

#include <algorithm>
#include <limits>
#include <map>

namespace tv::board {
namespace {

// How each phone is commonly spelt, the likelier first.
const std::map<std::string, std::vector<std::string>>& Spellings() {
  // The place in a list sets the price in LettersOfSound: the first three spellings cost nothing
  // extra and later ones cost 1, so reordering a list can change which letters are found.
  static const std::map<std::string, std::vector<std::string>> table = {
      {"AA", {"o", "a", "au", "aw", "ah", "al", "augh", "ough"}},
      {"AE", {"a", "ai", "au"}},
      {"AH", {"u", "o", "a", "e", "i", "ou", "oo", "io", "ough"}},
      {"AO", {"o", "au", "aw", "ou", "a", "al", "oa", "augh", "ough"}},
      {"AW", {"ow", "ou", "ough"}},
      {"AY", {"i", "y", "igh", "ie", "ye", "uy", "ei", "ai", "eye"}},
      {"B", {"b", "bb"}},
      {"CH", {"ch", "tch", "t"}},
      {"D", {"d", "dd", "ed"}},
      {"DH", {"th"}},
      {"EH", {"e", "ea", "a", "ai", "ie", "ue"}},
      {"ER", {"er", "ir", "ur", "or", "ear", "ar", "our", "re", "r"}},
      {"EY", {"a", "ai", "ay", "ey", "ei", "eigh", "ea"}},
      {"F", {"f", "ff", "ph", "gh"}},
      {"G", {"g", "gg", "gu", "gh"}},
      {"HH", {"h", "wh"}},
      {"IH", {"i", "y", "e", "ui", "ee", "a"}},
      {"IY", {"ee", "ea", "e", "ie", "ei", "y", "i", "ey", "eo"}},
      {"JH", {"j", "g", "dg", "dge", "ge", "gg"}},
      {"K", {"k", "c", "ck", "ch", "q", "cc", "x", "qu"}},
      {"L", {"l", "ll", "le"}},
      {"M", {"m", "mm", "mb"}},
      {"N", {"n", "nn", "kn", "gn"}},
      {"NG", {"ng", "n"}},
      {"OW", {"o", "oa", "ow", "oe", "ou", "ough", "eau"}},
      {"OY", {"oy", "oi"}},
      {"P", {"p", "pp"}},
      {"R", {"r", "rr", "wr", "rh"}},
      {"S", {"s", "ss", "c", "sc", "ce", "se", "x"}},
      {"SH", {"sh", "ti", "ci", "s", "ch", "ssi", "si"}},
      {"T", {"t", "tt", "ed", "th"}},
      {"TH", {"th"}},
      {"UH", {"oo", "u", "ou", "o"}},
      {"UW", {"oo", "u", "ue", "ew", "o", "ou", "ui", "oe", "wo"}},
      {"V", {"v", "f", "ve"}},
      {"W", {"w", "wh", "u", "o"}},
      {"Y", {"y", "i", "j", "u"}},
      {"Z", {"z", "s", "zz", "x", "es", "se", "ze"}},
      {"ZH", {"s", "g", "si", "z"}},
  };
  return table;
}

}  // namespace

std::string LettersOfSound(const std::string& word, const std::vector<std::string>& phones, size_t index) {
  // Apostrophes are left out before matching, so matched letters come from the stripped form,
  // while the fallback returns the word as given.
  std::string w;
  for (char c : word)
    if (c != '\'') w.push_back(c);
  const size_t n = phones.size(), m = w.size();
  if (index >= n || m == 0) return word;
  // cost[i][j]: the first i phones spelt by the first j letters. A letter may be silent
  // (cost 2) and a phone may have no letter of its own ("x" is K and S; cost 3); a
  // spelling costs more the further down its list.
  constexpr int INF = std::numeric_limits<int>::max() / 4;
  std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, INF));
  std::vector<std::vector<std::pair<int, int>>> from(n + 1, std::vector<std::pair<int, int>>(m + 1, {-1, -1}));
  cost[0][0] = 0;
  // Each step leads to a later letter or a later phone, so a cell is final by the time the loops
  // read it, even though some steps cost -1.
  for (size_t i = 0; i <= n; ++i)
    for (size_t j = 0; j <= m; ++j) {
      const int c = cost[i][j];
      if (c >= INF) continue;
      auto relax = [&](size_t a, size_t b, int add) {
        if (c + add < cost[a][b]) {
          cost[a][b] = c + add;
          from[a][b] = {int(i), int(j)};
        }
      };
      if (j < m) relax(i, j + 1, 2);
      if (i < n) {
        relax(i + 1, j, 3);
        auto it = Spellings().find(phones[i]);
        if (it == Spellings().end()) continue;
        for (size_t s = 0; s < it->second.size(); ++s) {
          const std::string& sp = it->second[s];
          // A spelling longer than the letters left compares unequal, so j + sp.size() stays
          // within m. "phone" as F OW N costs -1 for "ph", 0 for "o", 0 for "n" and 2 for the
          // silent "e", 1 in all.
          if (w.compare(j, sp.size(), sp) == 0) relax(i + 1, j + sp.size(), int(s > 2 ? 1 : 0) - int(sp.size() > 1));
        }
      }
    }
  if (cost[n][m] >= INF) return word;
  // Back from the end to the step that spelt phone `index`.
  size_t i = n, j = m;
  while (i > 0 || j > 0) {
    auto [pi, pj] = from[i][j];
    if (pi < 0) break;
    // A silent letter leaves i unchanged, so this is the step that used the phone; for F in
    // "phone" it runs from letter 0 to letter 2 and gives "ph".
    if (size_t(pi) == index && i == index + 1) {
      if (size_t(pj) == j) break;  // no letter of its own
      return w.substr(size_t(pj), j - size_t(pj));
    }
    i = size_t(pi);
    j = size_t(pj);
  }
  return word;
}

std::vector<WeakSound> WeakSoundsOf(const UtteranceScore& score, int max) {
  std::vector<size_t> order;
  for (size_t w = 0; w < score.words.size(); ++w)
    if (score.words[w].weakPhone >= 0 && size_t(score.words[w].weakPhone) < score.words[w].phones.size())
      order.push_back(w);
  // Lowest gop first; the stable sort keeps words of equal score in utterance order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return score.words[a].gop < score.words[b].gop; });
  std::vector<WeakSound> out;
  for (size_t w : order) {
    // A max of zero or less gives an empty list.
    if (int(out.size()) >= max) break;
    const WordScore& ws = score.words[w];
    const PhoneScore& p = ws.phones[size_t(ws.weakPhone)];
    std::vector<std::string> phones;
    for (const PhoneScore& q : ws.phones) phones.push_back(q.phone);
    WeakSound s;
    s.word = ws.word;
    s.letters = LettersOfSound(ws.word, phones, size_t(ws.weakPhone));
    s.phone = p.phone;
    s.said = p.said;
    s.added = p.added;
    s.wordIndex = int(w);
    out.push_back(s);
  }
  return out;
}

}  // namespace tv::board
