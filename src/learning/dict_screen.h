#pragma once
// Dictation (screen 50): a sentence of the study list is heard, some of its words are
// blanks (one, two or all of them by the study level), the learner types them one
// after the other; the marked sentence, the score and the running average follow.

#include <cstdint>
#include <string>
#include <vector>

#include "learning/dict_ids.h"
#include "learning/dictation_sentence.h"
#include "learning/learning_screen.h"

class QString;
class QTextEdit;

namespace tv {

class CStudyList;

class CDictationScreen : public CLearningScreen {
 public:
  // The step procedure's events (1 play, 2 pause and 3 stop are every screen's).
  static constexpr int STEP_PREVIOUS = 4;
  static constexpr int STEP_CURRENT = 5;
  static constexpr int STEP_NEXT = 6;
  static constexpr int STEP_SPEAK = 7;
  static constexpr int STEP_PLAY_SEGMENT = 8;
  static constexpr int STEP_CAPTION_ENTERED = 9;
  static constexpr int STEP_TRANSLATION = 10;
  static constexpr int STEP_CHECK = 11;
  static constexpr int STEP_SHOW_ANSWER = 12;

  // The sentence with its blanks, the marked sentence, the answer.
  static constexpr int BLANKED_VIEW = dict_ids::BLANKED_VIEW;
  static constexpr int MARKED_VIEW = dict_ids::MARKED_VIEW;

  explicit CDictationScreen(CScreenHost& ctx);
  bool SetUpControls() override;
  bool OnCommand(int id) override;
  bool Step(int event, int arg) override;
  bool OnEnter(int from) override;
  // The answer edit takes the keys.
  void OnShown(int from) override;
  // The sentence's place into the profile, the work paused.
  void OnLeave(int to) override;
  void SaveState() override;
  // The new title's list from the character choice; another learner's from "[ALL]",
  // with the learner's own average.
  void OnNewTitle() override;
  void OnLearnerChanged() override;
  void OnChoiceChanged(int comboId) override;
  // The film stops where the sentence's caption ends.
  void OnPlaybackTick(int sync) override;
  // Enter while the answer edit has the focus: the answer fills the next blank.
  void OnAnswerEntered();
  // Sets up the sentence at the list's position: new blanks for the study level, the
  // views, answer, translation and score emptied. The study choice calls it after a
  // new list, the log-in after both lists are reset.
  void PrepareCurrentSentence();

  const CDictationSentence& Sentence() const { return m_sentence; }
  bool SkipsNextEntered() const { return m_bSkipNextEntered; }
  bool IsFeedbackSoundPlaying() const { return m_bFeedbackSound; }

  // The learner's answer as CP949 bytes; a character CP949 cannot hold becomes '?',
  // which no word contains, so such an answer is marked wrong.
  static std::string AnswerBytes(const QString& text);

  // The study level changed: the next sentence gets the new level's blanks.
  void OnStudyLevelChanged() override { m_bPrepared = false; }

 private:
  bool DictationStep(int event, int arg);
  bool MoveSentence(int event);
  void Prepare(const std::string& text);
  void ScoreSentence();
  void DrawBlanked();
  void DrawMarked();
  void ClearMarked();
  void ShowSentenceInTheChoice();
  // The commands held while the right or wrong sound played, once it has been heard.
  void RunHeldCommands();
  // A stop or another screen: the sound's end continues nothing.
  void DropFeedbackSound();
  void SetText(int id, const QString& text) const;
  CStudyList& List() const;

  CDictationSentence m_sentence;
  bool m_bSkipNextEntered = false;
  // Whether the sentence shown has its blanks for the current study level.
  bool m_bPrepared = false;
  // The current sentence has its score.
  bool m_bScored = false;
  // The right or wrong sound plays; the commands given meanwhile; counts the sounds
  // started and dropped, so that a sound's end continues only its own sentence.
  bool m_bFeedbackSound = false;
  std::vector<int> m_heldCommands;
  // The answer box's text when the first of them was given: what is typed after it
  // belongs after them.
  QString m_answerWhenHeld;
  uint64_t m_nSoundTurn = 0;
};

}  // namespace tv
