#include "board/board_engine.h"

#include "base/encoding.h"
#include "board/grammar.h"
#include "board/synth.h"
#include "platform/winmsg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace tv {

std::unique_ptr<CVantrelBoard> CreateVantrelBoard() {
  return std::make_unique<board::CBoardEngine>(board::LoadSpeechSettings());
}

namespace board {
namespace {

constexpr long CHUNK_SAMPLES = 480;  // 30 ms: one level message per chunk
const std::vector<std::string> COMMAND_PHRASES = {"play movie", "hold on movie", "stop movie",
                                                  "previous scene", "next scene"};

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

bool WriteRawPcm(const std::string& path, const std::vector<int16_t>& samples) {
  if (path.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(samples.data()),
            std::streamsize(samples.size() * sizeof(int16_t)));
  return bool(out);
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

CBoardEngine::CBoardEngine(SpeechSettings settings) : m_settings(std::move(settings)) {}

CBoardEngine::~CBoardEngine() {
  AllStop(0);
  if (m_worker.joinable()) {
    WorkItem quit;
    quit.kind = WorkItem::Quit;
    Enqueue(std::move(quit));
    m_worker.join();
  }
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
  if (!m_devices->CanOpenInput(&error) || !m_devices->CanOpenOutput(&error)) {
    std::fprintf(stderr, "talvenor speech: no audio device: %s\n", error.c_str());
    return 0;
  }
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
  m_window = window;
  m_sentences = std::move(sentences);
  m_asrPath = asrPcm ? asrPcm : "";
  m_ttsPath = ttsPcm ? ttsPcm : "";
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
  {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    copy = m_lastRecording;
  }
  WriteAsrFile(copy);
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
    m_lastScore = UtteranceScore();
    m_lastRaw = 0;
    m_lastQuality = INPUT_QUALITY_UNKNOWN;
  }
  if (!m_asrPath.empty()) std::remove(m_asrPath.c_str());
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

std::vector<UtteranceTiming> CBoardEngine::TakeTimings() {
  std::lock_guard<std::mutex> lock(m_dataMutex);
  std::vector<UtteranceTiming> out;
  out.swap(m_timings);
  return out;
}

// ---- posting ----

void CBoardEngine::PostListen(uint64_t session, unsigned msg, uintptr_t w, intptr_t l) {
  std::lock_guard<std::mutex> lock(m_postMutex);
  if (session != 0 && session == m_listenSession && m_window) tv::PostWinMessage(m_window, msg, w, l);
}

void CBoardEngine::PostPlay(uint64_t session, unsigned msg, uintptr_t w, intptr_t l) {
  std::lock_guard<std::mutex> lock(m_postMutex);
  if (session != 0 && session == m_playSession && m_window) tv::PostWinMessage(m_window, msg, w, l);
}

// ---- listening ----

bool CBoardEngine::StartListening(ListenMode mode, std::vector<std::string> alternatives,
                                  int trailingMs) {
  StopListening();
  std::string error;
  std::unique_ptr<IAudioInput> input = m_devices->OpenInput(&error);
  if (!input) {
    std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
    return false;
  }
  uint64_t session;
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    session = ++m_serial;
    m_listenSession = session;
  }
  m_captureStop = false;
  m_listenMode = mode;
  m_capture = std::thread(&CBoardEngine::CaptureLoop, this, session, mode, std::move(alternatives),
                          trailingMs, std::move(input));
  return true;
}

void CBoardEngine::StopListening() {
  m_captureStop = true;
  if (m_capture.joinable()) m_capture.join();
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_listenSession = 0;  // the worker's results of the stopped run are dropped
  }
  m_listenMode = ListenMode::None;
}

void CBoardEngine::CaptureLoop(uint64_t session, ListenMode mode,
                               std::vector<std::string> alternatives, int trailingMs,
                               std::unique_ptr<IAudioInput> input) {
  CVoiceActivity vad(trailingMs, m_settings.maxUtteranceMs);
  std::vector<int16_t> chunk(CHUNK_SAMPLES);
  std::vector<int16_t> pending;  // samples not yet cut into 10 ms frames
  long long quietSamples = 0;    // since listening began or the last utterance ended
  const long long timeoutSamples = (long long)m_settings.listenTimeoutMs * SAMPLE_RATE / 1000;
  bool heard = false;

  auto feedFrame = [&](const int16_t* frame) {
    CVoiceActivity::Event ev = vad.Feed(frame);
    if (ev == CVoiceActivity::Event::Start) {
      WorkItem begin;
      begin.kind = WorkItem::Begin;
      begin.session = session;
      begin.mode = mode;
      begin.alternatives = alternatives;
      begin.samples = vad.Utterance();
      Enqueue(std::move(begin));
    } else if (vad.InSpeech() || ev == CVoiceActivity::Event::End) {
      WorkItem audio;
      audio.session = session;
      audio.samples.assign(frame, frame + FRAME_SAMPLES);
      Enqueue(std::move(audio));
    }
    if (ev == CVoiceActivity::Event::Cancel) {
      WorkItem cancel;
      cancel.kind = WorkItem::Cancel;
      cancel.session = session;
      Enqueue(std::move(cancel));
    }
    if (ev == CVoiceActivity::Event::End) {
      WorkItem end;
      end.kind = WorkItem::End;
      end.session = session;
      end.mode = mode;
      end.endTime = Clock::now();
      end.levels = vad.Levels();
      Enqueue(std::move(end));
      vad.TakeUtterance();
      heard = true;
      quietSamples = 0;
    }
  };
  auto noMatch = [&]() {
    WorkItem item;
    item.kind = WorkItem::NoMatch;
    item.session = session;
    item.mode = mode;
    Enqueue(std::move(item));
  };

  while (!m_captureStop) {
    long n = input->Read(chunk.data(), CHUNK_SAMPLES);
    if (n < 0) {
      // The device went away: the caller sees a no-match and listening ends.
      std::fprintf(stderr, "talvenor speech: the audio input failed while listening\n");
      if (vad.InSpeech()) {
        WorkItem end;
        end.kind = WorkItem::End;
        end.session = session;
        end.mode = ListenMode::None;  // recognised nothing
        Enqueue(std::move(end));
      }
      noMatch();
      return;
    }
    if (n == 0) {
      // End of a file input: close an utterance in progress with silence.
      std::vector<int16_t> silence(FRAME_SAMPLES, 0);
      while (vad.InSpeech() && !m_captureStop) feedFrame(silence.data());
      if (!heard && mode == ListenMode::Sentence) noMatch();
      return;
    }
    PostListen(session, WM_SPEECH_LEVEL, uintptr_t(intptr_t(MeterLevel(LevelDb(chunk.data(), n)))), 0);
    pending.insert(pending.end(), chunk.begin(), chunk.begin() + n);
    size_t used = 0;
    while (pending.size() - used >= size_t(FRAME_SAMPLES)) {
      feedFrame(pending.data() + used);
      used += FRAME_SAMPLES;
    }
    pending.erase(pending.begin(), pending.begin() + long(used));
    if (!vad.InSpeech()) {
      quietSamples += n;
      if (timeoutSamples > 0 && quietSamples >= timeoutSamples && mode == ListenMode::Sentence) {
        noMatch();
        quietSamples = 0;
      }
    }
  }
}

// ---- worker ----

void CBoardEngine::Enqueue(WorkItem item) {
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.push_back(std::move(item));
  }
  m_queueCv.notify_one();
}

