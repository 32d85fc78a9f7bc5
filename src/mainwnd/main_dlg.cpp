#include "mainwnd/main_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QTimerEvent>
#include <QToolTip>
#include <QWindow>

#include <future>

#include "app/app_paths.h"
#include "audio/audio_objects.h"
#include "board/board_engine.h"
#include "dialogs/skinned_dialog.h"
#include "learning/caption_list_box.h"
#include "learning/dict_screen.h"
#include "learning/graphs.h"
#include "learning/pron_screen.h"
#include "learning/role_play_screen.h"
#include "learning/score_screen.h"
#include "mainwnd/about_dlg.h"
#include "mainwnd/main_controls.h"
#include "mainwnd/main_menu.h"
#include "mainwnd/movie_screen.h"
#include "mainwnd/shell_open.h"
#include "mainwnd/trace.h"
#include "platform/device_watch.h"
#include "platform/display_mode.h"
#include "platform/drives.h"
#include "platform/winmsg.h"
#include "playback/mpv_library.h"
#include "playback/mpv_media_player.h"
#include "skin/level_meter.h"
#include "skin/skin_controls.h"
#include "speech/speech_messages.h"

namespace tv {

int g_nScreen = 0;

namespace {

// The top band of the window that drags it on a screen wider than the window.
constexpr int DRAG_BAND = 48;
// How often a disc change held back by another modal window looks again.
constexpr int DEVICE_CHANGE_WAIT_MS = 200;

MainDlgServices WithDefaults(MainDlgServices s) {
  if (!s.createBoard) s.createBoard = [] { return CreateVantrelBoard(); };
  if (!s.createPlayer) {
    s.createPlayer = [](QWidget* parent) {
      auto* player = new CMpvMediaPlayer(parent);
      return MainDlgServices::Film{player, player};
    };
  }
  if (!s.shellOpen) {
    s.shellOpen = [](const std::string& target, const std::string& folder) {
      return ShellOpenMessage(ShellOpen(target, folder), QString::fromStdString(target));
    };
  }
  return s;
}

}  // namespace

CMainDlg::CMainDlg(MainDlgServices services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint),
      m_services(WithDefaults(std::move(services))),
      m_pBoard(m_services.createBoard()),
      m_timers(this),
      m_timerOwner(m_timers),
      m_pFeedback(std::make_unique<CFeedbackPlayer>(this)) {
  g_nScreen = 0;
  m_skin.SetOwner(this);
  m_skin.SetScreenCodeSource(&g_nScreen);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  // The main menu first: it starts the speech engine.
  auto menu = std::make_unique<CMainMenu>(*this);
  m_pMainMenu = menu.get();
  Register(std::move(menu));
  // The speech models take the longest to load: they load on a thread of their own
  // while the controls and the skin are made; the initialisation waits for them where
  // the engine's turn comes, so its failure still comes first.
  m_engineStart = std::async(std::launch::async, [this] { return m_pMainMenu->StartSpeechEngine(0); });
  CreateControls();
  // The screens, each by the code it gives itself; they find their controls made.
  FilmScreens film = MakeFilmScreens(*this);
  Register(std::move(film.window));
  Register(std::move(film.whole));
  Register(std::move(film.bar));
  Register(std::make_unique<CRolePlayScreen>(*this));
  Register(std::make_unique<CPronunciationScreen>(*this));
  Register(std::make_unique<CDictationScreen>(*this));
  Register(std::make_unique<CScoreScreen>(*this));
  m_deviceChangeWait.setSingleShot(true);
  m_deviceChangeWait.setInterval(DEVICE_CHANGE_WAIT_MS);
  connect(&m_deviceChangeWait, &QTimer::timeout, this, [this] { OnDeviceChange(); });
  qApp->installEventFilter(this);
  SetMessageBoxObserver([](const MsgBoxRequest& r, MsgAnswer a) {
    TheTrace().MsgBox(r.caption, r.text, AnswerName(a));
  });
}

CMainDlg::~CMainDlg() {
  if (m_engineStart.valid()) m_engineStart.wait();
  qApp->removeEventFilter(this);
  SetMessageBoxObserver(nullptr);
  OnFinished();
  if (m_pPlayer) m_pPlayer->SetEventSink(nullptr);
  m_timers.KillAll();
  g_nScreen = 0;
}

// --- controls

bool CMainDlg::CreateControls() {
  for (const MainControlDef& c : MainControlTable()) {
    QWidget* w = nullptr;
    switch (c.kind) {
      case MainControlKind::Button: w = new CSkinButton(this); break;
      case MainControlKind::Slider: w = new CSkinSlider(this); break;
      case MainControlKind::Text: w = new CSkinText(this); break;
      case MainControlKind::Static: w = CreatePronunciationGraph(c.id, this); break;
      case MainControlKind::LevelMeter: w = new CLevelMeter(this); break;
      case MainControlKind::MediaPlayer: {
        MainDlgServices::Film film = m_services.createPlayer(this);
        m_pFilmWidget = film.widget;
        m_pPlayer = film.player;
        w = film.widget;
        break;
      }
      case MainControlKind::CaptionList: w = new CCaptionListBox(this); break;
      case MainControlKind::Combo: {
        auto* combo = new QComboBox(this);
        combo->setMaxVisibleItems(20);
        combo->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView { background: black; color: white; }"));
        const int id = c.id;
        // A real change of choice; choosing the entry already chosen changes nothing.
        // The screens set the boxes themselves with the signal blocked.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, id](int) {
          if (!m_bBusy) CurrentScreen().OnChoiceChanged(id);
        });
        w = combo;
        break;
      }
      case MainControlKind::RichEdit: {
        auto* edit = new QTextEdit(this);
        edit->setReadOnly(true);
        w = edit;
        break;
      }
      case MainControlKind::Edit:
        // Enter in it reaches the dialog as its default command (see keyPressEvent).
        w = new QLineEdit(this);
        break;
    }
    if (!w) return false;
    w->setObjectName(QString::number(c.id));
    w->hide();
    m_controls[c.id] = w;
  }
  if (m_pPlayer) m_pPlayer->SetEventSink(this);
  return true;
}

