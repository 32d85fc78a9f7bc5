#include "board/board_engine.h"

#include "base/encoding.h"
#include "board/grammar.h"
#include "board/synth.h"
#include "board/weak_sounds.h"
#include "platform/winmsg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>

namespace tv {

std::unique_ptr<CVantrelBoard> CreateVantrelBoard() {
  return std::make_unique<board::CBoardEngine>(board::LoadSpeechSettings());
}

namespace board {
namespace {

constexpr long CHUNK_SAMPLES = 480;  // 30 ms: one level message per chunk
// How long the engine's end waits for its audio threads to let go of their devices.
constexpr int THREADS_END_MS = 1000;
const std::vector<std::string> COMMAND_PHRASES = {"play movie", "hold on movie", "stop movie",
                                                  "previous scene", "next scene"};

// Replaces path with samples through a new file beside it that is renamed over it: a
// link planted at path (the board folder of a shared installation is writable by every
// learner) is replaced, never followed. Scratch data, so nothing is flushed to disc.
bool WriteRawPcm(const std::string& path, const std::vector<int16_t>& samples) {
  if (path.empty()) return false;
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  const char* p = reinterpret_cast<const char*>(samples.data());
  size_t left = samples.size() * sizeof(int16_t);
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0644 & ~mask) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// One level per 10 ms frame (RMS amplitude); full scale is the loudest frame.
void FillCurve(const std::vector<int16_t>& samples, PCM_MAG_INFO* info) {
  FreePcmMagInfo(info);
  size_t frames = samples.size() / FRAME_SAMPLES;
  info->fMax = 1.0f;
  if (frames == 0) return;
  info->pfSample = new float[frames];
  info->nCount = uint32_t(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (int k = 0; k < FRAME_SAMPLES; ++k) {
      double v = samples[f * FRAME_SAMPLES + size_t(k)];
      sum += v * v;
    }
    info->pfSample[f] = float(std::sqrt(sum / FRAME_SAMPLES));
    info->fMax = std::max(info->fMax, info->pfSample[f]);
  }
}

}  // namespace

struct CBoardEngine::WorkItem {
  // Listen: a listening begins (its mode and alternatives). Audio: a chunk read at `read`.
  // InputEnd: a file input has ended. DeviceFailed: the input failed. Words: the decoder
  // learns the words of `alternatives` (another disc's grammar).
  enum Kind { Listen, Audio, InputEnd, DeviceFailed, Words, Quit } kind = Audio;
  uint64_t session = 0;
  ListenMode mode = ListenMode::Sentence;
  int trailingMs = 500;
  std::vector<std::string> alternatives;
  std::vector<int16_t> samples;
  Clock::time_point read;
};

struct CBoardEngine::AudioRun {
  std::atomic<bool> stop{false};
};

struct CBoardEngine::Shared {
  // The post lock: the window, the live sessions and the tts file's path.
  std::mutex postMutex;
  QObject* window = nullptr;
  uint64_t serial = 0;
  uint64_t listenSession = 0;
  uint64_t playSession = 0;
  std::string asrPath, ttsPath;

  std::mutex queueMutex;
  std::condition_variable queueCv;
  std::deque<WorkItem> queue;

  // Audio threads still running, stopped or not.
  std::mutex threadsMutex;
  std::condition_variable threadsCv;
  int running = 0;

  std::atomic<double> ttsFirstSampleMs{0.0};

