#pragma once
// The grammar of a sentence's sounds for the phone search: each phone a dictionary word
// of its own, so that the search's segments are the sounds. Where Korean speakers are
// known to say another sound (r for l, p for f, b for v, s for th, d for the voiced th,
// j for z), that sound is an alternative; a word's last consonant may be left out, and
// a vowel may follow it. The search then tells which was said.

#include <string>
#include <vector>

#include "board/pron_dictionary.h"

namespace tv::board {

// One sound of a word as the learner said it.
struct SaidSound {
  std::string phone;  // expected, CMU set ("L")
  std::string said;   // what the search took: phone, another sound, or "" (left out)
  std::string added;  // a vowel said after this (a word's last consonant only), or ""
  int token = -1;     // index of its segment among the hypothesis' sounds (-1: left out)
  int addedToken = -1;
};

// The sounds that may be said for an expected one, in the Korean speakers' confusions.
const std::vector<std::string>& ConfusedSounds(const std::string& phone);
bool IsVowelPhone(const std::string& phone);
// The name of the phone search's word for a vowel added after a consonant ("v_ah").
std::string Added(const std::string& vowel);

// Dictionary entries of every name the grammars use.
std::vector<PronEntry> PhoneSearchEntries();

// A word's pronunciations (each a phone sequence) as one JSGF expression. Before a word
// that begins with a vowel the last consonant runs into it, so whether it was left out
// or followed by a vowel cannot be heard: neither is offered there.
std::string WordSoundsRule(const std::vector<std::vector<std::string>>& pronunciations, bool beforeVowel);

// A word said with one of the Korean speakers' changes: its phones, the place of the
// changed sound in the dictionary's pronunciation, what was said for it ("" left out)
// and any vowel added after it; how likely the change is before it is heard.
struct SoundVariant {
  std::vector<std::string> phones;
  int pos = -1;
  std::string said;
  std::string added;
  double weight = 1.0;
};

// The changes of one pronunciation that a learner may make, one sound at a time. Before a
// word that begins with a vowel the last consonant is neither left out nor followed by a
// vowel (it runs into the next word).
std::vector<SoundVariant> WordVariants(const std::vector<std::string>& pron, bool beforeVowel);

// The search's hypothesis (its non-filler word names, in order) read back into the
// words: per word, the pronunciation it took with what was said for each sound. False
// when the names do not fit the words (then nothing is told).
bool ReadSaidSounds(const std::vector<std::string>& names,
                    const std::vector<std::vector<std::vector<std::string>>>& words,
                    std::vector<std::vector<SaidSound>>* said);

}  // namespace tv::board
