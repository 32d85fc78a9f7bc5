#pragma once
// The speech engine behind CVantrelBoard. Threads: the caller's (the window's), one
// engine worker that owns the recogniser, cuts the audio into utterances and posts every
// result, one capture thread per listening and one playback thread per playback. The
// window's thread never waits for an audio thread: a stop tells the thread to end and
// forgets it, so a device that blocks (a stalled sound server) cannot hold the window;
// the thread ends by itself when its device call returns. Results of stopped work are
// dropped under the post lock, so nothing of it is posted or kept afterwards.

#include "board/audio_device.h"
#include "board/listening.h"
#include "board/scorer.h"
#include "board/settings.h"
#include "board/synth.h"
#include "board/vad.h"
#include "speech/vantrel_board.h"

#include <atomic>
#include <chrono>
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
  double endToResultMs = 0;  // from reading the utterance's last frame to the posted message
  double cpuMs = 0;          // detection, recognition and scoring, on the worker's core
  double audioMs = 0;        // length of the utterance
  double quietMs = 0;        // the trailing quiet that ended it
  bool early = false;        // ended by the complete sentence (shorter quiet)
  std::chrono::steady_clock::time_point posted;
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
  int GetWeakSounds(std::vector<WeakSound>* sounds, int max) override;

  // Benchmark figures of the utterances recognised since the last call.
  std::vector<UtteranceTiming> TakeTimings();
  // Milliseconds from the last TtsPlay call until its first sample is heard: handed to
  // the output, plus the buffering the device reports ahead of it.
  double LastTtsFirstSampleMs() const;
  size_t SentenceCount() const { return m_sentences.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  enum class ListenMode { None, Sentence, Command };
  enum class PlayKind { None, Tts, Replay };
  struct Shared;   // what the audio threads share with the engine (they may outlive it)
  struct WorkItem;
  struct AudioRun;  // one capture or playback thread's stop flag

  static void CaptureLoop(std::shared_ptr<Shared> shared, std::shared_ptr<AudioRun> run,
                          uint64_t session, std::unique_ptr<IAudioInput> input);
  static void PlaybackLoop(std::shared_ptr<Shared> shared, std::shared_ptr<AudioRun> run,
                           uint64_t session, bool tts, std::vector<int16_t> samples,
                           std::string text, SynthVoice voice,
                           std::unique_ptr<IAudioOutput> output, Clock::time_point called);
  void WorkerLoop();
  void Enqueue(WorkItem item);
  void Commit(uint64_t session, ListenMode mode, ListeningEvent& e, Clock::time_point end);
  void PostNoMatch(uint64_t session, uintptr_t reason, bool forgetQuality);
  bool StartListening(ListenMode mode, std::vector<std::string> alternatives, int trailingMs);
  void StopListening();
  bool StartPlayback(PlayKind kind, std::vector<int16_t> samples, const std::string& text);
  void StopPlayback();
  // Waits (at most timeoutMs) until no stopped audio thread is left.
  bool WaitForAudioThreads(int timeoutMs);
  bool WriteAsrFile(const std::vector<int16_t>& samples, uint64_t recording);

  SpeechSettings m_settings;
  std::unique_ptr<CAudioDevices> m_devices;
  std::unique_ptr<CScorer> m_scorer;  // used by the worker only, after Initialize
  std::shared_ptr<Shared> m_shared;
  std::vector<std::string> m_sentences;
  bool m_initialized = false;

  std::shared_ptr<AudioRun> m_captureRun;
  ListenMode m_listenMode = ListenMode::None;
  std::shared_ptr<AudioRun> m_playRun;
  PlayKind m_playKind = PlayKind::None;

  std::thread m_worker;

  // Results of the last utterance, shared between the worker and the caller. Lock
  // order: m_dataMutex, then the post lock; m_fileMutex alone.
  mutable std::mutex m_dataMutex;
  std::vector<int16_t> m_lastRecording;
  uint64_t m_recordingSerial = 0;  // changes with every recording kept or forgotten
  UtteranceScore m_lastScore;
  unsigned long m_lastRaw = 0;
  int m_lastQuality = INPUT_QUALITY_UNKNOWN;
  std::string m_texts[RESULT_TEXT_SLOTS];
  int m_textNext = 0;
  std::string m_lastText;
  std::vector<UtteranceTiming> m_timings;
  std::mutex m_fileMutex;  // the asr file
};

}  // namespace board
}  // namespace tv