void CBoardEngine::WorkerLoop() {
  for (;;) {
    WorkItem item;
    {
      std::unique_lock<std::mutex> lock(m_queueMutex);
      m_queueCv.wait(lock, [&] { return !m_queue.empty(); });
      item = std::move(m_queue.front());
      m_queue.pop_front();
    }
    double cpu0 = ThreadCpuMs();
    switch (item.kind) {
      case WorkItem::Quit:
        if (m_workBegun) m_scorer->End();
        return;
      case WorkItem::Begin: {
        if (m_workBegun) m_scorer->End();
        m_workSession = item.session;
        m_workMode = item.mode;
        m_workSamples = item.samples;
        m_workCpuMs = 0;
        std::string error;
        m_workBegun = m_scorer->Begin(item.alternatives, &error);
        if (!m_workBegun) std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
        else m_scorer->Feed(item.samples.data(), long(item.samples.size()));
        break;
      }
      case WorkItem::Audio:
        if (item.session != m_workSession) break;
        m_workSamples.insert(m_workSamples.end(), item.samples.begin(), item.samples.end());
        if (m_workBegun) m_scorer->Feed(item.samples.data(), long(item.samples.size()));
        break;
      case WorkItem::End:
        if (item.session == m_workSession) FinishUtterance(item);
        break;
      case WorkItem::Cancel:
        if (item.session != m_workSession) break;
        if (m_workBegun) m_scorer->End();
        m_workBegun = false;
        m_workSamples.clear();
        m_workSession = 0;
        break;
      case WorkItem::Words:
        // Not in the middle of an utterance; Begin learns whatever is still missing.
        if (!m_workBegun) m_scorer->PrepareWords(item.alternatives);
        break;
      case WorkItem::NoMatch:
        PostListen(item.session, WM_SPEECH_NOMATCH, 0, 0);
        break;
    }
    m_workCpuMs += ThreadCpuMs() - cpu0;
  }
}

