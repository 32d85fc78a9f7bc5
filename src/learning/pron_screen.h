#pragma once
// Sentence pronunciation (screen 40): one sentence of the study list at a time. The
// model voice is spoken and drawn, the ready sound plays, the learner speaks (one retry),
// a verdict, both curves and a bar per word are shown and the learner's recording is
// played back; in automatic mode the next sentence follows by itself.

#include <cstdint>

#include "learning/learning_screen.h"

class QString;

namespace tv {

class CStudyList;
class CVoiceGraph;
class CWordScoreGraph;

class CPronunciationScreen : public CLearningScreen {
 public:
  // The step procedure's events (1 play, 2 pause and 3 stop are every screen's).
  static constexpr int STEP_PREVIOUS = 4;
  static constexpr int STEP_CURRENT = 5;
  static constexpr int STEP_NEXT = 6;
  static constexpr int STEP_FILM_VOICE = 7;
  static constexpr int STEP_CAPTION_ENTERED = 8;
  static constexpr int STEP_SHOW_SENTENCE = 9;
  static constexpr int STEP_SPEECH_DONE = 10;
  static constexpr int STEP_LISTEN = 11;
  static constexpr int STEP_RESULT = 12;
  static constexpr int STEP_REPLAY = 13;
  static constexpr int STEP_REPLAY_DONE = 14;
  static constexpr int STEP_HINT = 15;

  // Trailing silence that ends the learner's utterance, in ms.
  static constexpr unsigned long TRAILING_SILENCE_MS = 500;
  // Words whose weak sound the hint line tells after a result.
  static constexpr int WEAK_SOUND_WORDS = 2;

  explicit CPronunciationScreen(CScreenHost& ctx);

  bool SetUpControls() override;
  bool OnCommand(int id) override;
  bool Step(int event, int arg) override;
  bool OnEnter(int from) override;
  // The sentence's place into the profile, the work paused.
  void OnLeave(int to) override;
  void SaveState() override;
  // The new title's list from the character choice; another learner's from "[ALL]".
  void OnNewTitle() override;
  void OnLearnerChanged() override;
  void OnChoiceChanged(int comboId) override;
  // The film stops where the sentence's caption ends.
  void OnPlaybackTick(int sync) override;
  void OnSpeechResult(int raw, const char* text) override;
  void OnSpeechLevel(int level) override;
  void OnNoMatch() override;
  void OnInputFailed() override;
  void OnSpeechDone() override;
  void OnReplayDone() override;
  // Pronunciation score below which a passed attempt gets "?" rather than "Good".
  static int VerdictThreshold(int studyLevel);

  // Automatic mode is on while the "on" button 1097 is down.
  bool IsAutomatic() const;
  bool IsReplaying() const { return m_bReplaying; }
  bool SkipsNextEntered() const { return m_bSkipNextEntered; }

 private:
  bool PronunciationStep(int event, int arg);
  bool MoveSentence(int event);
  bool ShowSentence();
  bool Listen();
  bool OnResult();
  bool Replay();
  void ShowWeakSounds();
  // AllStop(0), and the ready sound's turn, if one is waiting, cancelled.
  void StopSpeech();
  void StopReplay();
  // The verdict, the word bars and the learner curve of an attempt cleared.
  void ClearFeedback();
  // Automatic mode: the next sentence once the verdict has been seen.
  void NextAfterTheVerdict();
  CStudyList& List() const;
  CVoiceGraph* VoiceGraph() const;
  CWordScoreGraph* WordGraph() const;
  void SetText(int id, const QString& text) const;

  bool m_bReplaying = false;
  bool m_bSkipNextEntered = false;
  bool m_bSoundsShown = false;  // the hint line holds the weak sounds, not the translation
  // Between a successful ActivateStartSentence and the end of that work.
  bool m_bListening = false;
  // The loudest level of the attempt, to tell a silent microphone from a no-match.
  int m_nLoudest = 0;
  // Counts the stops of speech work: a continuation scheduled before one is dropped.
  uint64_t m_nStops = 0;
};

}  // namespace tv
