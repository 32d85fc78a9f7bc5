/*
 * Turns the main menu's buttons into screen changes and commands, and loads a learning title for
 * the whole window. DetectTitle decides between one and two parts, then LoadTitle starts the
 * speech engine, opens the film and captions, and refills the lists, combo boxes and title lines
 * from them. SwitchPart and HandleDiscChange wrap that load: they stop the current screen and
 * reset the captions before it, and tell the screens about the new title after it. The data is
 * reached through the dialog, so a load also changes what other screens show.
 */
#include "mainwnd/main_menu.h"

#include <QComboBox>

#include <sys/stat.h>
#include <unistd.h>

#include "app/app_paths.h"
#include "board/grammar.h"
#include "audio/audio_objects.h"
#include "base/qt_text.h"
#include "dialogs/login_command.h"
#include "dialogs/settings_command.h"
#include "learning/caption_list_box.h"
#include "learning/dict_ids.h"
#include "learning/pron_ids.h"
#include "export/print_command.h"
#include "learning/study_choice.h"
#include "mainwnd/main_controls.h"
#include "mainwnd/main_dlg.h"
#include "mainwnd/main_menu_ids.h"
#include "mainwnd/review_line.h"
#include "mainwnd/trace.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "skin/skin_controls.h"
#include "speech/vantrel_board.h"