  void Enqueue(WorkItem item) {
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      queue.push_back(std::move(item));
    }
    queueCv.notify_one();
  }
  bool ListenLive(uint64_t session) {
    std::lock_guard<std::mutex> lock(postMutex);
    return session != 0 && session == listenSession;
  }
  // Posts when session is still the live one (checked under the post lock).
  void PostListen(uint64_t session, unsigned msg, uintptr_t w, intptr_t l) {
    std::lock_guard<std::mutex> lock(postMutex);
    if (session != 0 && session == listenSession && window) tv::PostWinMessage(window, msg, w, l);
  }
  void PostPlay(uint64_t session, unsigned msg, uintptr_t w, intptr_t l) {
    std::lock_guard<std::mutex> lock(postMutex);
    if (session != 0 && session == playSession && window) tv::PostWinMessage(window, msg, w, l);
  }
  void ThreadStarted() {
    std::lock_guard<std::mutex> lock(threadsMutex);
    ++running;
  }
  void ThreadEnded() {
    std::lock_guard<std::mutex> lock(threadsMutex);
    --running;
    threadsCv.notify_all();
  }
};

// Reads the input and hands every chunk to the worker; posts the level of each. Runs
// detached: after a stop it may still sit in a device read, and then ends by itself.
void CBoardEngine::CaptureLoop(std::shared_ptr<Shared> shared, std::shared_ptr<AudioRun> run,
                               uint64_t session, std::unique_ptr<IAudioInput> input) {
  std::vector<int16_t> chunk(CHUNK_SAMPLES);
  while (!run->stop) {
    long n = input->Read(chunk.data(), CHUNK_SAMPLES);
    auto read = std::chrono::steady_clock::now();
    if (run->stop) break;
    WorkItem item;
    item.session = session;
    if (n <= 0) {
      if (n < 0) std::fprintf(stderr, "talvenor speech: the audio input failed while listening\n");
      item.kind = n < 0 ? WorkItem::DeviceFailed : WorkItem::InputEnd;
      shared->Enqueue(std::move(item));
      break;
    }
    shared->PostListen(session, WM_SPEECH_LEVEL,
                       uintptr_t(intptr_t(MeterLevel(LevelDb(chunk.data(), n)))), 0);
    item.kind = WorkItem::Audio;
    item.samples.assign(chunk.begin(), chunk.begin() + n);
    item.read = read;
    shared->Enqueue(std::move(item));
  }
  input.reset();
  shared->ThreadEnded();
}

// Synthesises (for speech) and plays; detached like the capture.
void CBoardEngine::PlaybackLoop(std::shared_ptr<Shared> shared, std::shared_ptr<AudioRun> run,
                                uint64_t session, bool tts, std::vector<int16_t> samples,
                                std::string text, SynthVoice voice,
                                std::unique_ptr<IAudioOutput> output, Clock::time_point called) {
  auto play = [&] {
    if (tts) {
      std::string error;
      // A text espeak-ng cannot say plays as nothing: the caller still gets its end.
      if (!Synthesize(tv::Cp949ToUtf8(text), voice, &samples, &error))
        std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
      std::string path;
      {
        std::lock_guard<std::mutex> lock(shared->postMutex);
        if (session == shared->playSession) path = shared->ttsPath;
      }
      if (!path.empty()) WriteRawPcm(path, samples);
    }
    bool first = true;
    for (size_t pos = 0; pos < samples.size() && !run->stop; pos += CHUNK_SAMPLES) {
      long n = long(std::min<size_t>(CHUNK_SAMPLES, samples.size() - pos));
      if (!output->Write(samples.data() + pos, n)) {
        std::fprintf(stderr, "talvenor speech: the audio output failed\n");
        break;
      }
      if (first && tts) {
        // The first sample is heard once the device's buffer ahead of it has played.
        double latency = output->LatencyMs() - double(n) * 1000.0 / SAMPLE_RATE;
        shared->ttsFirstSampleMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - called).count() +
            std::max(0.0, latency);
        first = false;
      }
    }
    if (run->stop) {
      output->Flush();
      return;
    }
    output->Drain();
    if (run->stop) return;
    if (tts) shared->PostPlay(session, WM_TTS_DONE, 0, -1);
    else shared->PostPlay(session, tv::MM_WOM_DONE, 0, 0);
  };
  play();
  output.reset();
  shared->ThreadEnded();
}

CBoardEngine::CBoardEngine(SpeechSettings settings)
    : m_settings(std::move(settings)), m_shared(std::make_shared<Shared>()) {}

CBoardEngine::~CBoardEngine() {
  AllStop(0);
  {
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    m_shared->window = nullptr;
  }
  if (m_worker.joinable()) {
    WorkItem quit;
    quit.kind = WorkItem::Quit;
    Enqueue(std::move(quit));
    m_worker.join();
  }
  // Stopped threads end within a chunk unless a device blocks them; such a thread keeps
  // only the shared part alive and posts nothing.
  WaitForAudioThreads(THREADS_END_MS);
}