QWidget* CMainDlg::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

CSkinButton* CMainDlg::Button(int id) { return dynamic_cast<CSkinButton*>(Control(id)); }
CSkinSlider* CMainDlg::Slider(int id) { return dynamic_cast<CSkinSlider*>(Control(id)); }
CSkinText* CMainDlg::Text(int id) { return dynamic_cast<CSkinText*>(Control(id)); }
CSkinStatic* CMainDlg::Static(int id) { return dynamic_cast<CSkinStatic*>(Control(id)); }
CLevelMeter* CMainDlg::Meter(int id) { return dynamic_cast<CLevelMeter*>(Control(id)); }
QComboBox* CMainDlg::Combo(int id) { return qobject_cast<QComboBox*>(Control(id)); }
QTextEdit* CMainDlg::RichEdit(int id) { return qobject_cast<QTextEdit*>(Control(id)); }
QLineEdit* CMainDlg::AnswerEdit() { return qobject_cast<QLineEdit*>(Control(dict_ids::ANSWER)); }
CCaptionListBox* CMainDlg::CaptionList() { return qobject_cast<CCaptionListBox*>(Control(role_ids::CAPTION_LIST)); }

QSize CMainDlg::ScreenSize() const { return ScreenGeometry().size(); }

QRect CMainDlg::ScreenGeometry() const {
  if (m_screenSize.isValid()) return QRect(QPoint(0, 0), m_screenSize);
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

void CMainDlg::SetScreenSize(QSize size) {
  m_screenSize = size;
  m_skin.SetScreenSize(size);
}

bool CMainDlg::SetupControls() {
  // The film: the once-made settings, in their order.
  Player().SetBoolProperty(PLAYER_PROP_23, false);
  Player().SetBoolProperty(PLAYER_PROP_24, false);
  Player().SetBoolProperty(PLAYER_PROP_26, false);
  Player().SetBoolProperty(PLAYER_PROP_22, false);
  Player().SetBoolProperty(PLAYER_PROP_1017, false);
  Player().SetBoolProperty(PLAYER_PROP_1018, true);
  Player().SetBoolProperty(PLAYER_PROP_1021, false);
  Player().SetIntProperty(PLAYER_PROP_1032, 4);
  Player().SetIntProperty(PLAYER_PROP_32, 0);
  m_controller.Attach(&m_timerOwner, m_pPlayer, &m_captions);

  // Every screen's title and learner lines; each screen sets up the rest of its own.
  StyleSkinTexts(*this, TITLE_TEXTS, {0, 3, -12, 700, false, DT_CENTER});
  StyleSkinTexts(*this, USER_NAME_TEXTS, {0, 3, 13, 700, false, DT_CENTER});
  for (int id : VOLUME_SLIDERS) {
    Slider(id)->SetRange(0, 65535);
    Slider(id)->SetTextRect(5, 3);
  }
  for (int id : SEEK_SLIDERS) Slider(id)->SetTextRect(5, 3);
  for (auto& [code, screen] : m_screens)
    if (!screen->SetUpControls()) return false;

  COutputVolume& volume = m_services.volume ? *m_services.volume : TheOutputVolume();
  const uint32_t current = volume.GetOutputVolume();
  {
    // A volume that could not be read is shown as 0 but not written back.
    COutputVolume::WriteHold hold(volume, volume.ReadFailed());
    ShowVolume(static_cast<int>(current));
  }
  CMicrophoneMixer& mixer = m_services.mixer ? *m_services.mixer : TheMicrophoneMixer();
  mixer.Open();
  mixer.FindMicrophoneLine();

  SetupTooltips();

  m_bBusy = false;
  m_bDeviceChangeArmed = true;
  return true;
}

void CMainDlg::SetupTooltips() {
  // Light yellow with black text (0x80ffff as a COLORREF); each screen gives its own.
  QPalette tip = QToolTip::palette();
  tip.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0x80));
  tip.setColor(QPalette::ToolTipText, Qt::black);
  QToolTip::setPalette(tip);
}

