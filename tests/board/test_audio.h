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

// sox on the command line (quiet); false when it failed or is missing.
bool Sox(const std::string& args);
// Noise made by sox ("whitenoise", "pinknoise"), the same every run; MixAtLevel sets its level.
std::vector<int16_t> SoxNoise(double seconds, const std::string& kind);
// Power of the frames of samples that carry speech (within 35 dB of the loudest), dBFS.
double ActiveLevelDb(const std::vector<int16_t>& samples);
// speech + noise, the noise scaled to the given RMS level in dBFS (as long as speech).
std::vector<int16_t> MixAtLevel(const std::vector<int16_t>& speech,
                                const std::vector<int16_t>& noise, double noiseDb);

}  // namespace tv::board::test