int CBoardEngine::Initialize(QObject* window, const char* grammar, const char* asrPcm,
                             const char* ttsPcm) {
  AllStop(0);
  std::string error;
  std::vector<std::string> sentences;
  if (!grammar || !LoadGrammarFile(grammar, &sentences, &error)) {
    std::fprintf(stderr, "talvenor speech: %s\n", grammar ? error.c_str() : "no grammar file");
    return 0;
  }
  if (!m_devices) m_devices = std::make_unique<CAudioDevices>(m_settings.audio);
  // A device that is missing fails; one that is there but does not answer (a stalled
  // sound server) does not hold the start: TtsIsEnable then tells, and listening fails
  // until it answers again.
  bool late = false;
  if (!m_devices->CanOpenInput(&error, &late) && !late) {
    std::fprintf(stderr, "talvenor speech: no audio device: %s\n", error.c_str());
    return 0;
  }
  if (late) std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
  if (!m_devices->CanOpenOutput(&error, &late) && !late) {
    std::fprintf(stderr, "talvenor speech: no audio device: %s\n", error.c_str());
    return 0;
  }
  if (late) std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
  if (!SynthAvailable(&error)) {
    std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
    return 0;
  }
  if (!m_scorer) {
    // The decoders learn the disc's words and the command phrases now; another disc's
    // words are added when its grammar comes.
    std::vector<std::string> words = sentences;
    words.insert(words.end(), COMMAND_PHRASES.begin(), COMMAND_PHRASES.end());
    auto scorer = std::make_unique<CScorer>();
    if (!scorer->Init(m_settings.scorer, words, &error)) {
      std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
      return 0;
    }
    m_scorer = std::move(scorer);
  } else {
    // The worker owns the decoders.
    WorkItem words;
    words.kind = WorkItem::Words;
    words.alternatives = sentences;
    Enqueue(std::move(words));
  }
  {
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    m_shared->window = window;
    m_shared->asrPath = asrPcm ? asrPcm : "";
    m_shared->ttsPath = ttsPcm ? ttsPcm : "";
  }
  m_sentences = std::move(sentences);
  if (!m_worker.joinable()) m_worker = std::thread(&CBoardEngine::WorkerLoop, this);
  m_initialized = true;
  return 1;
}

int CBoardEngine::TtsIsEnable() {
  if (!m_initialized) return 0;
  std::string error;
  return m_devices->CanOpenOutput(&error) ? 1 : 0;
}

int CBoardEngine::TtsPlay(const std::string& text, int) {
  if (!m_initialized) return 0;
  return StartPlayback(PlayKind::Tts, {}, text) ? 1 : 0;
}

int CBoardEngine::TtsUnprepare() {
  // The output is opened per playback, so unpreparing means letting go of a running one.
  if (m_playKind == PlayKind::Tts) StopPlayback();
  return 1;
}

int CBoardEngine::AllStop(short mode) {
  if (mode != 2 || m_listenMode != ListenMode::Command) StopListening();
  StopPlayback();
  return 1;
}

int CBoardEngine::CNCStart(int) {
  if (!m_initialized) return 0;
  return StartListening(ListenMode::Command, COMMAND_PHRASES, 500) ? 1 : 0;
}

int CBoardEngine::CNCStop() {
  if (m_listenMode == ListenMode::Command) StopListening();
  return 1;
}

int CBoardEngine::ActivateStartSentence(unsigned caption, unsigned long trailingSilenceMs, int) {
  if (!m_initialized || caption >= m_sentences.size() || m_sentences[caption].empty()) return 0;
  int trailing = int(std::clamp<unsigned long>(trailingSilenceMs, 100, 5000));
  return StartListening(ListenMode::Sentence, {m_sentences[caption]}, trailing) ? 1 : 0;
}

unsigned long CBoardEngine::AsrUpdatePcmFileSize() {
  std::vector<int16_t> copy;
  uint64_t serial;
  {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    copy = m_lastRecording;
    serial = m_recordingSerial;
  }
  WriteAsrFile(copy, serial);
  return (unsigned long)(copy.size() * sizeof(int16_t));
}

int CBoardEngine::GetPronScore(unsigned long raw) {
  std::lock_guard<std::mutex> lock(m_dataMutex);
  if (raw == 0) return 0;
  if (raw == m_lastRaw && m_lastScore.matched) return m_lastScore.pron;
  return int(std::min<unsigned long>(raw / 70, 100));
}

