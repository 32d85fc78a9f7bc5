#pragma once
// Learner recordings for the tests, made with the engine's own synthesiser: a quiet
// lead-in, the speech with low noise (exact digital silence is unlike a microphone),
// and a quiet tail. Deterministic.

#include <cstdint>
#include <string>
#include <vector>

namespace tv::board::test {

std::vector<int16_t> Spoken(const std::string& text, const std::string& voice = "en-us",
                            int rate = 160);
std::vector<int16_t> Noise(double seconds, double amplitude, unsigned seed = 7);
std::vector<int16_t> Clipped(double seconds);
// Writes samples as a WAV into the test's temporary folder; returns the path.
std::string WriteWav(const std::string& name, const std::vector<int16_t>& samples);
std::string TempDir();

}  // namespace tv::board::test