// --- initialisation and end

bool CMainDlg::OnInitDialog() {
  SetDisplayMode(true);
  setWindowIcon(PlayerIcon());
  ShowSplash();
  setWindowTitle(QStringLiteral("Talvenor"));

  auto fail = [this] {
    HideSplash();
    EndDialog(0);
    return false;
  };
  const std::string skinFolder = ResolvePath(theAppPaths.GetSkinPath());
  const bool skinLoaded = m_skin.LoadSkin(
      skinFolder, [this](int id) { return Control(id); },
      [this](int id) { return dynamic_cast<CSkinStatic*>(Control(id)); }, m_scoreUp, m_scoreDown);
  const bool controlsReady = skinLoaded && SetupControls();
  // The speech engine and the film take most of the start: the main menu is on the
  // screen while they load. Their failures still come first, and end the player.
  if (controlsReady) ShowMainMenuEarly();
  if (!m_engineStart.get()) {
    m_pMainMenu->ShowSpeechEngineFailure();
    return fail();
  }
  // The learner would otherwise see the player vanish without a word.
  const QString skinMessage =
      QStringLiteral("스킨 파일을 읽을 수 없습니다.\r\n%1\r\n\r\nTalvenor를 다시 설치하십시요.")
          .arg(QString::fromStdString(m_skin.FailedFile().empty() ? skinFolder : m_skin.FailedFile()));
  if (!controlsReady) {
    Message(skinMessage);
    return fail();
  }
  if (!m_pMainMenu->DetectTitle()) return fail();
  HideSplash();

  if (!m_pBoard->TtsIsEnable()) {
    const MsgAnswer a = Message(QStringLiteral("오디오 장치를 다른 프로그램에서 사용하고 있습니다.\r\n\r\n"
                                               "오디오 장치를 사용하는 프로그램을 종료하신 후 사용하시기 바랍니다."),
                                MsgButtons::YesNo);
    if (a != MsgAnswer::Yes) {
      EndDialog(0);
      return false;
    }
    m_pBoard->TtsUnprepare();
  }
  SwitchScreen(SCREEN_MAIN);
  // A learner's file that cannot be saved or read is told once, after the step that met it.
  m_users.SetProblemHandler([this](const StorageProblem& problem) {
    const QString text = QString::fromStdString(StorageProblemText(problem));
    QTimer::singleShot(0, this, [this, text] { Message(text); });
  });
  m_users.SetUserFolder(theAppPaths.GetUserPath());
  m_users.LoadUserList();
  delete m_pSplash;
  if (m_services.watchDevices) {
    m_pDeviceWatcher = std::make_unique<CDeviceWatcher>(this);
    m_pDeviceWatcher->Start();
  }
  return true;
}