int CBoardEngine::GetWordScoreInfo(WORD_SCORE_INFO* info) {
  if (!info) return 0;
  std::lock_guard<std::mutex> lock(m_dataMutex);
  if (!m_lastScore.matched || m_lastScore.words.empty()) return 0;
  std::memset(info->szWord, 0, sizeof info->szWord);
  std::memset(info->nScore, 0, sizeof info->nScore);
  size_t n = std::min<size_t>(m_lastScore.words.size(), WORD_SCORE_MAX_WORDS);
  info->nCount = uint32_t(n);
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(info->szWord[i], WORD_SCORE_WORD_BYTES, "%s", m_lastScore.words[i].word.c_str());
    info->nScore[i] = std::clamp(m_lastScore.words[i].score, 0, 100);
  }
  return 1;
}

int CBoardEngine::GetWeakSounds(std::vector<WeakSound>* sounds, int max) {
  if (!sounds) return 0;
  std::lock_guard<std::mutex> lock(m_dataMutex);
  *sounds = m_lastScore.matched ? WeakSoundsOf(m_lastScore, max) : std::vector<WeakSound>();
  return int(sounds->size());
}

int CBoardEngine::SetAsrMagnitude(PCM_MAG_INFO* info) {
  if (!info) return 0;
  std::lock_guard<std::mutex> lock(m_dataMutex);
  FillCurve(m_lastRecording, info);
  return 1;
}

int CBoardEngine::SetTtsMagnitude(const std::string& text, PCM_MAG_INFO* info) {
  if (!info || !m_initialized) return 0;
  std::vector<int16_t> samples;
  std::string error;
  if (!Synthesize(tv::Cp949ToUtf8(text), m_settings.voice, &samples, &error)) return 0;
  FillCurve(samples, info);
  return 1;
}

int CBoardEngine::AsrResPlay() {
  if (!m_initialized) return 0;
  std::vector<int16_t> copy;
  {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    copy = m_lastRecording;
  }
  if (copy.empty()) return 0;
  return StartPlayback(PlayKind::Replay, std::move(copy), {}) ? 1 : 0;
}

int CBoardEngine::AsrResPlayStop() {
  if (m_playKind == PlayKind::Replay) StopPlayback();
  return 1;
}

int CBoardEngine::DeleteAsrLogFile() {
  {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_lastRecording.clear();
    ++m_recordingSerial;  // a write of the forgotten recording that comes late is dropped
    m_lastScore = UtteranceScore();
    m_lastRaw = 0;
    m_lastQuality = INPUT_QUALITY_UNKNOWN;
  }
  std::string path;
  {
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    path = m_shared->asrPath;
  }
  std::lock_guard<std::mutex> lock(m_fileMutex);
  if (!path.empty()) std::remove(path.c_str());
  return 1;
}

std::string CBoardEngine::LastResultText() const {
  std::lock_guard<std::mutex> lock(m_dataMutex);
  return m_lastText;
}

int CBoardEngine::GetInputQuality() {
  std::lock_guard<std::mutex> lock(m_dataMutex);
  return m_lastQuality;
}

double CBoardEngine::LastTtsFirstSampleMs() const { return m_shared->ttsFirstSampleMs.load(); }

std::vector<UtteranceTiming> CBoardEngine::TakeTimings() {
  std::lock_guard<std::mutex> lock(m_dataMutex);
  std::vector<UtteranceTiming> out;
  out.swap(m_timings);
  return out;
}

bool CBoardEngine::WaitForAudioThreads(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_shared->threadsMutex);
  return m_shared->threadsCv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [&] { return m_shared->running == 0; });
}

// ---- listening ----