namespace tv {

namespace {

// These two limits cap what LoadTitle puts into the combo boxes: of 60 practice sentences the
// first 50 are listed, and of 40 characters the first 30.
constexpr int COMBO_PRACTICE_LIMIT = 50;
constexpr int COMBO_ROLE_LIMIT = 30;

const QString TITLE_PROBLEM = QStringLiteral("학습 CD 타이틀에 문제가 있어 Talvenor를 종료합니다.");
const QString GRAMMAR_PROBLEM = QStringLiteral(
    "학습 CD의 음성 인식 문법 파일이 손상되었거나 Talvenor의 파일이 아닙니다.\r\n%1\r\n\r\n"
    "학습 CD를 확인하신 후 다시 실행하십시요.");
const QString FILM_PROBLEM = QStringLiteral(
    "학습 CD의 영화 파일을 재생할 수 없습니다.\r\n%1\r\n\r\n영화가 나오지 않습니다. 학습 CD를 확인하십시요.");
const QString CAPTIONS_MISSING = QStringLiteral(
    "학습 CD의 자막 파일을 읽을 수 없거나 자막이 없습니다.\r\n%1\r\n\r\n"
    "자막과 학습 화면을 사용할 수 없습니다. 학습 CD를 확인하십시요.");
// The count stands first in the text but is %2. QString::arg fills the lowest number first, so the
// caller must pass the path and then the count.
const QString CAPTIONS_CUT = QStringLiteral(
    "학습 CD의 자막 파일이 잘려 있어 앞부분의 자막 %2개만 읽었습니다.\r\n%1\r\n\r\n학습 CD를 확인하십시요.");
const QString INSERT_DISC = QStringLiteral(
    "CD-ROM에 학습 CD 타이틀을 삽입하신 후 확인 버튼을 눌러주세요.\r\n취소버튼을 누르시면 종료됩니다.");

bool FileExists(const std::string& path) {
  struct stat st {};
  // An empty path, a failed stat and a directory all give false. stat follows symbolic links, so a
  // link to a regular file counts as the file.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CanOpenForReading(const std::string& windowsPath) {
  // The path is resolved before the system calls see it. access alone would also accept a readable
  // directory, so FileExists is asked as well.
  const std::string path = ResolvePath(windowsPath);
  return !path.empty() && ::access(path.c_str(), R_OK) == 0 && FileExists(path);
}

}  // namespace

CMainMenu::CMainMenu(CMainDlg& dlg) : CScreen(dlg, SCREEN_MAIN), m_dlg(dlg) {}

bool CMainMenu::SetUpControls() {
  SetTooltips({{menu_ids::HELP, "도움말"},
               {menu_ids::MINIMISE, "최소화"},
               {menu_ids::CLOSE, "닫기"},
               {menu_ids::FILM, "영화보기"},
               {menu_ids::ROLE_PLAY, "역할놀이"},
               {menu_ids::PRONUNCIATION, "문장발음하기"},
               {menu_ids::DICTATION, "받아쓰기"},
               {menu_ids::SCORES, "성적관리"},
               {menu_ids::SETTINGS, "환경설정"},
               {menu_ids::LOGIN, "사용자선택"},
               {menu_ids::PRINT, "자막인쇄"}});
  return true;
}

// A change of part passes false and stays on the current screen; only another disc leads back to
// the menu.
void CMainMenu::OnTitleChanged(bool otherDisc) {
  if (otherDisc) m_dlg.SwitchScreen(SCREEN_MAIN);
}

// True means the id belongs to this menu, even when the learner cancelled the command or it
// failed. False leaves the id to the caller.
bool CMainMenu::OnCommand(int id) {
  switch (id) {
    case menu_ids::FILM: m_dlg.SwitchScreen(SCREEN_MOVIE); break;
    case menu_ids::ROLE_PLAY: m_dlg.SwitchScreen(SCREEN_ROLE); break;
    case menu_ids::PRONUNCIATION: m_dlg.SwitchScreen(SCREEN_PRON); break;
    case menu_ids::DICTATION: m_dlg.SwitchScreen(SCREEN_DICT); break;
    case menu_ids::SCORES: m_dlg.SwitchScreen(SCREEN_SCORE); break;
    case menu_ids::CLOSE: ConfirmExit(); break;
    case menu_ids::HELP: OpenHelp(); break;
    case menu_ids::MINIMISE: m_dlg.Minimise(); break;
    case menu_ids::SETTINGS: OnSettings(); break;
    case menu_ids::LOGIN: SwitchUser(); break;
    case menu_ids::PRINT:
      RunPrintCommand(&m_dlg, m_dlg.Captions(), theAppPaths.GetAniSkinPath(), theAppPaths.GetProgramPath());
      break;
    case menu_ids::SITE: OpenSiteLink(); break;
    case menu_ids::FIRST_PART:
    case menu_ids::SECOND_PART:
      // 0 is what DetectTitle stores when it finds no second part, so there is nothing to switch
      // to.
      if (m_dlg.TitlePart() == 0) {
        ShowMessageBox(&m_dlg, QStringLiteral("전편과 후편이 없는 단편 CD 입니다."),
                       QStringLiteral("Talvenor_Ani"));
      } else if (SwitchPart()) {
        m_dlg.SwitchScreen(SCREEN_MAIN);
      }
      break;
    default:
      return false;
  }
  return true;
}

void CMainMenu::OnSettings() {
  // A mixer supplied in the dialog's services takes precedence; the global one is used when that
  // pointer is null.
  CMicrophoneMixer& mixer = m_dlg.Services().mixer ? *m_dlg.Services().mixer : TheMicrophoneMixer();
  if (RunSettingsCommand(&m_dlg, mixer, theAppPaths.GetAniSkinPath(), m_dlg.Users()) == 1)
    m_dlg.ForEachScreen([](CScreen& s) { s.OnStudyLevelChanged(); });
}

void CMainMenu::SwitchUser() {
  CUserList& users = m_dlg.Users();
  // The tv:: prefix is needed: inside the class the plain name finds this member function, which
  // hides the free one.
  const int result = tv::SwitchUser(&m_dlg, users, theAppPaths.GetAniSkinPath(), &m_dlg.Captions());
  if (result != 1) return;
  const QString name = users.HasCurrentUser() ? Cp949ToQString(users.GetCurrentUserName()) : QString();
  for (int id : USER_NAME_TEXTS) m_dlg.Text(id)->SetText(name);
  // The characters and names chosen belong to the learner who chose them.
  m_dlg.ClearLearnerRoles();
  ShowReviewCount();
  // Result 1 can still leave no current user. The name lines are then blank and the roles cleared,
  // but the screens are not told of a new learner.
  if (!users.HasCurrentUser()) return;
  // The study lists back to every caption, the learner's own figures shown.
  m_dlg.ForEachScreen([](CScreen& s) { s.OnLearnerChanged(); });
}

// Called after each title load and each change of user. The line is created on the first call that
// finds a title text; until then a call returns without effect.
void CMainMenu::ShowReviewCount() {
  if (!m_pReviewLine) {
    CSkinText* title = m_dlg.Text(TITLE_TEXTS[0]);  // the main menu's own title line
    if (!title) return;
    // Both callbacks capture this screen and fetch the name and count from the dialog when they
    // run, so no copy here can go stale after a change of learner or title.
    m_pReviewLine = new CReviewLine(
        title->parentWidget(),
        [this] {
          const CUserList& users = m_dlg.Users();
          return users.HasCurrentUser() ? Cp949ToQString(users.GetCurrentUserName()) : QString();
        },
        [this] { return int(m_dlg.Users().GetReviewCount(m_dlg.Captions().GetCaptionCount())); });
    m_pReviewLine->FollowVisibility(title);
  }
  m_pReviewLine->Refresh();
}

bool CMainMenu::StartSpeechEngine(int part) {
  const std::string grammar = ResolvePath(theAppPaths.GetGrammarPath(part));
  const std::string asr = ResolvePath(theAppPaths.GetAsrPcmPath());
  const std::string tts = ResolvePath(theAppPaths.GetTtsPcmPath());
  // Removes an earlier recording before the engine starts. The result is ignored because a missing
  // file is an ordinary case.
  if (!asr.empty()) ::unlink(asr.c_str());
  return m_dlg.Board().Initialize(&m_dlg, grammar.c_str(), asr.c_str(), tts.c_str()) != 0;
}

void CMainMenu::ShowSpeechEngineFailure(int part) {
  // A grammar that is damaged or not ours stops the engine too; the learner must not be
  // sent to the microphone for it.
  std::vector<std::string> sentences;
  std::string error;
  // The grammar is loaded here just to find out whether it is the cause. The sentences and the
  // error text are dropped, and the message shows the path.
  if (!board::LoadGrammarFile(ResolvePath(theAppPaths.GetGrammarPath(part)), &sentences, &error)) {
    ShowMessageBox(&m_dlg, GRAMMAR_PROBLEM.arg(QString::fromStdString(theAppPaths.GetGrammarPath(part))),
                   QStringLiteral("Talvenor_Ani"));
    return;
  }
  ShowMessageBox(&m_dlg, QStringLiteral("Speaker or Microphone Module Not Found"), QStringLiteral("Talvenor_Ani"));
}

bool CMainMenu::InitSpeechEngine(int part) {
  if (StartSpeechEngine(part)) return true;
  ShowSpeechEngineFailure(part);
  return false;
}

bool CMainMenu::DetectTitle() {
  // A readable caption file for part 2 makes this 1, the first of two parts; otherwise it is 0.
  // SwitchPart later toggles this number between 1 and 2.
  m_dlg.SetTitlePart(CanOpenForReading(theAppPaths.GetCaptionPath(2)) ? 1 : 0);
  // A film of one part has no second part to choose.
  m_dlg.Button(menu_ids::SECOND_PART)->setEnabled(m_dlg.TitlePart() != 0);
  return LoadTitle(0);
}

// Returns false only when the speech engine fails, and the dialog has been told to end by then. An
// unusable film or caption file brings a message, and the load goes on with what there is.
bool CMainMenu::LoadTitle(int part) {
  if (!InitSpeechEngine(part)) {
    m_dlg.EndDialog(0);
    return false;
  }
  CCaptionData& captions = m_dlg.Captions();
  m_dlg.Player().SetFileName(theAppPaths.GetMoviePath(part));
  if (!m_dlg.Player().HasFilm())
    m_dlg.Message(FILM_PROBLEM.arg(QString::fromStdString(theAppPaths.GetMoviePath(part))));
  // The film screen seeks to this position when it is entered, so a value from the previous film
  // must not survive the load.
  m_dlg.Users().SavedMoviePosition = 0;
  captions.Load(theAppPaths.GetCaptionPath(part));
  const QString captionPath = QString::fromStdString(theAppPaths.GetCaptionPath(part));
  // Unreadable and empty are tested first, so the message about a cut file appears only when there
  // is at least one caption to count.
  if (!captions.LastLoadRead() || captions.GetCaptionCount() == 0)
    m_dlg.Message(CAPTIONS_MISSING.arg(captionPath));
  else if (captions.LastLoadCut())
    m_dlg.Message(CAPTIONS_CUT.arg(captionPath).arg(captions.GetCaptionCount()));
  m_dlg.SetSeekRanges();
  m_dlg.CaptionList()->SetCaptionData(&captions);
  // Role numbers name the characters of one film part: another part or film starts
  // without roles, and role-play asks for them again.
  m_dlg.ClearLearnerRoles();
  // A learner still logged in (another part, another disc) goes on with this caption
  // file's own score record: its slots, and its file when the parts keep two.
  m_dlg.Users().SwitchFilm(&captions);

  QComboBox* sentences[] = {m_dlg.Combo(dict_ids::PRACTICE_BOX), m_dlg.Combo(pron_ids::PRACTICE_BOX)};
  for (QComboBox* box : sentences) box->clear();
  for (int g = 0; g < COMBO_PRACTICE_LIMIT && g < captions.GetPracticeCount(); ++g) {
    // g counts practice sentences and GetPracticeCaption turns it into a caption number, so "[1]"
    // is the first practice sentence, not caption 1. The caption text goes in last, so a percent
    // sign in it is not taken for a placeholder.
    const QString text = QStringLiteral("[%1] %2").arg(g + 1).arg(
        Cp949ToQString(captions.GetCaptionText(captions.GetPracticeCaption(g), 0)));
    for (QComboBox* box : sentences) box->insertItem(g, text);
  }
  for (QComboBox* box : sentences) box->setCurrentIndex(0);

  m_dlg.PronList().AttachModel(&captions);
  m_dlg.DictList().AttachModel(&captions);

  // The order matters: roles[1] below must be the dictation box, the one that also gets
  // "[RANDOM]".
  QComboBox* roles[] = {m_dlg.Combo(pron_ids::CHARACTER_BOX), m_dlg.Combo(dict_ids::CHARACTER_BOX)};
  for (QComboBox* box : roles) box->clear();
  for (int i = 0; i < COMBO_ROLE_LIMIT && i < captions.GetRolePlayCount(); ++i) {
    const QString name = Cp949ToQString(captions.GetRoleName(captions.GetRolePlayRole(i)));
    for (QComboBox* box : roles) box->insertItem(i, name);
  }
  // Inserting at 0 moves every character down by one, so character i sits at index i + 1. With
  // three characters the pronunciation box holds "[ALL]" at 0, characters at 1 to 3 and the review
  // choice at 4; the dictation box has "[RANDOM]" at 4 and the review choice at 5.
  for (QComboBox* box : roles) box->insertItem(0, QStringLiteral("[ALL]"));
  roles[1]->addItem(QStringLiteral("[RANDOM]"));
  for (QComboBox* box : roles) box->addItem(QString::fromUtf8(REVIEW_CHOICE_TEXT));
  // A combo box selects its first inserted item by itself, and that selection moves along when
  // "[ALL]" goes in above it. Without this line the first character would stay selected.
  for (QComboBox* box : roles) box->setCurrentIndex(0);

  const QString title = Cp949ToQString(captions.GetTitle());
  for (int id : TITLE_TEXTS) m_dlg.Text(id)->SetText(title);
  // Must follow the caption load, because the review count is asked for with the number of
  // captions.
  ShowReviewCount();
  TheTrace().Title(part, captions.GetCaptionCount(), m_dlg.Player().GetDuration());
  return true;
}

bool CMainMenu::SwitchPart() {
  m_dlg.SetBusy(true);
  // Playback and speech stop before the captions they use are reset.
  m_dlg.CurrentScreen().Stop(true);
  m_dlg.Captions().Reset();
  // 1 becomes 2 and 2 becomes 1. A value of 0 stays 0, and OnCommand turns such titles away before
  // calling.
  if (m_dlg.TitlePart() == 1) m_dlg.SetTitlePart(2);
  else if (m_dlg.TitlePart() == 2) m_dlg.SetTitlePart(1);
  if (!LoadTitle(m_dlg.TitlePart())) {
    m_dlg.Message(TITLE_PROBLEM);
    m_dlg.EndDialog(0);
    return false;
  }
  m_dlg.Board().DeleteAsrLogFile();
  // The new part's study starts at its beginning: the positions go to 0 before the
  // study choice puts them into the new lists.
  CUserList& users = m_dlg.Users();
  users.SavedMoviePosition = 0;
  users.iRoleIndex = users.iPronIndex = users.iDictIndex = 0;
  m_dlg.ForEachScreen([](CScreen& s) { s.OnNewTitle(); });
  // The study choice put the film at the new lists' first caption; the part itself
  // starts at its beginning, opening included.
  m_dlg.Controller().Stop(true);
  // Stop above ended voice listening on a film screen; this call lets that screen take it up again
  // if its toggle is still on.
  m_dlg.CurrentScreen().OnTitleChanged(false);
  // Zeroed once more after the screens have reacted, so the next entry to a film screen starts
  // from the beginning.
  users.SavedMoviePosition = 0;
  m_dlg.SetBusy(false);
  return true;
}

// With eject the program releases and ejects the disc itself; without it the work starts at the
// prompt for the next disc.
bool CMainMenu::HandleDiscChange(bool eject) {
  m_dlg.SetBusy(true);
  // Saved while the old title is still loaded, because the captions are reset and the user folder
  // changes further down.
  m_dlg.SaveState();
  m_dlg.CurrentScreen().Stop(false);
  if (eject) {
    // The film holds its file open on the disc, and a disc in use cannot be unmounted.
    m_dlg.Player().SetFileName("");
    theAppPaths.EjectDisc();
    m_dlg.DisarmDeviceChange();
  }
  // OK without a disc that FindDisc accepts asks again, as often as needed. Any other answer ends
  // the program.
  for (;;) {
    if (m_dlg.Message(INSERT_DISC, MsgButtons::OkCancel) != MsgAnswer::Ok) {
      m_dlg.EndDialog(0);
      return false;
    }
    if (theAppPaths.FindDisc()) break;
  }
  m_dlg.Captions().Reset();
  if (!DetectTitle()) {
    m_dlg.Message(TITLE_PROBLEM);
    m_dlg.EndDialog(0);
    return false;
  }
  // The folder must be set before the list is loaded, and both wait until the new disc has been
  // found.
  m_dlg.Users().SetUserFolder(theAppPaths.GetUserPath());
  m_dlg.Users().LoadUserList();
  m_dlg.Board().DeleteAsrLogFile();
  m_dlg.ForEachScreen([](CScreen& s) { s.OnNewTitle(); });
  // The ejection's own notification came while the prompt was open and was passed
  // over; the next removal is the learner's.
  m_dlg.ArmDeviceChange();
  m_dlg.SetBusy(false);
  m_dlg.CurrentScreen().OnTitleChanged(true);
  return true;
}

bool CMainMenu::ConfirmExit() {
  // What runs stops by the screen's own pause, which also forgets a replay or a
  // listening the screen was waiting for.
  m_dlg.CurrentScreen().Pause();
  // Saved before the question, so the state is written even when the learner answers no. Nothing
  // here resumes what Pause stopped.
  m_dlg.SaveState();
  if (m_dlg.Message(QStringLiteral("Talvenor를 종료 하시겠습니까 ?"), MsgButtons::YesNo) == MsgAnswer::Yes) {
    m_dlg.EndDialog(0);
    return true;
  }
  return false;
}

std::string CMainMenu::HelpTarget() {
  const std::string chm = ResolvePath(theAppPaths.GetProgramPath() + "\\help.chm");
  if (FileExists(chm)) return chm;
  // This page is not checked for existence; if it cannot be opened, Open shows the error.
  return ResolvePath(theAppPaths.GetProgramPath() + "\\help\\index.html");
}

std::string CMainMenu::SiteAddress() {
  RegKey key;
  // A missing key, a failed query and an empty value all end at the default address below.
  if (key.Open(RegHive::CurrentUser, PLAYER_REGISTRY_KEY) == REG_ERROR_SUCCESS) {
    char buffer[1024];
    if (key.QueryString("Site Address", buffer, sizeof buffer) == REG_ERROR_SUCCESS && buffer[0])
      return buffer;
  }
  return DEFAULT_SITE_ADDRESS;
}

void CMainMenu::Open(const std::string& target) {
  // shellOpen reports failure as text; an empty string means the target was opened.
  const QString error = m_dlg.Services().shellOpen(target, ResolvePath(theAppPaths.GetProgramPath()));
  if (!error.isEmpty()) m_dlg.Message(error);
}

void CMainMenu::OpenHelp() { Open(HelpTarget()); }

void CMainMenu::OpenSiteLink() { Open(SiteAddress()); }

}  // namespace tv