int CMainDlg::DoModal() {
  if (!OnInitDialog() || m_bEnded) {
    OnFinished();
    return m_nResult;
  }
  const int r = exec();
  OnFinished();
  return r;
}

void CMainDlg::EndDialog(int result) {
  m_bEnded = true;
  m_nResult = result;
  if (isVisible()) done(result);
}

void CMainDlg::done(int r) {
  m_bEnded = true;
  m_nResult = r;
  QDialog::done(r);
}

void CMainDlg::OnFinished() {
  // What the window's destruction does: speech stopped, the display mode back.
  if (m_bFinished) return;
  m_bFinished = true;
  if (m_pDeviceWatcher) m_pDeviceWatcher->Stop();
  m_deviceChangeWait.stop();
  m_timers.KillAll();
  if (m_pBoard) m_pBoard->AllStop(0);
  SetDisplayMode(false);
}

void CMainDlg::accept() { OnCommand(1); }
void CMainDlg::reject() { OnCommand(2); }

void CMainDlg::ShowSplash() {
  if (!m_services.showSplash) return;
  m_pSplash = CreateSplashWindow(theAppPaths.GetProgramPath());
  if (!m_pSplash) return;
  m_pSplash->show();
  m_pSplash->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CMainDlg::HideSplash() {
  if (m_pSplash) m_pSplash->hide();
}

void CMainDlg::ShowMainMenuEarly() {
  // Laid out and painted as the main menu, still screen 0 until the initialisation
  // switches to it; what the learner clicks meanwhile waits for that.
  m_skin.SelectScreen(SCREEN_MAIN);
  // Nobody is logged in yet, and the learner line says so from the first paint; the
  // title line waits for the title.
  m_pMainMenu->ShowReviewCount();
  HideSplash();
  show();
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  TheTrace().Shown(SCREEN_MAIN);
  // The film's library opens beside the speech engine, for the title's film.
  PreloadMpvLibrary();
}

void CMainDlg::SetDisplayMode(bool on) {
  if (!m_services.changeDisplayMode) return;
  if (on) {
    if (!m_pDisplayMode) m_pDisplayMode = std::make_unique<CDisplayMode>();
    if (m_pDisplayMode->SwitchTo(1024, 768, this) == DisplayModeResult::Switched) {
      // Qt learns the new size from the X server's notification; the skin lays the
      // full-screen film out for the size it reads, so wait for it (briefly).
      QElapsedTimer waited;
      waited.start();
      while (ScreenSize() != QSize(1024, 768) && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
  } else if (m_pDisplayMode) {
    m_pDisplayMode->Restore();
  }
}

// --- messages

void CMainDlg::customEvent(QEvent* e) {
  if (const CWinMessageEvent* msg = AsWinMessage(e)) OnWinMessage(*msg);
}

void CMainDlg::OnWinMessage(const CWinMessageEvent& msg) {
  switch (msg.Message()) {
    case WM_COMMAND:
      OnCommand(static_cast<int>(msg.WParam() & 0xFFFF));
      break;
    case WM_SKIN_HOVER:
      // Every skin control is a child of this window and lives as long as it does.
      if (msg.WParam() == SKIN_HOVER_OVER) {
        CSkinStatic* control = CSkinStatic::FromLParam(msg.LParam());
        control->setCursor(HandCursor());
        m_skin.ClearHover(control);
      }
      break;
    case WM_SKIN_SLIDER:
      OnSkinSlider(static_cast<int>(msg.WParam()), static_cast<int>(msg.LParam()));
      break;
    case WM_DEVICECHANGE:
      OnDeviceChange();
      break;
    case WM_SPEECH_LEVEL:
    case WM_SPEECH_RESULT:
    case WM_SPEECH_NOMATCH:
    case WM_TTS_DONE:
    case MM_WOM_DONE:
      OnSpeechMessage(msg.Message(), msg.WParam(), msg.LParam());
      break;
    default:
      break;
  }
}

void CMainDlg::OnSkinSlider(int id, int value) {
  for (int seek : SEEK_SLIDERS) {
    if (id != seek) continue;
    m_controller.Pause();
    m_controller.SeekTo(value);
    UpdateTimeDisplay(false);
    // The screen whose own slider it is goes on from there.
    for (auto& [code, screen] : m_screens)
      if (screen->View().seek[0] == id) screen->OnSeeked();
    return;
  }
  for (int volume : VOLUME_SLIDERS)
    if (id == volume) ShowVolume(value);
}

void CMainDlg::OnDeviceChange() {
  // A change seen while the disc prompt of a reload is open belongs to that reload.
  if (m_bBusy || m_bEnded) return;
  if (theAppPaths.IsDiscPresent()) return;
  // A dialog of the old film (the role choice, a question) must end before the film
  // changes under it: the change waits until no other modal window is up.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != this) {
    m_deviceChangeWait.start();
    return;
  }
  if (m_bDeviceChangeArmed) HandleDiscChange(false);
  else m_bDeviceChangeArmed = true;
}

void CMainDlg::OnSpeechMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
  QString text;
  if (msg == WM_SPEECH_RESULT && lParam) text = QString::fromLocal8Bit(reinterpret_cast<const char*>(lParam));
  TheTrace().Speech(msg, static_cast<long long>(static_cast<intptr_t>(wParam)), text);
  // Decoded here once: the level and the raw score travel as a signed int in wParam,
  // the recognised text as the engine's own bytes in lParam.
  const int value = static_cast<int>(static_cast<intptr_t>(wParam));
  const char* said = msg == WM_SPEECH_RESULT ? reinterpret_cast<const char*>(lParam) : nullptr;
  CScreen& screen = CurrentScreen();
  switch (msg) {
    case WM_SPEECH_LEVEL:
      screen.OnSpeechLevel(value);
      break;
    case WM_SPEECH_RESULT:
      screen.OnSpeechResult(value, said);
      break;
    case WM_SPEECH_NOMATCH:
      if (wParam == SPEECH_NOMATCH_DEVICE_FAILED) screen.OnInputFailed();
      else screen.OnNoMatch();
      break;
    case WM_TTS_DONE:
      if (lParam == -1) screen.OnSpeechDone();
      break;
    case MM_WOM_DONE:
      screen.OnReplayDone();
      break;
    default:
      break;
  }
}

void CMainDlg::timerEvent(QTimerEvent* e) {
  const int id = m_timers.IdOf(e);
  if (id) OnTimer(id);
  else QDialog::timerEvent(e);
}

void CMainDlg::OnTimer(int id) {
  switch (id) {
    case TIMER_PLAYBACK:
      OnPlaybackTick();
      break;
    case TIMER_INDICATOR:
      CurrentScreen().OnIndicatorTimer();
      break;
    default:
      // A screen's own timer ends whatever screen is current by then.
      for (auto& [code, screen] : m_screens)
        if (screen->OnTimer(id)) break;
      break;
  }
}

// --- shared operations

void CMainDlg::ShowVolume(int volume) {
  COutputVolume& out = m_services.volume ? *m_services.volume : TheOutputVolume();
  out.SetOutputVolume(static_cast<uint32_t>(std::max(0, volume)));
  const QString text = QString::number(volume / 655);
  for (int id : VOLUME_SLIDERS) {
    CSkinSlider* s = Slider(id);
    s->SetText(text);
    s->SetPos(volume);
    s->update();
  }
}

void CMainDlg::ShowSoundCardWarning(bool unprepare) {
  Message(QStringLiteral("현재 사운드 카드는 동시출력이 불가능한 상태 입니다.\r\n\r\n"
                         "운영체제, 사운드 카드 및 드라이버를 업그레이드 하시기 바랍니다."));
  if (unprepare) m_pBoard->TtsUnprepare();
}

void CMainDlg::Minimise() { showMinimized(); }

MsgAnswer CMainDlg::Message(const QString& text, MsgButtons buttons, const QString& caption) {
  return ShowMessageBox(this, text, caption, buttons);
}

void CMainDlg::TraceCaption(int index, const QString& text) { TheTrace().Caption(g_nScreen, index, text); }

void CMainDlg::TraceVerdict(int index, int raw, int score, const QString& verdict) {
  TheTrace().Verdict(g_nScreen, index, raw, score, verdict);
}

std::string CMainDlg::SoundPath(FeedbackSound sound) const {
  const int kind = sound == FeedbackSound::Ready   ? SOUND_READY
                   : sound == FeedbackSound::Right ? SOUND_TRUE
                                                   : SOUND_FALSE;
  return ResolvePath(theAppPaths.GetSoundPath(kind));
}

std::string CMainDlg::DialogSkinFolder() const { return theAppPaths.GetAniSkinPath(); }

void CMainDlg::PlaySoundThen(const std::string& path, std::function<void()> done) {
  if (m_services.playSound) m_services.playSound(path, std::move(done));
  else m_pFeedback->Play(path, std::move(done));
}

bool CMainDlg::AskContinueInNextPart() {
  return m_nTitlePart == 1 &&
         Message(QStringLiteral("다음편에 이어 학습을 계속 합니다."), MsgButtons::OkCancel) == MsgAnswer::Ok;
}

void CMainDlg::OpenHelp() { m_pMainMenu->OpenHelp(); }
void CMainDlg::OpenSiteLink() { m_pMainMenu->OpenSiteLink(); }
bool CMainDlg::ConfirmExit() { return m_pMainMenu->ConfirmExit(); }
bool CMainDlg::HandleDiscChange(bool eject) { return m_pMainMenu->HandleDiscChange(eject); }
bool CMainDlg::SwitchPart() { return m_pMainMenu->SwitchPart(); }

void CMainDlg::SaveState() {
  ForEachScreen([](CScreen& s) { s.SaveState(); });
  m_users.SaveState(&m_captions);
}

void CMainDlg::ClearLearnerRoles() {
  m_roles = LearnerRoles();
  CaptionList()->ClearRoles();
}

// --- the film's events

void CMainDlg::OnPlayerDblClick(int16_t, int16_t, int32_t, int32_t) { CurrentScreen().OnFilmDoubleClick(); }
void CMainDlg::OnPlayerMouseMove(int16_t, int16_t, int32_t x, int32_t y) { CurrentScreen().OnMouseMove(x, y, true); }

void CMainDlg::OnPlayerEndOfStream(int32_t) {
  m_controller.Reset();
  CurrentScreen().OnEndOfFilm();
}

void CMainDlg::OnPlayerPlayStateChange(int32_t o, int32_t n) { CurrentScreen().OnPlayStateChanged(o, n); }

// --- painting, mouse and keys

void CMainDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  SkinScreen* screen = m_skin.GetCurrentScreen();
  // A window larger than its picture (full screen on a large display) is black beyond it.
  if (screen) PaintSkinPicture(p, screen->main, size(), m_skin.CurrentPlacement());
  else p.fillRect(rect(), Qt::black);
}

