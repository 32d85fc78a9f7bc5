/*
 * Opens the microphone or speaker named in the settings and hands back an object that hides
 * whether PulseAudio, ALSA, a WAV file or nothing is behind it. CAudioDevices picks the backend
 * from the name's prefix; "auto" is settled by a trial PulseAudio playback open. Device opens pass
 * through BoundedOpen, which runs them on a detached thread and shares one counter of late opens
 * per backend. Files are loaded whole on opening, converted to SAMPLE_RATE and served from memory,
 * while a file output gathers samples and writes them in its destructor. CPacer gives these
 * in-memory backends the timing of a device.
 */
#include "board/audio_device.h"

#include <alsa/asoundlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <samplerate.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace tv::board {
namespace {

using Clock = std::chrono::steady_clock;

// rfind with position 0 can match at index 0 and nowhere else, so this is a prefix test that does
// not scan the rest of the string.
bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Empty parts are skipped: "a.wav;;b.wav" gives two names, and an empty string or a lone ";" gives
// none, which CanOpenInput reports as no file named.
std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  // At start == size the last part is empty and is skipped; end + 1 then moves start past the size
  // and ends the loop.
  while (start <= s.size()) {
    size_t end = s.find(';', start);
    if (end == std::string::npos) end = s.size();
    if (end > start) parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Keeps a file or null device to the pace of a real one, so that stops and timing
// behave alike; without realtime it runs as fast as it can.
class CPacer {
 public:
  explicit CPacer(bool realtime) : m_realtime(realtime), m_start(Clock::now()) {}
  void Advance(long samples) {
    m_done += samples;
    if (!m_realtime) return;
    // The deadline is counted from the start and not from the last call, so small oversleeps do
    // not add up. After 480 samples it is 30000 microseconds past m_start; a caller that is
    // already late does not sleep.
    auto due = m_start + std::chrono::microseconds(m_done * 1000000 / SAMPLE_RATE);
    std::this_thread::sleep_until(due);
  }
  // Time until everything advanced so far has been "played".
  void WaitAll() { Advance(0); }

 private:
  bool m_realtime;
  Clock::time_point m_start;
  long long m_done = 0;
};

// Serves samples that are already in memory. With an empty vector the first Read returns 0, which
// is how the null input and a used-up file list end at once.
class CFileInput : public IAudioInput {
 public:
  CFileInput(std::vector<int16_t> samples, bool realtime)
      : m_samples(std::move(samples)), m_pacer(realtime) {}
  long Read(int16_t* samples, long n) override {
    long left = long(m_samples.size() - m_pos);
    long take = std::min(left, n);
    // At the end this returns before the pacer is touched, so the end of the input is reported
    // without a wait. The read before it may be shorter than n.
    if (take <= 0) return 0;
    std::memcpy(samples, m_samples.data() + m_pos, size_t(take) * sizeof(int16_t));
    m_pos += size_t(take);
    // The pause comes after the copy, as a device hands over a chunk once its last sample has been
    // recorded.
    m_pacer.Advance(take);
    return take;
  }

 private:
  std::vector<int16_t> m_samples;
  size_t m_pos = 0;
  CPacer m_pacer;
};

class CNullOutput : public IAudioOutput {
 public:
  explicit CNullOutput(bool realtime) : m_pacer(realtime) {}
  bool Write(const int16_t*, long n) override {
    m_pacer.Advance(n);
    return true;
  }
  // Write has already slept up to the end of its own chunk, so with realtime on there is normally
  // nothing left to wait for here.
  bool Drain() override {
    m_pacer.WaitAll();
    return true;
  }
  void Flush() override {}

 private:
  CPacer m_pacer;
};

// Collects everything played and writes it as one WAV file when closed.
class CFileOutput : public IAudioOutput {
 public:
  CFileOutput(std::string path, bool realtime) : m_path(std::move(path)), m_pacer(realtime) {}
  // The file appears when the object is destroyed, not during playback. A destructor has no caller
  // to return a failure to, so no error text is asked for.
  ~CFileOutput() override { WriteWavFile(m_path, m_samples, nullptr); }
  bool Write(const int16_t* samples, long n) override {
    m_samples.insert(m_samples.end(), samples, samples + n);
    m_pacer.Advance(n);
    return true;
  }
  bool Drain() override {
    m_pacer.WaitAll();
    return true;
  }
  // Samples already handed to Write stay in the file after a stop; the file then ends with the
  // last chunk written.
  void Flush() override {}

 private:
  std::string m_path;
  std::vector<int16_t> m_samples;
  CPacer m_pacer;
};

// Opens on a thread of its own and waits at most OPEN_TIMEOUT_MS for it. An open that is
// late is left to finish there and its device is closed there; until then `hanging`
// counts it, and further opens of the backend fail at once instead of piling up.
template <class Handle>
Handle* BoundedOpen(std::function<Handle*(std::string*)> open, std::function<void(Handle*)> close,
                    std::atomic<int>& hanging, const char* what, std::string* error,
                    bool* notAnswering) {
  if (notAnswering) *notAnswering = false;
  // This is a count and not a flag because two threads can both pass this test before either open
  // times out; each late open adds one and takes it back when it ends.
  if (hanging.load() > 0) {
    if (error) *error = std::string(what) + ": the sound server is not answering";
    if (notAnswering) *notAnswering = true;
    return nullptr;
  }
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false, abandoned = false;
    Handle* handle = nullptr;
    std::string error;
  };
  // Shared ownership, because either side may finish last: after a timeout the caller returns
  // while the opening thread still needs the mutex and the flag.
  auto state = std::make_shared<State>();
  try {
    // The two functions are copied into the thread, but `hanging` is taken by reference and must
    // outlive it. Callers pass the namespace-level counters for that reason.
    std::thread([state, open, close, &hanging] {
      std::string err;
      Handle* h = open(&err);
      std::unique_lock<std::mutex> lock(state->mutex);
      // Tested under the mutex that the caller holds when it gives up, so exactly one side owns
      // the handle: either the caller receives it or this thread closes it.
      if (state->abandoned) {
        lock.unlock();
        if (h) close(h);
        // Counted down after the close, so that a new open of the backend is not let through while
        // the late device is still held.
        --hanging;
        return;
      }
      state->handle = h;
      state->error = err;
      state->done = true;
      state->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    if (error) *error = std::string(what) + ": no thread for opening the device";
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  // The predicate covers an open that finished before the wait began as well as spurious wake-ups.
  // On a timeout the lock is held again, so `abandoned` and the counter change before the thread
  // can look at them.
  if (!state->cv.wait_for(lock, std::chrono::milliseconds(OPEN_TIMEOUT_MS), [&] { return state->done; })) {
    state->abandoned = true;
    ++hanging;
    if (error) *error = std::string(what) + ": the sound server is not answering";
    if (notAnswering) *notAnswering = true;
    return nullptr;
  }
  if (!state->handle && error) *error = state->error;
  return state->handle;
}

std::atomic<int> g_pulseHanging{0};
std::atomic<int> g_alsaHanging{0};

pa_sample_spec PulseSpec() {
  pa_sample_spec sample;
  sample.format = PA_SAMPLE_S16LE;
  sample.rate = SAMPLE_RATE;
  sample.channels = 1;
  return sample;
}

class CPulseInput : public IAudioInput {
 public:
  explicit CPulseInput(pa_simple* s) : m_pa(s) {}
  ~CPulseInput() override { pa_simple_free(m_pa); }
  // pa_simple_read counts bytes, two per sample, and blocks until the whole amount has arrived. A
  // read is therefore full or failed, never short.
  long Read(int16_t* samples, long n) override {
    int err = 0;
    if (pa_simple_read(m_pa, samples, size_t(n) * 2, &err) < 0) return -1;
    return n;
  }

 private:
  pa_simple* m_pa;
};

class CPulseOutput : public IAudioOutput {
 public:
  explicit CPulseOutput(pa_simple* s) : m_pa(s) {}
  ~CPulseOutput() override { pa_simple_free(m_pa); }
  bool Write(const int16_t* samples, long n) override {
    int err = 0;
    return pa_simple_write(m_pa, samples, size_t(n) * 2, &err) >= 0;
  }
  bool Drain() override {
    int err = 0;
    return pa_simple_drain(m_pa, &err) >= 0;
  }
  void Flush() override {
    int err = 0;
    pa_simple_flush(m_pa, &err);
  }
  double LatencyMs() override {
    int err = 0;
    pa_usec_t usec = pa_simple_get_latency(m_pa, &err);
    // The library returns its largest value for a failed query; taken as a latency it would be
    // absurdly long, so it becomes 0.
    return usec == pa_usec_t(-1) ? 0.0 : double(usec) / 1000.0;
  }

 private:
  pa_simple* m_pa;
};

pa_simple* OpenPulseNow(pa_stream_direction_t dir, std::string* error) {
  pa_sample_spec sample = PulseSpec();
  pa_buffer_attr attr;
  // All bits set is (uint32_t)-1, which PulseAudio reads as "choose for me"; the fields set below
  // replace it for one direction.
  std::memset(&attr, 0xff, sizeof attr);  // server defaults, except small fragments
  // 16000 samples * 2 bytes * 30 / 1000 = 960 bytes, which is 480 samples.
  uint32_t bytes30ms = SAMPLE_RATE * 2 * 30 / 1000;
  if (dir == PA_STREAM_RECORD) {
    attr.fragsize = bytes30ms;
  } else {
    // The target of 3840 bytes is 120 ms of queued speech, the same as the latency asked of ALSA.
    // Playback starts once 30 ms are there, without waiting for the buffer to fill.
    attr.tlength = bytes30ms * 4;
    attr.minreq = bytes30ms;
    attr.prebuf = bytes30ms;
  }
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "Talvenor", dir, nullptr,
                               dir == PA_STREAM_RECORD ? "learner" : "speech", &sample, nullptr,
                               &attr, &err);
  if (!s && error) *error = std::string("PulseAudio: ") + pa_strerror(err);
  return s;
}

pa_simple* OpenPulse(pa_stream_direction_t dir, std::string* error, bool* notAnswering) {
  return BoundedOpen<pa_simple>([dir](std::string* e) { return OpenPulseNow(dir, e); },
                                [](pa_simple* s) { pa_simple_free(s); }, g_pulseHanging,
                                "PulseAudio", error, notAnswering);
}

// ALSA prints its configuration errors itself; we report the failure once, our way.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* OpenAlsaNow(snd_pcm_stream_t dir, std::string* error) {
  // The initialiser of a static local runs once even when several opening threads arrive together,
  // so the handler is installed a single time for the process.
  static const bool quiet = (snd_lib_error_set_handler(QuietAlsaErrors), true);
  (void)quiet;
  snd_pcm_t* pcm = nullptr;
  // Mode 0 opens the device blocking, which the read and write loops below rely on; a non-blocking
  // one would return at once with nothing transferred.
  int err = snd_pcm_open(&pcm, "default", dir, 0);
  if (err >= 0) {
    // The plug layer converts rate and channels of the hardware for us.
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                             SAMPLE_RATE, 1, 120000);
    // The half-configured device is closed and the pointer cleared, so that both kinds of failure
    // meet in the one error report below, with err still holding the cause.
    if (err < 0) {
      snd_pcm_close(pcm);
      pcm = nullptr;
    }
  }
  if (!pcm && error) *error = std::string("ALSA: ") + snd_strerror(err);
  return pcm;
}

// ALSA's default device is often the sound server behind a plugin, so it is bounded too.
snd_pcm_t* OpenAlsa(snd_pcm_stream_t dir, std::string* error, bool* notAnswering) {
  return BoundedOpen<snd_pcm_t>([dir](std::string* e) { return OpenAlsaNow(dir, e); },
                                [](snd_pcm_t* p) { snd_pcm_close(p); }, g_alsaHanging, "ALSA",
                                error, notAnswering);
}

class CAlsaInput : public IAudioInput {
 public:
  explicit CAlsaInput(snd_pcm_t* pcm) : m_pcm(pcm) {}
  ~CAlsaInput() override { snd_pcm_close(m_pcm); }
  long Read(int16_t* samples, long n) override {
    long got = 0;
    // ALSA may deliver fewer frames than asked for. The loop goes on until the buffer is full, and
    // after a recovered error it resumes at the same position, keeping what it already has.
    while (got < n) {
      snd_pcm_sframes_t r = snd_pcm_readi(m_pcm, samples + got, snd_pcm_uframes_t(n - got));
      if (r < 0) {
        // An overrun is recovered; an unplugged device is not.
        if (snd_pcm_recover(m_pcm, int(r), 1) < 0) return -1;
        continue;
      }
      got += r;
    }
    return got;
  }

