/*
 * Runs the patch as a chain of timer steps inside a modal dialog. The first show event starts the
 * chain; OnTimer() then finds the installation, checks that it can be written, copies the files
 * and closes the window. The steps hand their results on through m_installFolder and m_exitCode.
 * However the window ends, done() stops the timers and logs the outcome, in which m_exitCode
 * outranks the dialog result.
 */
#include "patch/patch_dlg.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>

#include "patch/about_dlg.h"
#include "patch/dialog_font.h"
#include "patch/patch_files.h"
#include "patch/patch_icon.h"
#include "platform/drives.h"
#include "platform/msgbox.h"

namespace {

// One-shot timers, each started by the previous one.
constexpr int TIMER_START = 1;
constexpr int TIMER_SEARCH = 2;
constexpr int TIMER_COPY = 3;
constexpr int TIMER_DONE = 4;
constexpr int TIMER_END = 5;

const QString kProgramName = QStringLiteral("Talvenor_Ani_Patch");

}  // namespace

CTalvenor_Ani_PatchDlg::CTalvenor_Ani_PatchDlg(std::string moduleFile, QWidget* parent)
    : QDialog(parent), m_moduleFile(std::move(moduleFile)) {
  // CustomizeWindowHint drops the default decorations, so only the title, system menu and close
  // button asked for here remain.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Talvenor 애니메이션 - Patch"));
  setFont(tv::patch::DialogFont());
  tv::patch::CDialogUnits du = tv::patch::CDialogUnits::FromFont(font());
  setFixedSize(du.Size(260, 35));

  m_status = new QLabel(QStringLiteral("Talvenor 애니메이션 - 비스타 패치를 시작합니다 ..."), this);
  m_status->setObjectName(QStringLiteral("1000"));
  m_status->setTextFormat(Qt::PlainText);
  m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_status->setGeometry(du.Rect(27, 14, 206, 8));
  // Kept as the smallest width SetStatus() may give the label, so a short text after a long one
  // brings back the laid-out size.
  m_statusWidth = m_status->width();

  m_sysMenu = new QMenu(this);
  QAction* close = m_sysMenu->addAction(QStringLiteral("닫기(&C)"));
  connect(close, &QAction::triggered, this, [this] { OnSysCommand(SC_CLOSE); });
  const QString about = QStringLiteral("Talvenor_Ani_Patch 정보(&A)...");
  if (!about.isEmpty()) {
    m_sysMenu->addSeparator();
    QAction* action = m_sysMenu->addAction(about);
    action->setObjectName(QStringLiteral("aboutAction"));
    connect(action, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
  }
  for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Space),
                                   QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this,
            [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
  }
}

QString CTalvenor_Ani_PatchDlg::StatusText() const { return m_status->text(); }

void CTalvenor_Ani_PatchDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog gets a show event each time it is shown again; the flag keeps a second one from
  // restarting the chain.
  if (!m_initDone) {
    m_initDone = true;
    OnInitDialog();
  }
}

void CTalvenor_Ani_PatchDlg::OnInitDialog() {
  setWindowIcon(tv::patch::PatchIcon());
  // Started before the first LogLine(), which takes its "ms" from this clock.
  m_sinceOpen.start();
  LogLine("text", StatusText());
  // Waiting on a timer returns to the event loop, so the window can paint its opening text before
  // any work starts.
  m_timers.SetTimer(TIMER_START, 1000);
}

void CTalvenor_Ani_PatchDlg::timerEvent(QTimerEvent* event) {
  int id = m_timers.IdOf(event);
  if (id != 0) OnTimer(id);
  QDialog::timerEvent(event);
}

