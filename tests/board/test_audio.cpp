#include "test_audio.h"

#include "board/audio_device.h"
#include "board/synth.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <unistd.h>

namespace tv::board::test {

std::string TempDir() {
  static std::string dir = [] {
    std::string d = "/tmp/board-test-" + std::to_string(getpid());
    std::string cmd = "mkdir -p " + d;
    if (std::system(cmd.c_str()) != 0) return std::string("/tmp");
    return d;
  }();
  return dir;
}

std::vector<int16_t> Noise(double seconds, double amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> nd(0.0, amplitude);
  std::vector<int16_t> out(size_t(seconds * SAMPLE_RATE));
  for (auto& s : out) s = int16_t(std::clamp(nd(rng), -32768.0, 32767.0));
  return out;
}

std::vector<int16_t> Clipped(double seconds) {
  std::vector<int16_t> out(size_t(seconds * SAMPLE_RATE));
  for (size_t i = 0; i < out.size(); ++i) out[i] = (i / 40) % 2 ? 32767 : -32768;
  return out;
}

std::vector<int16_t> Spoken(const std::string& text, const std::string& voice, int rate) {
  SynthVoice v;
  v.name = voice;
  v.rate = rate;
  std::vector<int16_t> speech;
  std::string error;
  Synthesize(text, v, &speech, &error);
  std::vector<int16_t> out = Noise(0.4, 0.0);
  out.insert(out.end(), speech.begin(), speech.end());
  std::vector<int16_t> tail(size_t(0.9 * SAMPLE_RATE), 0);
  out.insert(out.end(), tail.begin(), tail.end());
  std::vector<int16_t> noise = Noise(double(out.size()) / SAMPLE_RATE + 0.1, 30.0);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = int16_t(std::clamp(int(out[i]) + noise[i], -32768, 32767));
  return out;
}

std::string WriteWav(const std::string& name, const std::vector<int16_t>& samples) {
  std::string path = TempDir() + "/" + name;
  WriteWavFile(path, samples, nullptr);
  return path;
}

}  // namespace tv::board::test