bool CBoardEngine::StartListening(ListenMode mode, std::vector<std::string> alternatives,
                                  int trailingMs) {
  StopListening();
  std::string error;
  bool late = false;
  std::unique_ptr<IAudioInput> input = m_devices->OpenInput(&error, &late);
  // A device that takes one user at a time may still be held by the stopped thread.
  if (!input && !late && !WaitForAudioThreads(0) && WaitForAudioThreads(500))
    input = m_devices->OpenInput(&error, &late);
  if (!input) {
    std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
    return false;
  }
  uint64_t session;
  {
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    session = ++m_shared->serial;
    m_shared->listenSession = session;
  }
  WorkItem listen;
  listen.kind = WorkItem::Listen;
  listen.session = session;
  listen.mode = mode;
  listen.trailingMs = trailingMs;
  listen.alternatives = std::move(alternatives);
  Enqueue(std::move(listen));
  auto run = std::make_shared<AudioRun>();
  m_shared->ThreadStarted();
  try {
    std::thread(CaptureLoop, m_shared, run, session, std::move(input)).detach();
  } catch (const std::system_error&) {
    m_shared->ThreadEnded();
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    m_shared->listenSession = 0;
    return false;
  }
  m_captureRun = std::move(run);
  m_listenMode = mode;
  return true;
}

void CBoardEngine::StopListening() {
  if (m_captureRun) m_captureRun->stop = true;
  m_captureRun.reset();
  {
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    m_shared->listenSession = 0;  // the worker's results of the stopped run are dropped
  }
  m_listenMode = ListenMode::None;
}

// ---- worker ----

void CBoardEngine::Enqueue(WorkItem item) { m_shared->Enqueue(std::move(item)); }

void CBoardEngine::WorkerLoop() {
  std::unique_ptr<CListening> listening;
  uint64_t session = 0;
  ListenMode mode = ListenMode::None;
  std::vector<ListeningEvent> events;
  for (;;) {
    WorkItem item;
    {
      std::unique_lock<std::mutex> lock(m_shared->queueMutex);
      m_shared->queueCv.wait(lock, [&] { return !m_shared->queue.empty(); });
      item = std::move(m_shared->queue.front());
      m_shared->queue.pop_front();
    }
    // Work of a listening that has been stopped is dropped, not finished.
    if (listening && !m_shared->ListenLive(session)) {
      listening.reset();
      session = 0;
    }
    switch (item.kind) {
      case WorkItem::Quit:
        return;
      case WorkItem::Listen: {
        listening.reset();
        ListeningConfig config;
        config.alternatives = std::move(item.alternatives);
        config.trailingMs = item.trailingMs;
        config.earlyTrailingMs = m_settings.earlyEndMs;
        config.maxUtteranceMs = m_settings.maxUtteranceMs;
        config.listenTimeoutMs = item.mode == ListenMode::Sentence ? m_settings.listenTimeoutMs : 0;
        listening = std::make_unique<CListening>(*m_scorer, std::move(config));
        session = item.session;
        mode = item.mode;
        break;
      }
      case WorkItem::Audio: {
        if (!listening || item.session != session) break;
        events.clear();
        listening->Feed(item.samples.data(), long(item.samples.size()), &events);
        long long fed = listening->FedSamples();
        for (ListeningEvent& e : events) {
          if (e.kind == ListeningEvent::Timeout) {
            PostNoMatch(session, 0, false);
            continue;
          }
          // The frame that ended it was read with the chunk: so much earlier than the
          // chunk's last sample.
          auto end = item.read - std::chrono::microseconds((fed - e.endSample) * 1000000 / SAMPLE_RATE);
          Commit(session, mode, e, end);
        }
        break;
      }
      case WorkItem::InputEnd: {
        if (!listening || item.session != session) break;
        events.clear();
        listening->Finish(&events);
        for (ListeningEvent& e : events)
          if (e.kind == ListeningEvent::Utterance) Commit(session, mode, e, Clock::now());
        if (!listening->Heard() && mode == ListenMode::Sentence) PostNoMatch(session, 0, false);
        listening.reset();
        break;
      }
      case WorkItem::DeviceFailed:
        if (item.session != session) break;
        // What was being said is lost with the device: one message that says so.
        listening.reset();
        PostNoMatch(session, SPEECH_NOMATCH_DEVICE_FAILED, true);
        break;
      case WorkItem::Words:
        // Not in the middle of an utterance; Begin learns whatever is still missing.
        if (!listening || !listening->InSpeech()) m_scorer->PrepareWords(item.alternatives);
        break;
    }
  }
}

