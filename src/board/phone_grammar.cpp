#include "board/phone_grammar.h"

#include "base/encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

namespace tv::board {
namespace {

const char* const PHONES[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                              "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                              "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                              "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};

// The vowel that Korean speakers put after a last consonant ("book" as "booku") is
// nearest to these.
const char* const ADDED_VOWELS[] = {"AH", "UH"};

std::string Said(const std::string& phone) { return "p_" + AsciiLower(phone); }
std::string SaidAs(const std::string& phone, const std::string& other) {
  return "s_" + AsciiLower(phone) + "_" + AsciiLower(other);
}

// How likely the search takes a confused sound before hearing it. Measured with the
// phoneme benchmark (bench/board): the model hears a synthesised f as p and v as b
// about as often in words said right as in words said with p and b, so those two need
// a far stronger case.
double OtherWeight(const std::string& phone, const std::string& other) {
  if ((phone == "F" && other == "P") || (phone == "V" && other == "B")) return 0.0005;
  if (phone == "R" && other == "L") return 0.01;
  return 0.1;
}

std::string Weight(double w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", w);
  return buf;
}

// How likely a change of one sound in a whole word is before it is heard. The word
// search is to find the change that fits best, and the scorer tells it only when it
// fits clearly better (CScorer's margins): so the changes are the likelier a priori.
double VariantWeight() { return 100.0; }

// A last consonant is left out less often than a synthesised voice swallows one.
double LeftOutWeight() {
  return 0.01;
}

bool DroppedAllowed(const std::vector<std::string>& pron, size_t k) {
  return k + 1 == pron.size() && pron.size() >= 2 && !IsVowelPhone(pron[k]);
}

// Matches the names from `at` against word w onwards; fills said on success.
bool Match(const std::vector<std::string>& names, const std::vector<std::vector<std::vector<std::string>>>& words,
           size_t w, size_t at, std::vector<std::vector<SaidSound>>* said) {
  if (w == words.size()) return at == names.size();
  for (const auto& pron : words[w]) {
    // Each sound consumes at most one name; a left-out last consonant none. The
    // choices of one word are few, so they are tried in turn.
    std::vector<SaidSound> sounds;
    size_t pos = at;
    bool fits = true;
    for (size_t k = 0; k < pron.size() && fits; ++k) {
      SaidSound s;
      s.phone = pron[k];
      if (pos < names.size() && names[pos] == Said(pron[k])) {
        s.said = pron[k];
        s.token = int(pos++);
      } else if (pos < names.size() && names[pos].rfind("s_" + AsciiLower(pron[k]) + "_", 0) == 0) {
        s.said = AsciiUpper(names[pos].substr(3 + pron[k].size()));
        s.token = int(pos++);
      } else if (!DroppedAllowed(pron, k)) {
        fits = false;
      }
      sounds.push_back(s);
    }
    if (!fits) continue;
    // Both readings of a last consonant that may be left out: said, or not (the name
    // then belongs to the next word).
    for (int variant = 0; variant < 2; ++variant) {
      std::vector<SaidSound> v = sounds;
      size_t p = pos;
      if (variant == 1) {
        SaidSound& last = v.back();
        if (last.token < 0 || !DroppedAllowed(pron, pron.size() - 1)) continue;
        p = size_t(last.token);
        last.said.clear();
        last.token = -1;
      }
      if (v.back().token >= 0 && DroppedAllowed(pron, pron.size() - 1) && p < names.size() &&
          names[p].rfind("v_", 0) == 0) {
        v.back().added = AsciiUpper(names[p].substr(2));
        v.back().addedToken = int(p++);
      }
      said->push_back(v);
      if (Match(names, words, w + 1, p, said)) return true;
      said->pop_back();
    }
  }
  return false;
}

}  // namespace

std::string Added(const std::string& vowel) { return "v_" + AsciiLower(vowel); }

bool IsVowelPhone(const std::string& phone) {
  static const std::set<std::string> vowels = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                               "EY", "IH", "IY", "OW", "OY", "UH", "UW"};
  return vowels.count(phone) > 0;
}

const std::vector<std::string>& ConfusedSounds(const std::string& phone) {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"L", {"R"}}, {"R", {"L"}}, {"F", {"P"}}, {"V", {"B"}}, {"TH", {"S"}}, {"DH", {"D"}}, {"Z", {"JH"}},
  };
  static const std::vector<std::string> none;
  auto it = table.find(phone);
  return it == table.end() ? none : it->second;
}

