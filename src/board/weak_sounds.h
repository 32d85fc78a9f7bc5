#pragma once
// What the learner is told of a scored utterance's sounds: for the weakest words, the
// sound that was weak and the letters of the word that spell it.

#include <string>
#include <vector>

#include "board/scorer.h"
#include "speech/vantrel_board.h"

namespace tv::board {

// The letters of `word` that spell its sound at `index` of `phones` (CMU set), found
// by lining the phones up with the spelling; the whole word when they cannot be.
std::string LettersOfSound(const std::string& word, const std::vector<std::string>& phones, size_t index);

// The weak sound of each word that has one, weakest word first, at most max.
std::vector<WeakSound> WeakSoundsOf(const UtteranceScore& score, int max);

}  // namespace tv::board