 private:
  snd_pcm_t* m_pcm;
};

class CAlsaOutput : public IAudioOutput {
 public:
  explicit CAlsaOutput(snd_pcm_t* pcm) : m_pcm(pcm) {}
  ~CAlsaOutput() override { snd_pcm_close(m_pcm); }
  bool Write(const int16_t* samples, long n) override {
    long done = 0;
    while (done < n) {
      snd_pcm_sframes_t r = snd_pcm_writei(m_pcm, samples + done, snd_pcm_uframes_t(n - done));
      if (r < 0) {
        if (snd_pcm_recover(m_pcm, int(r), 1) < 0) return false;
        continue;
      }
      done += r;
    }
    return true;
  }
  bool Drain() override { return snd_pcm_drain(m_pcm) >= 0; }
  // Dropping stops the stream at once, and it would have to be prepared again before taking more
  // samples. The playback thread therefore flushes just before it lets go of the output.
  void Flush() override { snd_pcm_drop(m_pcm); }
  double LatencyMs() override {
    snd_pcm_sframes_t delay = 0;
    // The delay is in frames, and with one channel a frame is a sample: 1920 frames give 120 ms. A
    // failed or negative answer counts as no delay.
    if (snd_pcm_delay(m_pcm, &delay) < 0 || delay < 0) return 0.0;
    return double(delay) * 1000.0 / SAMPLE_RATE;
  }

