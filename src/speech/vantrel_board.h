#pragma once
// The speech engine as the player sees it: speech output, recognition and scoring of a
// spoken caption, voice commands and replay of the learner's recording. Every method is
// called from the window's thread; results arrive as messages posted to the window
// given to Initialize (see speech_messages.h), never as callbacks. Methods return
// nonzero for success.
//
// The engine itself lives in src/board (tv::CreateVantrelBoard in board/board_engine.h);
// screens are tested against fakes of this interface.

#include "speech/speech_messages.h"

#include <string>
#include <vector>

class QObject;

namespace tv {

// What GetInputQuality tells of the input of the last utterance.
enum : int {
  INPUT_QUALITY_UNKNOWN = 0,  // nothing heard yet, or the engine cannot tell
  INPUT_QUALITY_GOOD = 1,     // the score can be trusted
  INPUT_QUALITY_NOISY = 2,    // the room was too loud against the voice for a fair score
  INPUT_QUALITY_CLIPPED = 3,  // the voice was louder than the input takes (clipped)
  INPUT_QUALITY_QUIET = 4,    // the voice was too quiet: closer to the microphone, or louder
};

// A sound of a word that the learner did not say as the sentence has it.
struct WeakSound {
  std::string word;     // as the grammar writes it ("light")
  std::string letters;  // the letters of the word that spell the sound ("l")
  std::string phone;    // the sentence's sound, in the CMU phone set ("L")
  std::string said;     // the sound heard in its place ("R"); "" when it was left out
  std::string added;    // a vowel heard after it (a word's last consonant), or ""
  int wordIndex = 0;    // the word's place in the utterance, from 0
};

class CVantrelBoard {
 public:
  virtual ~CVantrelBoard() = default;

  // window receives the messages; grammar is the film part's grammar file; asrPcm and
  // ttsPcm are real file paths for the learner's recording and the synthesised speech.
  // Fails when the grammar is unreadable or no audio input or output can be opened.
  virtual int Initialize(QObject* window, const char* grammar, const char* asrPcm,
                         const char* ttsPcm) = 0;
  // Whether speech output can be had now.
  virtual int TtsIsEnable() = 0;
  // Speaks text asynchronously; WM_TTS_DONE (lParam -1) follows when it has been heard.
  virtual int TtsPlay(const std::string& text, int flag) = 0;
  // Releases the output after a failed TtsPlay; the next TtsPlay opens it again.
  virtual int TtsUnprepare() = 0;
  // 0: stop listening (sentences and commands), speaking and replay.
  // 2: the same but voice commands keep listening.
  // Nothing of the stopped work is posted afterwards.
  virtual int AllStop(short mode) = 0;
  // Listens continuously for the five command phrases; each one heard is posted as
  // WM_SPEECH_RESULT (raw score, phrase). flag: 1 switched on, 0 re-armed.
  virtual int CNCStart(int flag) = 0;
  virtual int CNCStop() = 0;
  // Listens for the sentence of caption index; trailingSilenceMs ends an utterance.
  // Every utterance gives one WM_SPEECH_RESULT or WM_SPEECH_NOMATCH, and listening goes
  // on (for a retry) until AllStop.
  virtual int ActivateStartSentence(unsigned caption, unsigned long trailingSilenceMs,
                                    int flag) = 0;
  // Writes the last recording to the asr file so that it holds exactly that utterance;
  // returns its size in bytes.
  virtual unsigned long AsrUpdatePcmFileSize() = 0;
  // Pronunciation score 0..100 of the utterance that got this raw score.
  virtual int GetPronScore(unsigned long raw) = 0;
  virtual int GetWordScoreInfo(WORD_SCORE_INFO* info) = 0;
  // Learner curve from the last recording (an old array in info is released first).
  virtual int SetAsrMagnitude(PCM_MAG_INFO* info) = 0;
  // Synthesises text without playing it and fills the model curve.
  virtual int SetTtsMagnitude(const std::string& text, PCM_MAG_INFO* info) = 0;
  // Plays the last recording; MM_WOM_DONE is posted at its end.
  virtual int AsrResPlay() = 0;
  virtual int AsrResPlayStop() = 0;
  // Deletes the asr file and forgets the last recording.
  virtual int DeleteAsrLogFile() = 0;

  // The text of the newest WM_SPEECH_RESULT ("" before the first).
  virtual std::string LastResultText() const = 0;
  // INPUT_QUALITY_*: how the input of the last utterance sounded, set before its
  // WM_SPEECH_RESULT or WM_SPEECH_NOMATCH is posted, so that the screens can say why a
  // score is low.
  virtual int GetInputQuality() { return INPUT_QUALITY_UNKNOWN; }
  // The weak sounds of the last recognised utterance, one per word, weakest word first,
  // at most max; returns their number. Engines that cannot tell give none.
  virtual int GetWeakSounds(std::vector<WeakSound>* sounds, int max) {
    (void)max;
    if (sounds) sounds->clear();
    return 0;
  }
};

}  // namespace tv
