// talvenor-make-sounds FOLDER: writes the three feedback sounds as 16-bit mono WAV files.
//   ready.wav  two short rising notes: "your turn, speak now"
//   true.wav   a bright major arpeggio: the answer passed
//   false.wav  a soft falling two-note figure: try again
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "base/file_util.h"

namespace {

constexpr int RATE = 22050;

struct Note {
  double freq;
  double start;   // seconds
  double length;  // seconds
  double gain;
};

std::vector<int16_t> Render(const std::vector<Note>& notes, double total) {
  std::vector<double> mix(size_t(total * RATE), 0.0);
  for (const Note& n : notes) {
    size_t first = size_t(n.start * RATE), count = size_t(n.length * RATE);
    for (size_t i = 0; i < count && first + i < mix.size(); ++i) {
      double t = double(i) / RATE;
      // A quick attack and an exponential decay keep the notes soft, without clicks.
      double env = std::min(1.0, t / 0.008) * std::exp(-4.0 * t / n.length);
      double tone = std::sin(2 * M_PI * n.freq * t) + 0.25 * std::sin(4 * M_PI * n.freq * t);
      mix[first + i] += n.gain * env * tone;
    }
  }
  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    out[i] = int16_t(std::lround(std::max(-1.0, std::min(1.0, mix[i])) * 32000));
  return out;
}

std::string Wav(const std::vector<int16_t>& pcm) {
  tv::ByteWriter w;
  uint32_t bytes = uint32_t(pcm.size() * 2);
  w.PutBytes("RIFF");
  w.PutU32(36 + bytes);
  w.PutBytes("WAVEfmt ");
  w.PutU32(16);
  w.PutU16(1);  // PCM
  w.PutU16(1);  // mono
  w.PutU32(RATE);
  w.PutU32(RATE * 2);
  w.PutU16(2);
  w.PutU16(16);
  w.PutBytes("data");
  w.PutU32(bytes);
  for (int16_t s : pcm) w.PutU16(uint16_t(s));
  return w.Take();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: talvenor-make-sounds FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  tv::MakeDirs(dir);
  struct Sound {
    const char* name;
    std::vector<Note> notes;
    double total;
  } sounds[] = {
      {"ready.wav", {{880, 0.0, 0.12, 0.35}, {1318.5, 0.14, 0.22, 0.35}}, 0.45},
      {"true.wav", {{523.25, 0.0, 0.5, 0.3}, {659.25, 0.09, 0.45, 0.3}, {783.99, 0.18, 0.5, 0.3},
                    {1046.5, 0.27, 0.6, 0.25}}, 0.95},
      {"false.wav", {{392.0, 0.0, 0.25, 0.4}, {311.13, 0.22, 0.45, 0.4}}, 0.75},
  };
  for (const auto& s : sounds) {
    std::string error;
    if (!tv::WriteFileAtomic(dir + "/" + s.name, Wav(Render(s.notes, s.total)), &error)) {
      std::fprintf(stderr, "talvenor-make-sounds: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