 private:
  snd_pcm_t* m_pcm;
};

// "auto": PulseAudio when a server answers, ALSA when there is none; a server that is
// there but does not answer is PulseAudio not answering.
std::string ResolveAuto(const std::string& name, std::string* error, bool* notAnswering) {
  if (name != "auto") return name;
  bool late = false;
  std::string err;
  // The probe is a playback stream even when an input is wanted, since the question is whether the
  // server answers. It is freed again and the caller opens its own stream.
  pa_simple* s = OpenPulse(PA_STREAM_PLAYBACK, &err, &late);
  if (s) {
    pa_simple_free(s);
    return "pulse";
  }
  if (late) {
    if (error) *error = err;
    if (notAnswering) *notAnswering = true;
    // An empty name tells the caller to give up with the error already set. When no server is
    // found, the probe's error is dropped and ALSA's own result counts.
    return "";
  }
  return "alsa";
}

}  // namespace

std::vector<int16_t> Resample(const std::vector<int16_t>& in, int fromRate, int toRate) {
  if (fromRate == toRate || in.empty()) return in;
  std::vector<float> fin(in.size());
  src_short_to_float_array(in.data(), fin.data(), int(in.size()));
  double ratio = double(toRate) / fromRate;
  // Room for the expected length plus 16 samples against rounding: 800 samples from 8000 to 16000
  // Hz get 1616 places. The converter reports how many it really filled, and only those are
  // returned.
  std::vector<float> fout(size_t(double(in.size()) * ratio) + 16);
  SRC_DATA data{};
  data.data_in = fin.data();
  data.input_frames = long(fin.size());
  data.data_out = fout.data();
  data.output_frames = long(fout.size());
  data.src_ratio = ratio;
  // A failed conversion yields an empty vector; there is no other sign of the error.
  if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0) return {};
  std::vector<int16_t> out(size_t(data.output_frames_gen));
  src_float_to_short_array(fout.data(), out.data(), int(out.size()));
  return out;
}

