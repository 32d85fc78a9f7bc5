#pragma once
// CMainDlg: the player's one main window. It owns every object of the player, holds
// the controls of all screens at once (the skin shows those of the current screen)
// and keeps the eight screens in one table by their code; commands, timers, the film's
// events and the speech engine's messages go to the current screen.

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "captions/caption_data.h"
#include "learning/feedback_player.h"
#include "learning/learner_roles.h"
#include "learning/screen.h"
#include "learning/study_list.h"
#include "learning/screen_host.h"
#include "platform/timers.h"
#include "playback/media_player.h"
#include "playback/playback_controller.h"
#include "playback/timer_owner.h"
#include "skin/dib.h"
#include "skin/skin.h"
#include "users/user_list.h"

class QLabel;

namespace tv {

class CDeviceWatcher;
class CDisplayMode;
class CMainMenu;
class CRolePlayScreen;
class CPronunciationScreen;
class CDictationScreen;
class CScoreScreen;
class CMicrophoneMixer;
class COutputVolume;
class CWinMessageEvent;

// The process-wide screen code: 0 while the main window starts, then one of SCREEN_*.
extern int g_nScreen;

// What the main window is built on. The defaults are the real objects; tests give fakes.
struct MainDlgServices {
  std::function<std::unique_ptr<CVantrelBoard>()> createBoard;
  // The film: the widget the skin places (item 1000) and the player behind it. The
  // window owns the widget through Qt's parent.
  struct Film {
    QWidget* widget = nullptr;
    CMediaPlayer* player = nullptr;
  };
  std::function<Film(QWidget* parent)> createPlayer;
  CMicrophoneMixer* mixer = nullptr;   // the process's when null
  COutputVolume* volume = nullptr;     // the process's when null
  // The desktop's open; returns an error text, empty when it started.
  std::function<QString(const std::string& target, const std::string& folder)> shellOpen;
  bool changeDisplayMode = true;
  bool watchDevices = true;
  bool showSplash = true;
  // Plays a feedback sound and calls done on the window's thread once it has been
  // heard; the window's own player unless a test gives another.
  std::function<void(const std::string& path, std::function<void()> done)> playSound;
};

class CMainDlg : public QDialog, public CScreenHost, public CMediaPlayerEvents {
  Q_OBJECT
 public:
  explicit CMainDlg(MainDlgServices services = {}, QWidget* parent = nullptr);
  ~CMainDlg() override;

  // Initialises and runs the dialog; 0 when initialisation failed or the dialog ended.
  int DoModal();
  // The initialisation sequence alone (tests); false when the dialog ended in it.
  bool OnInitDialog();
  bool IsEnded() const { return m_bEnded; }
  void EndDialog(int result);

  // --- CScreenHost
  CVantrelBoard& Board() override { return *m_pBoard; }
  CCaptionData& Captions() override { return m_captions; }
  CSkin& Skin() override { return m_skin; }
  CPlaybackController& Controller() override { return m_controller; }
  CMediaPlayer& Player() override { return *m_pPlayer; }
  LearnerRoles& Roles() override { return m_roles; }
  CStudyList& PronList() override { return m_pronList; }
  CStudyList& DictList() override { return m_dictList; }
  CUserList& Users() override { return m_users; }
  CSkinButton* Button(int id) override;
  CSkinSlider* Slider(int id) override;
  CSkinText* Text(int id) override;
  CSkinStatic* Static(int id) override;
  CLevelMeter* Meter(int id) override;
  QComboBox* Combo(int id) override;
  QTextEdit* RichEdit(int id) override;
  QLineEdit* AnswerEdit() override;
  CCaptionListBox* CaptionList() override;
  QWidget* Window() override { return this; }
  int Screen() const override { return g_nScreen; }
  int TitlePart() const override { return m_nTitlePart; }
  bool IsBusy() const override { return m_bBusy; }
  const CDib& ScorePicture(bool up) const override { return up ? m_scoreUp : m_scoreDown; }
  std::string SoundPath(FeedbackSound sound) const override;
  std::string DialogSkinFolder() const override;
  void PlaySoundThen(const std::string& path, std::function<void()> done) override;
  bool SwitchScreen(int code) override;
  void ShowCaption(int index) override;
  void UpdateTimeDisplay(bool moveThumbs) override;
  void SetSeekRanges() override;
  void OpenHelp() override;
  void OpenSiteLink() override;
  bool ConfirmExit() override;
  bool HandleDiscChange(bool eject) override;
  bool SwitchPart() override;
  bool AskContinueInNextPart() override;
  void Minimise() override;
  void SetTimer(int id, int milliseconds) override { m_timers.SetTimer(id, milliseconds); }
  void KillTimer(int id) override { m_timers.KillTimer(id); }
  void ShowSoundCardWarning(bool unprepare) override;
  void ShowVolume(int volume) override;
  MsgAnswer Message(const QString& text, MsgButtons buttons = MsgButtons::Ok,
                    const QString& caption = kTalvenorCaption) override;
  void TraceCaption(int index, const QString& text) override;
  void TraceVerdict(int index, int raw, int score, const QString& verdict) override;

