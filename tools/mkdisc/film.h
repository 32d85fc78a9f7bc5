#pragma once
// The film side of talvenor-mkdisc: what ffprobe says of a film, and ffmpeg turning
// (a stretch of) it into a Video CD's MPEG-1 program stream with a progress line.
// Both programs are started without a shell, with an argument vector.

#include <functional>
#include <string>
#include <vector>

namespace mkdisc {

struct FilmInfo {
  double duration = 0;  // seconds; 0 when unknown
  bool hasVideo = false;
  bool hasAudio = false;
};

// False with *error when ffprobe cannot read the file.
bool ProbeFilm(const std::string& path, FilmInfo* info, std::string* error);

// The ffmpeg arguments that make a Video CD stream (352 x 240 at 29.97 frames per
// second shown as 4:3, the picture letterboxed to keep its shape; MPEG audio layer 2)
// from `length` seconds of the film starting at `from` (length 0: to the end).
std::vector<std::string> VcdArguments(const std::string& input, double from, double length,
                                      const std::string& output);

// Runs ffmpeg with those arguments; progress(seconds done) is called as it goes.
// False with *error (ffmpeg's last messages) when it fails.
bool ConvertFilm(const std::string& input, double from, double length, const std::string& output,
                 const std::function<void(double)>& progress, std::string* error);

// Runs a program (no shell), standard input from /dev/null; its standard output is
// handed over line by line, its standard error collected. Returns the exit status, or
// -1 when it could not run or died of a signal.
int RunProgram(const std::vector<std::string>& argv, const std::function<void(const std::string&)>& onLine,
               std::string* errorText);

}  // namespace mkdisc
