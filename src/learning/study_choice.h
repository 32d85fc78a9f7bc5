#pragma once
// The study list choice of the pronunciation (40) and dictation (50) screens: two choice
// boxes (a character or "[ALL]", dictation also "[RANDOM]", then "복습", the sentences
// due for review today; the practice sentences) and
// two buttons ("50문장" and "등장인물") per screen decide what the screen's study list
// holds and where the study starts.
//
// After every choice the list position, the sentence on the screen and the film agree:
// the practice choice starts at the chosen sentence; the other choices start at the
// position remembered in the profile, or at the first entry when the new list is
// shorter than that; the review list starts at its first, most overdue, entry.

#include <functional>

namespace tv {

class CLearningScreen;
class CScreenHost;

// The dictation screen's own step for a new sentence (preparing its blanks); the
// pronunciation screen shows its sentence here itself.
using PrepareSentence = std::function<void()>;

struct StudyChoiceIds {
  int screen;
  int characterBox;     // 1090 / 1091
  int practiceBox;      // 1122 / 1123
  int practiceButton;   // 1124 / 1126
  int characterButton;  // 1125 / 1127
};
// The ids of screen 40 or 50; nullptr for any other screen.
const StudyChoiceIds* FindStudyChoice(int screen);

// The character box's last entry, after the characters (and dictation's "[RANDOM]").
extern const char* const REVIEW_CHOICE_TEXT;
// Its index in the character box of screen 40 or 50 for the loaded film.
int ReviewChoiceIndex(CScreenHost& ctx, int screen);

// Rebuilds the study list of screen 40 or 50: index -1 takes the practice sentences
// selected in the practice box, any other index an entry of the character box (0 or
// out of range "[ALL]"). setChoice makes the character box show the choice. False only
// when the practice list cannot be built.
bool ApplySelection(CScreenHost& ctx, int screen, int index, bool setChoice,
                    const PrepareSentence& prepare = {});

// A choice box of the screen changed its selection: the screen pauses, the list is
// rebuilt (dictation: the answer edit gets the focus).
void OnStudyChoiceChanged(CScreenHost& ctx, CLearningScreen& screen, int comboId,
                          const PrepareSentence& prepare = {});

// The choice buttons; true when id was one of the screen's. When the practice list
// cannot be built, the learner is told and the character choice comes back.
bool OnStudyChoiceCommand(CScreenHost& ctx, CLearningScreen& screen, int id,
                          const PrepareSentence& prepare = {});

// After a log-in: the screen's list goes to "[ALL]", shown in its character box.
void ResetStudyChoice(CScreenHost& ctx, int screen, const PrepareSentence& prepare = {});
// Both screens' lists, pronunciation first.
void ResetStudyChoices(CScreenHost& ctx, const PrepareSentence& prepareDictation = {});

// A new title: the screen's list is built again from its character choice, as its
// character button does.
void RebuildFromCharacterChoice(CScreenHost& ctx, CLearningScreen& screen, const PrepareSentence& prepare = {});

}  // namespace tv
