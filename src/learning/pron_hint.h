#pragma once
// The pronunciation screen's line about a weak sound: the word, the letters of the
// sound ("light: l") and, for the confusions Korean speakers are known for, a short tip.

#include <vector>

#include <QString>
#include <QStringList>

#include "speech/vantrel_board.h"

namespace tv {

// "light: l" with the tip after it, or without one for other sounds.
QString WeakSoundLine(const WeakSound& sound);
// The lines of the sounds, one a line.
QString WeakSoundsText(const std::vector<WeakSound>& sounds);

}  // namespace tv
