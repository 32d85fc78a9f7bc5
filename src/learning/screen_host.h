#pragma once
// What a learning screen reaches of the window that hosts it: the shared objects, its
// controls by dialog id, the installation's files it needs and the operations several
// screens share. The main window implements it; screens keep only a reference, so this
// library needs nothing of the window's own.

#include <QString>

#include <functional>
#include <string>

#include "platform/msgbox.h"

class CMediaPlayer;
class CPlaybackController;
class QComboBox;
class QLineEdit;
class QTextEdit;
class QWidget;

namespace tv {

class CCaptionData;
class CDib;
class CCaptionListBox;
class CLevelMeter;
class CSkin;
class CSkinButton;
class CSkinSlider;
class CSkinStatic;
class CSkinText;
class CStudyList;
class CUserList;
class CVantrelBoard;
struct LearnerRoles;

// The feedback sounds of the installation.
enum class FeedbackSound { Ready, Right, Wrong };

class CScreenHost {
 public:
  virtual ~CScreenHost() = default;

  // --- shared objects
  virtual CVantrelBoard& Board() = 0;
  virtual CCaptionData& Captions() = 0;
  virtual CSkin& Skin() = 0;
  virtual CPlaybackController& Controller() = 0;
  virtual CMediaPlayer& Player() = 0;
  virtual LearnerRoles& Roles() = 0;
  virtual CStudyList& PronList() = 0;
  virtual CStudyList& DictList() = 0;
  virtual CUserList& Users() = 0;

  // --- controls by id (nullptr for an id of another kind)
  virtual CSkinButton* Button(int id) = 0;
  virtual CSkinSlider* Slider(int id) = 0;
  virtual CSkinText* Text(int id) = 0;
  virtual CSkinStatic* Static(int id) = 0;
  virtual CLevelMeter* Meter(int id) = 0;
  virtual QComboBox* Combo(int id) = 0;
  virtual QTextEdit* RichEdit(int id) = 0;
  virtual QLineEdit* AnswerEdit() = 0;
  virtual CCaptionListBox* CaptionList() = 0;
  virtual QWidget* Control(int id) const = 0;
  virtual QWidget* Window() = 0;

  // --- state
  virtual int Screen() const = 0;  // g_nScreen
  virtual int TitlePart() const = 0;
  // A title is being loaded: no screen command runs.
  virtual bool IsBusy() const = 0;
  // The word-score graph's two pictures (pron/score_up.bmp and score_down.bmp).
  virtual const CDib& ScorePicture(bool up) const = 0;

  // --- the installation's files, as paths of this system
  virtual std::string SoundPath(FeedbackSound sound) const = 0;
  // The ani skin's folder, where the screens' own dialogs find their pictures.
  virtual std::string DialogSkinFolder() const = 0;
  // Plays a sound without holding the window; done runs on the window's thread once
  // it has been heard (at once when it cannot be played).
  virtual void PlaySoundThen(const std::string& path, std::function<void()> done) = 0;

  // --- operations
  virtual bool SwitchScreen(int code) = 0;
  virtual void ShowCaption(int index) = 0;
  virtual void UpdateTimeDisplay(bool moveThumbs) = 0;
  virtual void SetSeekRanges() = 0;
  virtual void OpenHelp() = 0;
  virtual void OpenSiteLink() = 0;
  virtual bool ConfirmExit() = 0;
  virtual bool HandleDiscChange(bool eject) = 0;
  virtual bool SwitchPart() = 0;
  // At the end of the first part of a two-part title: the question whether the
  // learner goes on with the second; false without asking for any other title.
  virtual bool AskContinueInNextPart() = 0;
  virtual void Minimise() = 0;
  virtual void SetTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
  virtual void ShowSoundCardWarning(bool unprepare) = 0;
  virtual void ShowVolume(int volume) = 0;
  // A message box owned by the main window (caption "Talvenor" unless given).
  virtual MsgAnswer Message(const QString& text, MsgButtons buttons = MsgButtons::Ok,
                            const QString& caption = kTalvenorCaption) = 0;
  // The trace line of a caption text shown (automated runs).
  virtual void TraceCaption(int index, const QString& text) = 0;
  // The trace line of a verdict shown for a caption: the engine's raw score, the score
  // recorded (-1 when none) and the verdict's text.
  virtual void TraceVerdict(int index, int raw, int score, const QString& verdict) = 0;
};

}  // namespace tv
