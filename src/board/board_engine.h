#pragma once
// The speech engine behind CVantrelBoard. Threads: the caller's (the window's), one
// engine worker that owns the recogniser and posts every result, one capture thread
// while listening and one playback thread while speaking or replaying. AllStop and
// the destructor stop and join the audio threads and cut the worker's pending results
// off, so nothing of stopped work is posted afterwards.

#include "board/audio_device.h"
#include "board/scorer.h"
#include "board/settings.h"
#include "board/vad.h"
#include "speech/vantrel_board.h"

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tv {

// The engine with the settings of the registry (and their environment overrides).
std::unique_ptr<CVantrelBoard> CreateVantrelBoard();

namespace board {

// Figures of one recognised utterance, for the benchmark.
struct UtteranceTiming {
  double endToResultMs = 0;  // from the end of the utterance (VAD) to the posted message
  double cpuMs = 0;          // recognition and scoring, on the worker's core
  double audioMs = 0;        // length of the utterance
};

class CBoardEngine : public CVantrelBoard {
 public:
  explicit CBoardEngine(SpeechSettings settings);
  ~CBoardEngine() override;

  int Initialize(QObject* window, const char* grammar, const char* asrPcm,
                 const char* ttsPcm) override;
  int TtsIsEnable() override;
  int TtsPlay(const std::string& text, int flag) override;
  int TtsUnprepare() override;
  int AllStop(short mode) override;
  int CNCStart(int flag) override;
  int CNCStop() override;
  int ActivateStartSentence(unsigned caption, unsigned long trailingSilenceMs, int flag) override;
  unsigned long AsrUpdatePcmFileSize() override;
  int GetPronScore(unsigned long raw) override;
  int GetWordScoreInfo(WORD_SCORE_INFO* info) override;
  int SetAsrMagnitude(PCM_MAG_INFO* info) override;
  int SetTtsMagnitude(const std::string& text, PCM_MAG_INFO* info) override;
  int AsrResPlay() override;
  int AsrResPlayStop() override;
  int DeleteAsrLogFile() override;
  std::string LastResultText() const override;
  int GetInputQuality() override;

  // Benchmark figures of the utterances recognised since the last call.
  std::vector<UtteranceTiming> TakeTimings();
  // Milliseconds from the last TtsPlay call until its first sample is heard: handed to
  // the output, plus the buffering the device reports ahead of it.
  double LastTtsFirstSampleMs() const { return m_ttsFirstSampleMs.load(); }
  size_t SentenceCount() const { return m_sentences.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  enum class ListenMode { None, Sentence, Command };
  enum class PlayKind { None, Tts, Replay };

  struct WorkItem {
    // Cancel: what Begin started was the room's noise; dropped without a message.
    // Words: the decoder learns the words of `alternatives` (another disc's grammar).
    enum Kind { Begin, Audio, End, Cancel, NoMatch, Words, Quit } kind = Audio;
    uint64_t session = 0;
    ListenMode mode = ListenMode::Sentence;
    std::vector<std::string> alternatives;
    std::vector<int16_t> samples;
    Clock::time_point endTime;
    InputLevels levels;  // End: how the utterance sounded
  };

  void WorkerLoop();
  void Enqueue(WorkItem item);
  void FinishUtterance(const WorkItem& end);
  void CaptureLoop(uint64_t session, ListenMode mode, std::vector<std::string> alternatives,
                   int trailingMs, std::unique_ptr<IAudioInput> input);
  bool StartListening(ListenMode mode, std::vector<std::string> alternatives, int trailingMs);
  void StopListening();
  bool StartPlayback(PlayKind kind, std::vector<int16_t> samples, const std::string& text);
  void StopPlayback();
  void PlaybackLoop(uint64_t session, PlayKind kind, std::vector<int16_t> samples,
                    std::string text, std::unique_ptr<IAudioOutput> output,
                    Clock::time_point called);
  // Posts when session is still the live one (checked under the post lock).
  void PostListen(uint64_t session, unsigned msg, uintptr_t w, intptr_t l);
  void PostPlay(uint64_t session, unsigned msg, uintptr_t w, intptr_t l);
  bool WriteAsrFile(const std::vector<int16_t>& samples);

  SpeechSettings m_settings;
  std::unique_ptr<CAudioDevices> m_devices;
  std::unique_ptr<CScorer> m_scorer;  // used by the worker only, after Initialize
  QObject* m_window = nullptr;
  std::string m_asrPath, m_ttsPath;
  std::vector<std::string> m_sentences;
  bool m_initialized = false;

  // Sessions: a listening or playback run is live while its number is current.
  std::mutex m_postMutex;
  uint64_t m_serial = 0;
  uint64_t m_listenSession = 0;
  uint64_t m_playSession = 0;

  std::thread m_capture;
  std::atomic<bool> m_captureStop{false};
  ListenMode m_listenMode = ListenMode::None;

  std::thread m_player;
  std::atomic<bool> m_playStop{false};
  PlayKind m_playKind = PlayKind::None;
  std::atomic<double> m_ttsFirstSampleMs{0.0};

  std::thread m_worker;
  std::mutex m_queueMutex;
  std::condition_variable m_queueCv;
  std::deque<WorkItem> m_queue;

  // Results of the last utterance, shared between the worker and the caller.
  mutable std::mutex m_dataMutex;
  std::vector<int16_t> m_lastRecording;
  UtteranceScore m_lastScore;
  unsigned long m_lastRaw = 0;
  int m_lastQuality = INPUT_QUALITY_UNKNOWN;
  std::string m_texts[RESULT_TEXT_SLOTS];
  int m_textNext = 0;
  std::string m_lastText;
  std::vector<UtteranceTiming> m_timings;

  // Worker-only state of the utterance being recognised.
  uint64_t m_workSession = 0;
  ListenMode m_workMode = ListenMode::None;
  bool m_workBegun = false;
  std::vector<int16_t> m_workSamples;
  double m_workCpuMs = 0;
};

}  // namespace board
}  // namespace tv