bool ReadAudioFile(const std::string& path, std::vector<int16_t>* out, std::string* error,
                   double maxSeconds) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    if (error) *error = path + ": " + sf_strerror(nullptr);
    return false;
  }
  // Checked before the buffer is allocated, because its size comes from these header values. With
  // the default 600 seconds, a 16 kHz file may hold at most 9600000 frames.
  if (info.channels < 1 || info.channels > 8 || info.samplerate < 4000 ||
      info.samplerate > 192000 || double(info.frames) > maxSeconds * info.samplerate) {
    sf_close(f);
    if (error) *error = path + ": unsupported audio (rate, channels or length)";
    return false;
  }
  // Read as floats whatever the file holds (8 to 32-bit PCM, float, double, compressed):
  // reading a float file as shorts without scaling would give silence.
  std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
  sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  // The length follows what was actually decoded, which can be less than the header announced; a
  // negative count becomes an empty recording.
  std::vector<int16_t> mono(size_t(std::max<sf_count_t>(got, 0)));
  for (size_t i = 0; i < mono.size(); ++i) {
    double sum = 0;
    // Channels are averaged and not summed, so a stereo file keeps its loudness: 0.5 and 0.25 give
    // 0.375, stored as 12288.
    for (int c = 0; c < info.channels; ++c) sum += frames[i * size_t(info.channels) + size_t(c)];
    // Float files may go beyond full scale; that is clipping, as a microphone would.
    double v = std::lround(sum / info.channels * 32768.0);
    // Clamped before the cast, as full scale itself does not fit: 1.0 becomes 32768 and is stored
    // as 32767.
    mono[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
  }
  *out = Resample(mono, info.samplerate, SAMPLE_RATE);
  return true;
}

bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples,
                  std::string* error) {
  // Into a new file beside the target, then renamed over it: a link planted at the
  // target (in a folder other learners can write) is replaced, never followed.
  size_t slash = path.find_last_of('/');
  // The temporary name keeps the target's folder because rename cannot move a file between file
  // systems. A path without a slash puts it in the current folder.
  std::string tmp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".wav.tmp.XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  SF_INFO info{};
  info.samplerate = SAMPLE_RATE;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // SF_FALSE leaves the descriptor ours after sf_close, so it is closed separately further down.
  SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (!f) {
    if (error) *error = path + ": " + sf_strerror(nullptr);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  sf_count_t n = sf_write_short(f, samples.data(), sf_count_t(samples.size()));
  bool ok = n == sf_count_t(samples.size());
  // sf_close brings the WAV header up to date with the final length, so its result counts as much
  // as that of the write; the target is replaced only if both closes succeed.
  if (sf_close(f) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    // mkstemp creates the file for its owner alone (0600). The mode is widened to what an ordinary
    // new file would get, 0640 under a umask of 027, before the file takes the target's name.
    ok = ::chmod(tmp.c_str(), 0644 & ~mask) == 0 && ::rename(tmp.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
  }
  return ok;
}

CAudioDevices::CAudioDevices(AudioConfig config) : m_config(std::move(config)) {
  // The first 5 characters are the "file:" prefix. The list is split once here, and m_nextInput
  // then walks through it as inputs are opened.
  if (StartsWith(m_config.input, "file:")) m_inputFiles = SplitList(m_config.input.substr(5));
}

CAudioDevices::~CAudioDevices() = default;

bool CAudioDevices::CanOpenInput(std::string* error, bool* notAnswering) {
  const std::string& name = m_config.input;
  // For files it is enough that the list names one; whether it exists or can be decoded shows when
  // OpenInput reads it.
  if (StartsWith(name, "file:")) {
    if (m_inputFiles.empty()) {
      if (error) *error = "no input file named";
      return false;
    }
    return true;
  }
  if (name == "null") return true;
  // A real device is opened for the test and closed again when `in` goes out of scope, so the call
  // can take as long as an open does.
  auto in = OpenInput(error, notAnswering);
  return in != nullptr;
}

std::unique_ptr<IAudioInput> CAudioDevices::OpenInput(std::string* error, bool* notAnswering) {
  if (notAnswering) *notAnswering = false;
  const std::string& name = m_config.input;
  if (StartsWith(name, "file:")) {
    std::vector<int16_t> samples;
    if (m_nextInput < m_inputFiles.size()) {
      // The position moves on before the file is read, so one that cannot be read fails this call
      // and the next call goes on to the following file.
      const std::string& path = m_inputFiles[m_nextInput++];
      if (!ReadAudioFile(path, &samples, error)) return nullptr;
    }
    return std::make_unique<CFileInput>(std::move(samples), m_config.realtime);
  }
  if (name == "null") return std::make_unique<CFileInput>(std::vector<int16_t>{}, false);
  std::string backend = ResolveAuto(name, error, notAnswering);
  if (backend.empty()) return nullptr;
  if (backend == "pulse") {
    if (pa_simple* s = OpenPulse(PA_STREAM_RECORD, error, notAnswering))
      return std::make_unique<CPulseInput>(s);
    return nullptr;
  }
  if (backend == "alsa") {
    if (snd_pcm_t* p = OpenAlsa(SND_PCM_STREAM_CAPTURE, error, notAnswering))
      return std::make_unique<CAlsaInput>(p);
    return nullptr;
  }
  if (error) *error = "unknown audio input \"" + name + "\"";
  return nullptr;
}

bool CAudioDevices::CanOpenOutput(std::string* error, bool* notAnswering) {
  if (notAnswering) *notAnswering = false;
  const std::string& name = m_config.output;
  // Answers without creating anything: a file output does not touch its path until it is
  // destroyed.
  if (StartsWith(name, "file:") || name == "null") return true;
  return OpenOutput(error, notAnswering) != nullptr;
}

std::unique_ptr<IAudioOutput> CAudioDevices::OpenOutput(std::string* error, bool* notAnswering) {
  if (notAnswering) *notAnswering = false;
  const std::string& name = m_config.output;
  // The whole rest of the name is one path, with no splitting at semicolons. Every output opened
  // this way has the same target, so a later playback's file replaces the earlier one.
  if (StartsWith(name, "file:")) return std::make_unique<CFileOutput>(name.substr(5), m_config.realtime);
  if (name == "null") return std::make_unique<CNullOutput>(m_config.realtime);
  std::string backend = ResolveAuto(name, error, notAnswering);
  if (backend.empty()) return nullptr;
  if (backend == "pulse") {
    if (pa_simple* s = OpenPulse(PA_STREAM_PLAYBACK, error, notAnswering))
      return std::make_unique<CPulseOutput>(s);
    return nullptr;
  }
  if (backend == "alsa") {
    if (snd_pcm_t* p = OpenAlsa(SND_PCM_STREAM_PLAYBACK, error, notAnswering))
      return std::make_unique<CAlsaOutput>(p);
    return nullptr;
  }
  if (error) *error = "unknown audio output \"" + name + "\"";
  return nullptr;
}

}  // namespace tv::board
