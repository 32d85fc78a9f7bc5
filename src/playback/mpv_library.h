#pragma once
// libmpv is opened on first use, not when the program starts: with FFmpeg and
// everything they pull in it is two hundred shared libraries, about a hundred
// milliseconds before main() and tens of megabytes, paid by a learner who may never
// open the film. The program calls libmpv's functions as declared in its headers; the
// definitions here open the library (once, on whichever thread asks first) and
// forward to it.

namespace tv {

// Starts opening libmpv on a thread of its own, so that the first film opened later
// does not wait for it. Returns at once; calling it again does nothing.
void PreloadMpvLibrary();

// Whether libmpv could be opened (opening it now, or waiting for the preload). When it
// cannot, mpv_create() returns null and the player has no film.
bool MpvLibraryAvailable();

// Whether libmpv is in this process yet (never opens it).
bool MpvLibraryLoaded();

}  // namespace tv
