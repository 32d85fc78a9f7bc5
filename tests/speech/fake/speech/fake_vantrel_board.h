#pragma once
// A scripted CVantrelBoard for screen tests: records every call in order and lets the
// test post the engine's messages itself, so step procedures run deterministically
// without audio. Results that a method returns are set beforehand.

#include "platform/winmsg.h"
#include "speech/vantrel_board.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tv {

class CFakeVantrelBoard : public CVantrelBoard {
 public:
  // Calls as "Name(args)", e.g. "ActivateStartSentence(3,500,0)", "AllStop(0)".
  std::vector<std::string> m_calls;
  int m_result = 1;          // what every int method returns
  int m_listenResult = -1;   // what ActivateStartSentence returns instead, when >= 0
  int m_pronScore = 0;       // GetPronScore
  WORD_SCORE_INFO m_words;   // GetWordScoreInfo fills from this when nCount > 0
  std::vector<float> m_curve = {1.0f, 2.0f, 3.0f};  // SetAsrMagnitude / SetTtsMagnitude
  int m_inputQuality = INPUT_QUALITY_UNKNOWN;        // GetInputQuality
  std::vector<WeakSound> m_weakSounds;               // GetWeakSounds
  QObject* m_window = nullptr;

  int Initialize(QObject* window, const char* grammar, const char*, const char*) override {
    m_window = window;
    return Log("Initialize(" + std::string(grammar ? grammar : "") + ")");
  }
  int TtsIsEnable() override { return Log("TtsIsEnable()"); }
  int TtsPlay(const std::string& text, int flag) override {
    return Log("TtsPlay(" + text + "," + std::to_string(flag) + ")");
  }
  int TtsUnprepare() override { return Log("TtsUnprepare()"); }
  int AllStop(short mode) override { return Log("AllStop(" + std::to_string(mode) + ")"); }
  int CNCStart(int flag) override { return Log("CNCStart(" + std::to_string(flag) + ")"); }
  int CNCStop() override { return Log("CNCStop()"); }
  int ActivateStartSentence(unsigned c, unsigned long ms, int flag) override {
    const int r = Log("ActivateStartSentence(" + std::to_string(c) + "," + std::to_string(ms) + "," +
                      std::to_string(flag) + ")");
    return m_listenResult >= 0 ? m_listenResult : r;
  }
  unsigned long AsrUpdatePcmFileSize() override {
    Log("AsrUpdatePcmFileSize()");
    return 0;
  }
  int GetPronScore(unsigned long raw) override {
    Log("GetPronScore(" + std::to_string(raw) + ")");
    return m_pronScore;
  }
  int GetWordScoreInfo(WORD_SCORE_INFO* info) override {
    Log("GetWordScoreInfo()");
    if (m_words.nCount == 0 || !info) return 0;
    std::memcpy(info, &m_words, sizeof m_words);
    return 1;
  }
  int SetAsrMagnitude(PCM_MAG_INFO* info) override { return Curve("SetAsrMagnitude()", info); }
  int SetTtsMagnitude(const std::string& text, PCM_MAG_INFO* info) override {
    return Curve("SetTtsMagnitude(" + text + ")", info);
  }
  int AsrResPlay() override { return Log("AsrResPlay()"); }
  int AsrResPlayStop() override { return Log("AsrResPlayStop()"); }
  int DeleteAsrLogFile() override { return Log("DeleteAsrLogFile()"); }
  std::string LastResultText() const override { return m_text; }
  // A query that changes nothing; left out of the call log, as LastResultText is.
  int GetInputQuality() override { return m_inputQuality; }
  int GetWeakSounds(std::vector<WeakSound>* sounds, int max) override {
    Log("GetWeakSounds(" + std::to_string(max) + ")");
    sounds->assign(m_weakSounds.begin(), m_weakSounds.begin() + std::min<long>(max, long(m_weakSounds.size())));
    return int(sounds->size());
  }

  // The engine's messages, posted to the window given to Initialize (or to target).
  void PostLevel(int level, QObject* target = nullptr) {
    tv::PostWinMessage(Target(target), WM_SPEECH_LEVEL, uintptr_t(intptr_t(level)), 0);
  }
  void PostResult(unsigned long raw, const std::string& text, QObject* target = nullptr) {
    m_text = text;
    tv::PostWinMessage(Target(target), WM_SPEECH_RESULT, raw, intptr_t(m_text.c_str()));
  }
  void PostNoMatch(QObject* target = nullptr, uintptr_t reason = 0) {
    tv::PostWinMessage(Target(target), WM_SPEECH_NOMATCH, reason, 0);
  }
  void PostTtsDone(QObject* target = nullptr) {
    tv::PostWinMessage(Target(target), WM_TTS_DONE, 0, -1);
  }
  void PostReplayDone(QObject* target = nullptr) {
    tv::PostWinMessage(Target(target), tv::MM_WOM_DONE, 0, 0);
  }

 private:
  int Log(std::string call) {
    m_calls.push_back(std::move(call));
    return m_result;
  }
  int Curve(std::string call, PCM_MAG_INFO* info) {
    Log(std::move(call));
    if (!m_result || !info) return 0;
    FreePcmMagInfo(info);
    info->pfSample = new float[m_curve.size()];
    std::memcpy(info->pfSample, m_curve.data(), m_curve.size() * sizeof(float));
    info->nCount = uint32_t(m_curve.size());
    info->fMax = 3.0f;
    return 1;
  }
  QObject* Target(QObject* t) const { return t ? t : m_window; }
  std::string m_text;
};

}  // namespace tv
