#pragma once
// Small helpers shared by the playback tests: a fresh folder per test, a timer owner
// that logs, caption models made with the project's caption writer, and the number of
// frames of a film.

#include "captions/caption_data.h"
#include "captions/caption_file.h"
#include "playback/timer_owner.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CLoggingTimerOwner : public CTimerOwner {
 public:
  void SetTimer(int id, int ms) override { m_log.push_back("Set " + std::to_string(id) + " " + std::to_string(ms)); }
  void KillTimer(int id) override { m_log.push_back("Kill " + std::to_string(id)); }
  std::vector<std::string> m_log;
};

// Loads captions with the given (start, end) times into data, through a caption file.
inline bool LoadCaptions(tv::CCaptionData& data, const std::vector<std::pair<double, double>>& times) {
  TempDir dir;
  tv::CaptionFileContent content;
  content.Title = "Test film";
  for (size_t i = 0; i < times.size(); ++i)
    content.Captions.push_back({-1, times[i].first, times[i].second,
                                {"Line " + std::to_string(i), "\xB4\xEB\xBB\xE7"}});
  const std::string path = dir / "capt01.c42";
  if (!tv::WriteCaptionFile(path, content)) return false;
  data.Load(path);
  return data.GetCaptionCount() == static_cast<int32_t>(times.size());
}

// The frames of a film's video stream as ffprobe decodes them; 0 when it cannot tell.
inline int64_t CountFrames(const std::string& film) {
  const std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                          "-of default=nw=1:nk=1 '" + film + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  long long n = 0;
  if (!pipe || std::fscanf(pipe.get(), "%lld", &n) != 1) return 0;
  return n;
}