std::vector<PronEntry> PhoneSearchEntries() {
  std::vector<PronEntry> entries;
  for (const char* phone : PHONES) {
    entries.push_back({Said(phone), phone});
    for (const std::string& other : ConfusedSounds(phone)) entries.push_back({SaidAs(phone, other), other});
  }
  for (const char* vowel : ADDED_VOWELS) entries.push_back({Added(vowel), vowel});
  entries.push_back({"p_sil", "SIL"});
  return entries;
}

std::string WordSoundsRule(const std::vector<std::vector<std::string>>& pronunciations, bool beforeVowel) {
  std::string alts;
  for (const auto& pron : pronunciations) {
    std::string seq;
    for (size_t k = 0; k < pron.size(); ++k) {
      std::string sound = Said(pron[k]);
      const auto& others = ConfusedSounds(pron[k]);
      if (!others.empty()) {
        // The sentence's own sound is the likelier: a synthesised or a native voice
        // often sounds a little like the confused one too.
        double rest = 1.0;
        std::string alts;
        for (const std::string& o : others) {
          const double w = OtherWeight(pron[k], o);
          rest -= w;
          alts += " | /" + Weight(w) + "/ " + SaidAs(pron[k], o);
        }
        sound = "( /" + Weight(rest) + "/ " + sound + alts + " )";
      }
      if (!beforeVowel && DroppedAllowed(pron, k)) {
        // Left out, or said and perhaps followed by a vowel.
        std::string vowels;
        for (const char* v : ADDED_VOWELS) vowels += (vowels.empty() ? "" : " | ") + Added(v);
        const double left = LeftOutWeight();
        sound = "( /" + Weight(1.0 - left) + "/ " + sound + " [ " + vowels + " ] | /" + Weight(left) + "/ <NULL> )";
      }
      seq += (seq.empty() ? "" : " ") + sound;
    }
    if (seq.empty()) continue;
    alts += (alts.empty() ? "" : " | ") + seq;
  }
  return alts.empty() ? std::string() : "( " + alts + " )";
}

std::vector<SoundVariant> WordVariants(const std::vector<std::string>& pron, bool beforeVowel) {
  std::vector<SoundVariant> out;
  for (size_t k = 0; k < pron.size(); ++k)
    for (const std::string& other : ConfusedSounds(pron[k])) {
      SoundVariant v;
      v.phones = pron;
      v.phones[k] = other;
      v.pos = int(k);
      v.said = other;
      v.weight = VariantWeight();
      out.push_back(std::move(v));
    }
  if (!beforeVowel && !pron.empty() && DroppedAllowed(pron, pron.size() - 1)) {
    const int last = int(pron.size()) - 1;
    SoundVariant dropped;
    dropped.phones.assign(pron.begin(), pron.end() - 1);
    dropped.pos = last;
    dropped.weight = VariantWeight();
    out.push_back(std::move(dropped));
    for (const char* vowel : ADDED_VOWELS) {
      SoundVariant added;
      added.phones = pron;
      added.phones.push_back(vowel);
      added.pos = last;
      added.said = pron.back();
      added.added = vowel;
      added.weight = VariantWeight();
      out.push_back(std::move(added));
    }
  }
  return out;
}

bool ReadSaidSounds(const std::vector<std::string>& names,
                    const std::vector<std::vector<std::vector<std::string>>>& words,
                    std::vector<std::vector<SaidSound>>* said) {
  said->clear();
  return Match(names, words, 0, 0, said);
}

}  // namespace tv::board
