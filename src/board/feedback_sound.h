#pragma once
// The feedback sounds of the learning screens (ready, true, false): a WAV file played
// to its end on the speech engine's sound output, while the window keeps painting.
// This is the player's PlaySound: it returns when the sound has been heard.

#include <string>

namespace tv {

// path is a real file path. False when the file cannot be read or no output opens;
// the caller goes on either way, as with a sound that could not be played.
bool PlaySoundToEnd(const std::string& path);

}  // namespace tv
