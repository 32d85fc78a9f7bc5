/*
 * Makes and measures 16-bit sample vectors for the tests: synthesised speech between quiet
 * stretches, noise, a clipped square wave, and mixes at a chosen level. Random noise comes from
 * fixed seeds, so a run can be repeated exactly. Files written here share one folder per process,
 * which TempDir creates on first use, and levels are in dB relative to a full scale of 32768.
 */
#include "test_audio.h"

#include "board/audio_device.h"
#include "board/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <unistd.h>

namespace tv::board::test {

// The static initialiser runs once, so later calls get the same folder. The process number keeps
// test programs running side by side apart; if mkdir fails, /tmp itself is used.
std::string TempDir() {
  static std::string dir = [] {
    std::string d = "/tmp/board-test-" + std::to_string(getpid());
    std::string cmd = "mkdir -p " + d;
    if (std::system(cmd.c_str()) != 0) return std::string("/tmp");
    return d;
  }();
  return dir;
}

// The amplitude is the standard deviation, so single samples go beyond it. They are clamped first
// because converting an out-of-range double to int16_t is undefined.
std::vector<int16_t> Noise(double seconds, double amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> nd(0.0, amplitude);
  std::vector<int16_t> out(size_t(seconds * SAMPLE_RATE));
  for (auto& s : out) s = int16_t(std::clamp(nd(rng), -32768.0, 32767.0));
  return out;
}

std::vector<int16_t> Clipped(double seconds) {
  std::vector<int16_t> out(size_t(seconds * SAMPLE_RATE));
  // A square wave between both extremes: samples 0 to 39 are -32768, 40 to 79 are 32767, and so
  // on.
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
  // The extra 0.1 s keeps the noise from coming out shorter than out when the length is rounded
  // down, as the loop below reads noise[i] for every sample of out.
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

bool Sox(const std::string& args) {
  std::string cmd = "sox -R -q " + args + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

std::vector<int16_t> SoxNoise(double seconds, const std::string& kind) {
  // The counter gives each call its own file, so an earlier recording is not overwritten.
  static int serial = 0;
  std::string path = TempDir() + "/noise" + std::to_string(serial++) + ".wav";
  std::vector<int16_t> out;
  if (!Sox("-n -r 16000 -c 1 -b 16 " + path + " synth " + std::to_string(seconds) + " " + kind))
    return out;
  ReadAudioFile(path, &out, nullptr);
  return out;
}

double ActiveLevelDb(const std::vector<int16_t>& s) {
  std::vector<double> energy;
  // Only whole frames of 160 samples count; a shorter rest at the end is dropped.
  for (size_t f = 0; f + 160 <= s.size(); f += 160) {
    double e = 0;
    for (size_t k = 0; k < 160; ++k) e += double(s[f + k]) * s[f + k];
    energy.push_back(e / 160 / (32768.0 * 32768.0));
  }
  if (energy.empty()) return -96;
  double loudest = *std::max_element(energy.begin(), energy.end());
  double sum = 0;
  int n = 0;
  // The factor 10^-3.5 is 35 dB below the loudest frame, and 1e-6 is a fixed floor of -60 dBFS, so
  // a recording of near silence has no active frames and gives -96.
  for (double e : energy)
    if (e > loudest * std::pow(10.0, -3.5) && e > 1e-6) {
      sum += e;
      ++n;
    }
  return n ? 10.0 * std::log10(sum / n) : -96;
}

std::vector<int16_t> MixAtLevel(const std::vector<int16_t>& speech,
                                const std::vector<int16_t>& noise, double noiseDb) {
  double sum = 0;
  for (int16_t v : noise) sum += double(v) * v;
  double rms = std::sqrt(sum / double(std::max<size_t>(1, noise.size())));
  // Noise with an RMS of 3276.8 is at -20 dBFS; for a noiseDb of -40 the target is 327.68 and the
  // gain 0.1. Silent noise gets gain 0 instead of a division by zero.
  double gain = rms > 0 ? 32768.0 * std::pow(10.0, noiseDb / 20.0) / rms : 0.0;
  std::vector<int16_t> out(speech.size());
  for (size_t i = 0; i < out.size(); ++i) {
    // Noise shorter than the speech is not repeated; the rest of the speech stays as it is.
    double n = i < noise.size() ? noise[i] * gain : 0.0;
    out[i] = int16_t(std::clamp(std::lround(speech[i] + n), -32768l, 32767l));
  }
  return out;
}

}  // namespace tv::board::test
