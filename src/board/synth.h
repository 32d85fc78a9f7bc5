#pragma once
// Speech synthesis with espeak-ng: 16 kHz mono samples for a text, and espeak-ng's
// phonemes of a word mapped to the recogniser's phone set. espeak-ng keeps one global
// state, so every call is serialised inside.

#include <cstdint>
#include <string>
#include <vector>

namespace tv::board {

struct SynthVoice {
  std::string name = "en-us";  // an espeak-ng voice, optionally "+variant"
  int rate = 160;              // words per minute (80..450)
  int pitch = -1;              // 0..100, -1 keeps the voice's own
};

// True when espeak-ng could be initialised (its data was found).
bool SynthAvailable(std::string* error);
// Synthesises UTF-8 text. Characters that cannot be spoken are left out; a text with
// nothing speakable gives an empty result (still true). False when the voice is unknown
// or espeak-ng is unavailable.
bool Synthesize(const std::string& utf8, const SynthVoice& voice, std::vector<int16_t>* out,
                std::string* error);
// The phones (CMU set, e.g. "HH AH L OW") of one word as espeak-ng (en-us) says it;
// empty when it has none.
std::string WordPhones(const std::string& word);
// Maps espeak-ng's ASCII phoneme names, separated by spaces or '_', to the CMU set.
std::string MapEspeakPhonemes(const std::string& espeak);

}  // namespace tv::board
