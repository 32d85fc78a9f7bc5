#pragma once
// Helpers of the user tests: a fresh folder per test, raw file access and a caption
// model stand-in with the queries the score record uses.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace users_test {

using TempDir = ::TempDir;

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The caption model's score queries, as the caption library answers them.
struct FakeCaptions {
  uint32_t movieId = 0;
  int32_t slotBase = 0;
  int32_t slotCount = 0;
  std::vector<int32_t> practice;

  uint32_t GetMovieId() const { return movieId; }
  uint32_t GetScoreKey() const { return movieId >> 16; }
  int32_t GetScoreSlotBase() const { return slotBase; }
  int32_t GetScoreSlotCount() const { return slotCount; }
  int32_t GetPracticeCount() const { return int32_t(practice.size()); }
  int32_t GetPracticeCaption(int32_t i) const { return practice[size_t(i)]; }
};

}  // namespace users_test