void CMainDlg::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && e->position().y() < DRAG_BAND && ScreenSize().width() > 1024) {
    if (QWindow* w = windowHandle()) w->startSystemMove();
  }
  QDialog::mousePressEvent(e);
}

void CMainDlg::mouseMoveEvent(QMouseEvent* e) {
  m_skin.ClearHover(nullptr);
  unsetCursor();
  const QPoint p = e->position().toPoint();
  CurrentScreen().OnMouseMove(p.x(), p.y(), false);
  QDialog::mouseMoveEvent(e);
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* e) {
  // The window has no system menu; the top band's right click gives its one item.
  if (e->pos().y() >= DRAG_BAND) return;
  QMenu menu(this);
  menu.addAction(QStringLiteral("Ostrivane 정보(&A)..."), this, &CMainDlg::ShowAbout);
  menu.exec(e->globalPos());
}

void CMainDlg::ShowAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CMainDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space && e->modifiers() & Qt::AltModifier) {
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(8, 8), mapToGlobal(QPoint(8, 8)));
    contextMenuEvent(&menu);
    return;
  }
  // Enter is the dialog's default command and Escape its cancel, as commands 1 and 2
  // of the current screen; neither closes the player.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & ~Qt::KeypadModifier)) {
    OnCommand(1);
    return;
  }
  QDialog::keyPressEvent(e);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    QWidget* w = qobject_cast<QWidget*>(watched);
    // The space bar never presses a button; in the answer edit it is a space.
    if (key->key() == Qt::Key_Space && !(key->modifiers() & Qt::AltModifier) && w &&
        w->window() == this && !qobject_cast<QLineEdit*>(w)) {
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace tv