void CTalvenor_Ani_PatchDlg::OnTimer(int id) {
  // Stopping the timer first makes it one-shot; each case then starts the next step or ends the
  // chain.
  m_timers.KillTimer(id);
  switch (id) {
    case TIMER_START:
      // This step does no work; the opening text just stays up for another second.
      m_timers.SetTimer(TIMER_SEARCH, 1000);
      break;
    case TIMER_SEARCH:
      SetStatus(QStringLiteral("Talvenor 애니메이션 - 레지스트리 검색 중 ..."));
      // The machine-wide entry wins; the user's own is read only when that one is empty.
      m_strPath = tv::patch::ReadProgramPathFrom(tv::RegHive::LocalMachine);
      if (m_strPath.empty()) m_strPath = tv::patch::ReadProgramPathFrom(tv::RegHive::CurrentUser);
      if (m_strPath.empty()) {
        tv::ShowMessageBox(this,
                           QStringLiteral("Talvenor 애니메이션이 정상적으로 설치되어 있지 않습니다.\n\r"
                                          "작업을 중지합니다."),
                           kProgramName, tv::MsgButtons::Ok, tv::MsgIcon::Information);
        reject();
        return;
      }
      // The package gives a learner a folder of links: what runs is the installation
      // they lead to. An installation we cannot write is said now, before any copy.
      m_installFolder = tv::patch::InstallationToPatch(tv::ResolvePath(m_strPath));
      LogLine("installation", QString::fromStdString(m_installFolder));
      if (std::string why; !tv::patch::CanWriteInstallation(m_installFolder, &why)) {
        tv::ShowMessageBox(this,
                           QStringLiteral("Talvenor 애니메이션이 설치된 폴더에 쓸 수 없습니다.\n\r%1\n\r"
                                          "관리자 권한으로 패치를 다시 실행하십시요.\n\r작업을 중지합니다.")
                               .arg(QString::fromStdString(why)),
                           kProgramName, tv::MsgButtons::Ok, tv::MsgIcon::Warning);
        // Set before reject(), because done() reads it to log "failed" rather than "cancelled".
        m_exitCode = 1;
        reject();
        return;
      }
      m_timers.SetTimer(TIMER_COPY, 1000);
      break;
    case TIMER_COPY: {
      SetStatus(QStringLiteral("Talvenor 애니메이션 - 파일 복사 중 ..."));
      m_status->repaint();  // the copies hold the event loop; show the text before them
      std::string module = m_moduleFile.empty() ? tv::patch::ModuleFileName() : m_moduleFile;
      std::string folder = tv::patch::FolderOf(module);
      const int32_t tick = tv::patch::TickCount();
      // This local hides the method done() within the case. The same folders and tick go to
      // CopySteps() below, since table[i] is read as the step behind done[i].
      auto done = tv::patch::PerformCopySteps(m_installFolder, folder, tick);
      QString steps, failed;
      const auto table = tv::patch::CopySteps(m_installFolder, folder, tick);
      for (size_t i = 0; i < done.size(); ++i) {
        // One digit per step, in order: true, true, false logs "110" and adds only the third
        // step's paths to the message.
        steps += done[i] ? QLatin1Char('1') : QLatin1Char('0');
        if (!done[i])
          failed += QStringLiteral("\n\r%1 → %2")
                        .arg(QString::fromStdString(tv::ResolvePath(table[i].from)),
                             QString::fromStdString(tv::ResolvePath(table[i].to)));
      }
      LogLine("copies", steps);
      if (!failed.isEmpty()) {
        // The code outlives this step: when a copy other than done[1] fails, the chain still goes
        // on to TIMER_DONE, but TIMER_END then rejects.
        m_exitCode = 1;
        tv::ShowMessageBox(this, QStringLiteral("다음 파일을 복사하지 못했습니다.") + failed, kProgramName,
                           tv::MsgButtons::Ok, tv::MsgIcon::Warning);
      }
      // The completion is said only when the program that runs was replaced.
      if (!done[1]) {
        SetStatus(QStringLiteral("Talvenor 애니메이션 - 패치하지 못했습니다 ..."));
        m_timers.SetTimer(TIMER_END, 500);
        break;
      }
      m_timers.SetTimer(TIMER_DONE, 1000);
      break;
    }
    case TIMER_DONE:
      SetStatus(QStringLiteral("Talvenor 애니메이션 - 비스타 패치가 완료되었습니다 ..."));
      m_timers.SetTimer(TIMER_END, 500);
      break;
    case TIMER_END:
      if (m_exitCode == 0) accept();
      else reject();
      break;
    default:
      break;
  }
}

void CTalvenor_Ani_PatchDlg::SetStatus(const QString& text) {
  m_status->setText(text);
  // The completion text is wider than its control in a 9-point face and would lose its
  // end ("완료되었습니다 ..."); let the control grow to the right, inside the window.
  int needed = m_status->fontMetrics().horizontalAdvance(text) + 1;
  // With the label at x = 47 in a window 455 wide, room is 408. A text needing 420 gets 408, and
  // one needing 300 keeps the laid-out 361.
  int room = width() - m_status->x();
  m_status->resize(std::max(m_statusWidth, std::min(needed, room)), m_status->height());
  LogLine("text", text);
}

// accept() and reject() both end here, and so does closing the visible window, which QDialog turns
// into reject().
void CTalvenor_Ani_PatchDlg::done(int result) {
  // Closing ends the work: no timer of the chain may fire on the closed window.
  m_timers.KillAll();
  // A failure is logged as such even if the user closed the window; "cancelled" means a rejection
  // while m_exitCode was still 0.
  LogLine("result", m_exitCode != 0               ? QStringLiteral("failed")
                    : result == QDialog::Accepted ? QStringLiteral("accepted")
                                                  : QStringLiteral("cancelled"));
  QDialog::done(result);
}

void CTalvenor_Ani_PatchDlg::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape would end the dialog; the patch must not be stopped half-way by them.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // Accepting the key without calling the base class keeps QDialog from acting on it; other
      // keys get their usual handling.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CTalvenor_Ani_PatchDlg::contextMenuEvent(QContextMenuEvent* event) {
  ShowSystemMenu(event->globalPos());
  event->accept();
}

// exec() runs its own event loop, so the timer chain goes on while the menu is open; the same
// holds for the about box.
void CTalvenor_Ani_PatchDlg::ShowSystemMenu(const QPoint& globalPos) { m_sysMenu->exec(globalPos); }

void CTalvenor_Ani_PatchDlg::OnSysCommand(unsigned nID) {
  // The mask clears the low four bits before comparing: 0x001F becomes 0x0010 and 0xF063 becomes
  // 0xF060.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about(this);
    about.DoModal();
  } else if ((nID & 0xFFF0) == SC_CLOSE) {
    close();
  }
}

// TALVENOR_PATCH_LOG names a file that gets one JSON line per shown text, the copy
// results and the end, with the milliseconds since the window opened: for scripted
// installs and tests, which cannot read the window.
void CTalvenor_Ani_PatchDlg::LogLine(const char* key, const QString& value) {
  const char* file = std::getenv("TALVENOR_PATCH_LOG");
  if (!file || !*file) return;
  QJsonObject line;
  // Until OnInitDialog() has started the clock it holds no valid time, and 0 is written instead.
  line.insert(QStringLiteral("ms"), double(m_sinceOpen.isValid() ? m_sinceOpen.elapsed() : 0));
  line.insert(QLatin1String(key), value);
  QFile out(QString::fromLocal8Bit(file));
  // Opened for each line and closed on return, so earlier lines are kept and a reader sees each
  // one at once. If the file cannot be opened, the line is dropped and the patch goes on.
  if (!out.open(QIODevice::Append | QIODevice::WriteOnly)) return;
  // Compact JSON escapes line breaks inside the value, so each record stays on one line.
  out.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}