void CBoardEngine::PostNoMatch(uint64_t session, uintptr_t reason, bool forgetQuality) {
  std::lock_guard<std::mutex> data(m_dataMutex);
  std::lock_guard<std::mutex> lock(m_shared->postMutex);
  if (session == 0 || session != m_shared->listenSession || !m_shared->window) return;
  if (forgetQuality) m_lastQuality = INPUT_QUALITY_UNKNOWN;
  tv::PostWinMessage(m_shared->window, WM_SPEECH_NOMATCH, reason, 0);
}

void CBoardEngine::Commit(uint64_t session, ListenMode mode, ListeningEvent& e,
                          Clock::time_point end) {
  (void)mode;
  const UtteranceScore& score = e.score;
  unsigned long raw = score.matched ? static_cast<unsigned long>(score.measure) * 70ul : 0ul;
  uint64_t recording;
  {
    // The result is kept and posted together, and only while its listening is live: a
    // stop or a deletion of the recording before this point leaves no trace of it.
    std::lock_guard<std::mutex> data(m_dataMutex);
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    if (session == 0 || session != m_shared->listenSession || !m_shared->window) return;
    m_lastRecording = e.samples;
    recording = ++m_recordingSerial;
    m_lastScore = score;
    m_lastRaw = raw;
    m_lastQuality = JudgeInput(e.levels);
    if (score.matched) {
      std::string& slot = m_texts[m_textNext];
      m_textNext = (m_textNext + 1) % RESULT_TEXT_SLOTS;
      slot = score.text;
      m_lastText = score.text;
      tv::PostWinMessage(m_shared->window, WM_SPEECH_RESULT, raw, intptr_t(slot.c_str()));
    } else {
      tv::PostWinMessage(m_shared->window, WM_SPEECH_NOMATCH, 0, 0);
    }
    UtteranceTiming timing;
    timing.posted = Clock::now();
    timing.endToResultMs = std::chrono::duration<double, std::milli>(timing.posted - end).count();
    timing.cpuMs = e.cpuMs;
    timing.audioMs = double(e.samples.size()) * 1000.0 / SAMPLE_RATE;
    timing.quietMs = e.quietMs;
    timing.early = e.early;
    if (m_timings.size() < 100000) m_timings.push_back(timing);
  }
  // After the message: the file is for the screens' later calls, not for the verdict.
  WriteAsrFile(e.samples, recording);
}

bool CBoardEngine::WriteAsrFile(const std::vector<int16_t>& samples, uint64_t recording) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    path = m_shared->asrPath;
  }
  std::lock_guard<std::mutex> file(m_fileMutex);
  {
    // A recording forgotten or replaced meanwhile is not written back.
    std::lock_guard<std::mutex> data(m_dataMutex);
    if (recording != m_recordingSerial) return false;
  }
  return WriteRawPcm(path, samples);
}

// ---- playback ----

bool CBoardEngine::StartPlayback(PlayKind kind, std::vector<int16_t> samples,
                                 const std::string& text) {
  Clock::time_point called = Clock::now();
  StopPlayback();
  std::string error;
  bool late = false;
  std::unique_ptr<IAudioOutput> output = m_devices->OpenOutput(&error, &late);
  if (!output && !late && !WaitForAudioThreads(0) && WaitForAudioThreads(500))
    output = m_devices->OpenOutput(&error, &late);
  if (!output) {
    std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
    return false;
  }
  uint64_t session;
  {
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    session = ++m_shared->serial;
    m_shared->playSession = session;
  }
  auto run = std::make_shared<AudioRun>();
  m_shared->ThreadStarted();
  try {
    std::thread(PlaybackLoop, m_shared, run, session, kind == PlayKind::Tts, std::move(samples),
                text, m_settings.voice, std::move(output), called)
        .detach();
  } catch (const std::system_error&) {
    m_shared->ThreadEnded();
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    m_shared->playSession = 0;
    return false;
  }
  m_playRun = std::move(run);
  m_playKind = kind;
  return true;
}

void CBoardEngine::StopPlayback() {
  if (m_playRun) m_playRun->stop = true;
  m_playRun.reset();
  {
    std::lock_guard<std::mutex> lock(m_shared->postMutex);
    m_shared->playSession = 0;
  }
  m_playKind = PlayKind::None;
}

}  // namespace board
}  // namespace tv