  // --- routing
  // WM_COMMAND as a skin button posts it; true when handled.
  bool OnCommand(int id);
  bool IsDeviceChangeArmed() const { return m_bDeviceChangeArmed; }
  bool IsTimerActive(int id) const { return m_timers.IsActive(id); }
  // A window message as the window procedure gets it (tests post the same).
  void OnWinMessage(const CWinMessageEvent& msg);
  // The playback timer's tick: the caption clock follows the film, the time is shown
  // and the current screen follows.
  void OnPlaybackTick();

  // --- CMediaPlayerEvents
  void OnPlayerDblClick(int16_t button, int16_t shift, int32_t x, int32_t y) override;
  void OnPlayerMouseMove(int16_t button, int16_t shift, int32_t x, int32_t y) override;
  void OnPlayerEndOfStream(int32_t result) override;
  void OnPlayerPlayStateChange(int32_t oldState, int32_t newState) override;

  // --- what the main menu and the film screens work with
  const MainDlgServices& Services() const { return m_services; }
  void SetBusy(bool busy) { m_bBusy = busy; }
  // The title's parts: 0 a single film, 1 or 2 the part of a two-part title loaded.
  void SetTitlePart(int part) { m_nTitlePart = part; }
  // The next device change is the disc this window ejected itself.
  void DisarmDeviceChange() { m_bDeviceChangeArmed = false; }
  void ArmDeviceChange() { m_bDeviceChangeArmed = true; }
  // The screen table: the screen of a code (nullptr for none), the current one (a
  // screen that does nothing before the first), every screen in the order of its code.
  CScreen* ScreenOf(int code) const;
  CScreen& CurrentScreen();
  void ForEachScreen(const std::function<void(CScreen&)>& f);

  // The learning screens as their own kind (tests).
  CRolePlayScreen& RoleScreen();
  CPronunciationScreen& PronScreen();
  CDictationScreen& DictScreen();
  QWidget* Control(int id) const override;
  QWidget* FilmWidget() const { return m_pFilmWidget; }
  // The screen size the layout and the mouse rules use.
  QSize ScreenSize() const;
  // The screen the window is on, in desktop coordinates.
  QRect ScreenGeometry() const;
  void SetScreenSize(QSize size);

  // No learner roles: role-play asks for them when it is entered.
  void ClearLearnerRoles();

  // The state save at exit and disc change: the screens' positions into the profile,
  // then the learner's score file and profile.
  void SaveState();

 protected:
  void customEvent(QEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void accept() override;
  void reject() override;
  void done(int r) override;

 private:
  bool CreateControls();
  bool SetupControls();
  void SetupTooltips();
  void OnTimer(int id);
  void OnSkinSlider(int id, int value);
  void OnDeviceChange();
  void OnSpeechMessage(unsigned msg, uintptr_t wParam, intptr_t lParam);
  void ShowAbout();
  void SetDisplayMode(bool on);
  void ShowSplash();
  void HideSplash();
  // The main menu on the screen, before the speech engine and the title are ready.
  void ShowMainMenuEarly();
  // Enters a screen into the table by its code.
  void Register(std::unique_ptr<CScreen> screen);
  void OnFinished();

  MainDlgServices m_services;

  // Owned objects, in the order they are made (destroyed in reverse).
  std::unique_ptr<CVantrelBoard> m_pBoard;
  CCaptionData m_captions;
  CSkin m_skin;
  CPlaybackController m_controller;
  LearnerRoles m_roles;
  CStudyList m_pronList;
  CStudyList m_dictList;
  CUserList m_users;
  CDib m_scoreUp;
  CDib m_scoreDown;
  std::map<int, QWidget*> m_controls;  // children of the dialog
  QWidget* m_pFilmWidget = nullptr;
  CMediaPlayer* m_pPlayer = nullptr;

  CTimerTable m_timers;
  CTimerTableOwner m_timerOwner;
  // The screens by their code; the main menu also by its own kind (title loading).
  std::map<int, std::unique_ptr<CScreen>> m_screens;
  CMainMenu* m_pMainMenu = nullptr;
  // Current before the first screen is entered.
  CScreen m_noScreen{*this, 0};
  std::unique_ptr<CDisplayMode> m_pDisplayMode;
  std::unique_ptr<CDeviceWatcher> m_pDeviceWatcher;
  QPointer<QWidget> m_pSplash;
  // A disc change held back while another modal window is up.
  QTimer m_deviceChangeWait;

  int m_nTitlePart = 0;
  bool m_bBusy = false;
  bool m_bDeviceChangeArmed = true;
  bool m_bEnded = false;
  bool m_bFinished = false;
  int m_nResult = 0;
  QSize m_screenSize;
  std::future<bool> m_engineStart;
  // Last, so that a sound still playing ends before anything it might reach goes.
  std::unique_ptr<CFeedbackPlayer> m_pFeedback;
};

}  // namespace tv