void CBoardEngine::FinishUtterance(const WorkItem& end) {
  double cpu0 = ThreadCpuMs();
  UtteranceScore score;
  if (m_workBegun) score = m_scorer->End();
  m_workBegun = false;
  if (end.mode == ListenMode::None) score = UtteranceScore();  // a failed device
  double cpuMs = m_workCpuMs + (ThreadCpuMs() - cpu0);
  m_workCpuMs = 0;
  std::vector<int16_t> samples = std::move(m_workSamples);
  m_workSamples.clear();
  WriteAsrFile(samples);

  unsigned long raw = score.matched ? static_cast<unsigned long>(score.measure) * 70ul : 0ul;
  const char* text = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_dataMutex);
    m_lastRecording = samples;
    m_lastScore = score;
    m_lastRaw = raw;
    m_lastQuality = end.mode == ListenMode::None ? INPUT_QUALITY_UNKNOWN : JudgeInput(end.levels);
    if (score.matched) {
      std::string& slot = m_texts[m_textNext];
      m_textNext = (m_textNext + 1) % RESULT_TEXT_SLOTS;
      slot = score.text;
      m_lastText = score.text;
      text = slot.c_str();
    }
  }
  if (score.matched) PostListen(end.session, WM_SPEECH_RESULT, raw, intptr_t(text));
  else PostListen(end.session, WM_SPEECH_NOMATCH, 0, 0);
  UtteranceTiming timing;
  timing.endToResultMs = std::chrono::duration<double, std::milli>(Clock::now() - end.endTime).count();
  timing.cpuMs = cpuMs;
  timing.audioMs = double(samples.size()) * 1000.0 / SAMPLE_RATE;
  std::lock_guard<std::mutex> lock(m_dataMutex);
  if (m_timings.size() < 100000) m_timings.push_back(timing);
}

bool CBoardEngine::WriteAsrFile(const std::vector<int16_t>& samples) {
  return WriteRawPcm(m_asrPath, samples);
}

// ---- playback ----

bool CBoardEngine::StartPlayback(PlayKind kind, std::vector<int16_t> samples,
                                 const std::string& text) {
  Clock::time_point called = Clock::now();
  StopPlayback();
  std::string error;
  std::unique_ptr<IAudioOutput> output = m_devices->OpenOutput(&error);
  if (!output) {
    std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
    return false;
  }
  uint64_t session;
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    session = ++m_serial;
    m_playSession = session;
  }
  m_playStop = false;
  m_playKind = kind;
  m_player = std::thread(&CBoardEngine::PlaybackLoop, this, session, kind, std::move(samples),
                         text, std::move(output), called);
  return true;
}

void CBoardEngine::StopPlayback() {
  m_playStop = true;
  if (m_player.joinable()) m_player.join();
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_playSession = 0;
  }
  m_playKind = PlayKind::None;
}

void CBoardEngine::PlaybackLoop(uint64_t session, PlayKind kind, std::vector<int16_t> samples,
                                std::string text, std::unique_ptr<IAudioOutput> output,
                                Clock::time_point called) {
  if (kind == PlayKind::Tts) {
    std::string error;
    // A text espeak-ng cannot say plays as nothing: the caller still gets its end.
    if (!Synthesize(tv::Cp949ToUtf8(text), m_settings.voice, &samples, &error))
      std::fprintf(stderr, "talvenor speech: %s\n", error.c_str());
    WriteRawPcm(m_ttsPath, samples);
  }
  bool first = true;
  for (size_t pos = 0; pos < samples.size() && !m_playStop; pos += CHUNK_SAMPLES) {
    long n = long(std::min<size_t>(CHUNK_SAMPLES, samples.size() - pos));
    if (!output->Write(samples.data() + pos, n)) {
      std::fprintf(stderr, "talvenor speech: the audio output failed\n");
      break;
    }
    if (first && kind == PlayKind::Tts) {
      // The first sample is heard once the device's buffer ahead of it has played.
      double latency = output->LatencyMs() - double(n) * 1000.0 / SAMPLE_RATE;
      m_ttsFirstSampleMs =
          std::chrono::duration<double, std::milli>(Clock::now() - called).count() +
          std::max(0.0, latency);
      first = false;
    }
  }
  if (m_playStop) {
    output->Flush();
    return;
  }
  output->Drain();
  if (m_playStop) return;
  if (kind == PlayKind::Tts) PostPlay(session, WM_TTS_DONE, 0, -1);
  else PostPlay(session, tv::MM_WOM_DONE, 0, 0);
}

}  // namespace board
}  // namespace tv
