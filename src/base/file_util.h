#pragma once
// File helpers shared by every subsystem that keeps data on disc.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// Opens a regular file for reading without ever waiting: a FIFO, a device or a folder
// in its place (a disc can carry any of them) is refused at once, as is a missing file.
// Returns the descriptor (close-on-exec, blocking reads) or -1; *size gets the file's
// size at opening, the most a reader should take from it.
int OpenRegularFile(const std::string& path, uint64_t* size = nullptr);

// Reads a whole regular file (opened as OpenRegularFile does). Fails for a missing file, a folder, a read error or a
// file larger than maxSize (checked before anything is allocated).
bool ReadFileBytes(const std::string& path, std::string& out, size_t maxSize = size_t(1) << 30);

// Replaces path with data so that a crash at any moment leaves either the old or the
// new file whole: a temporary file in the same folder, flushed to disc, renamed over
// the target, then the folder flushed. The new file gets mode `mode` (before umask);
// when keepMode is set and the target exists, it keeps the target's mode instead.
// On failure the target is untouched and *error (if given) says why. Temporary files
// that earlier saves of the same target left behind (the program was killed in the
// middle) are removed first; a save running at the same moment keeps its own.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr,
                     unsigned mode = 0644, bool keepMode = true);

// Creates a folder and its parents (mode 0755 before umask). True when it exists after.
bool MakeDirs(const std::string& path);

// The folder part of a POSIX path ("." when there is none).
std::string DirName(const std::string& path);

}  // namespace tv
