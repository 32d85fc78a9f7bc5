#pragma once
// Messages the speech engine posts to its window (through tv::PostWinMessage), and the
// two records it fills. MM_WOM_DONE, posted at the end of a replay, is in
// platform/winmsg.h with the other window messages.

#include <cstdint>

namespace tv {

// wParam: input level, about -7200 for silence and up to 1800 at full scale (the meter
// shows wParam + 7200 clamped to 0..9000). The first one after ActivateStartSentence
// tells that listening has begun. The level travels as a signed int in wParam.
constexpr unsigned WM_SPEECH_LEVEL = 0x7E9;
// wParam: raw score (70 x a 0..100 match measure, so 0..7000). lParam: the recognised
// text as const char*, engine-owned; it stays valid until RESULT_TEXT_SLOTS further
// results have been posted or the engine is destroyed (CVantrelBoard::LastResultText
// gives the newest one too).
constexpr unsigned WM_SPEECH_RESULT = 0x7EA;
// No utterance, or nothing recognisable in it (taken as raw score 0). wParam 0 then;
// SPEECH_NOMATCH_DEVICE_FAILED when the audio input failed while listening (the sound
// server went away): listening has ended, nothing was heard, and the learner's
// pronunciation is not to blame.
constexpr unsigned WM_SPEECH_NOMATCH = 0x7EB;
constexpr uintptr_t SPEECH_NOMATCH_DEVICE_FAILED = 1;
// lParam -1: the synthesised speech has finished playing.
constexpr unsigned WM_TTS_DONE = 0xBD1;

constexpr int RESULT_TEXT_SLOTS = 16;

// A voice curve: one level per 10 ms frame and the full-scale value of the curve.
// pfSample is allocated by the engine with new[]; release it with FreePcmMagInfo.
struct PCM_MAG_INFO {
  uint32_t nCount = 0;
  float* pfSample = nullptr;
  float fMax = 0.0f;
};

constexpr int WORD_SCORE_MAX_WORDS = 50;
constexpr int WORD_SCORE_WORD_BYTES = 512;

// Per-word pronunciation scores of the last utterance, in the order spoken.
struct WORD_SCORE_INFO {
  uint32_t nCount = 0;
  char szWord[WORD_SCORE_MAX_WORDS][WORD_SCORE_WORD_BYTES] = {};
  int32_t nScore[WORD_SCORE_MAX_WORDS] = {};
};

// Releases the sample array of a curve and empties it.
inline void FreePcmMagInfo(PCM_MAG_INFO* info) {
  if (!info) return;
  delete[] info->pfSample;
  info->pfSample = nullptr;
  info->nCount = 0;
}

}  // namespace tv
