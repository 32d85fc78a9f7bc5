#pragma once
// Audio in and out as 16 kHz mono 16-bit PCM, whatever the backend: PulseAudio, ALSA,
// WAV files or nothing. Each object is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tv::board {

constexpr int SAMPLE_RATE = 16000;

class IAudioInput {
 public:
  virtual ~IAudioInput() = default;
  // Fills up to n samples, blocking like a device would. Returns the count read, 0 at
  // the end of a file input, -1 when the device failed (disappeared).
  virtual long Read(int16_t* samples, long n) = 0;
};

class IAudioOutput {
 public:
  virtual ~IAudioOutput() = default;
  // Queues samples; blocks while the device buffer is full. False on a device failure.
  virtual bool Write(const int16_t* samples, long n) = 0;
  // Waits until everything written has been heard.
  virtual bool Drain() = 0;
  // Drops what is queued (for a stop).
  virtual void Flush() = 0;
  // How long a sample written now takes to be heard (the device's buffering), in ms.
  virtual double LatencyMs() { return 0.0; }
};

// Backend names as stored in the settings: "auto", "pulse", "alsa", "file:<path>"
// ("file:a.wav;b.wav" for a list, one per listening) and "null".
struct AudioConfig {
  std::string input = "auto";
  std::string output = "auto";
  bool realtime = true;  // file and null backends run at the pace of a device
};

// How long opening a device may take: a sound server that is stopped accepts the
// connection and then never answers.
constexpr int OPEN_TIMEOUT_MS = 1000;

// Chooses and opens backends. The file list of the input is consumed one file per
// OpenInput call; when it is used up, inputs end at once. Opening returns within about
// OPEN_TIMEOUT_MS whatever the sound system does; *notAnswering (when given) then tells
// that the device is there but did not answer in time, rather than missing. While such
// an open is still hanging, further opens of that backend fail at once the same way.
class CAudioDevices {
 public:
  explicit CAudioDevices(AudioConfig config);
  ~CAudioDevices();

  std::unique_ptr<IAudioInput> OpenInput(std::string* error, bool* notAnswering = nullptr);
  std::unique_ptr<IAudioOutput> OpenOutput(std::string* error, bool* notAnswering = nullptr);
  // Whether an input can be opened at all (without consuming a file of the list).
  bool CanOpenInput(std::string* error, bool* notAnswering = nullptr);
  bool CanOpenOutput(std::string* error, bool* notAnswering = nullptr);
  const AudioConfig& Config() const { return m_config; }

 private:
  AudioConfig m_config;
  std::vector<std::string> m_inputFiles;
  size_t m_nextInput = 0;
};

// WAV/any-libsndfile audio as 16 kHz mono samples (mixed down, resampled). False when
// the file cannot be read; files over maxSeconds are refused.
bool ReadAudioFile(const std::string& path, std::vector<int16_t>* out, std::string* error,
                   double maxSeconds = 600.0);
bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples,
                  std::string* error);
// Converts between sample rates with libsamplerate (mono).
std::vector<int16_t> Resample(const std::vector<int16_t>& in, int fromRate, int toRate);

}  // namespace tv::board
