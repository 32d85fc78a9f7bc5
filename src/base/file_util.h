#pragma once
// File helpers shared by every subsystem that keeps data on disc.

#include <cstddef>
#include <string>
#include <string_view>

namespace tv {

// Reads a whole regular file. Fails for a missing file, a folder, a read error or a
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
