#include "export/print_job.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "export/print_page_setup.h"
#include "platform/drives.h"
#include "platform/msgbox.h"

extern char** environ;

namespace tv {
namespace {

const char* const BUSY_TEXT = "현재 프린트 작업이 종료 될때까지 기다려 주십시요.";
const char* const NO_PRINTER_TEXT =
    "프린터를 찾을 수 없습니다.\r\n\r\n프린터가 설치되어 있는지 확인해 주십시요.";
const char* const PRINT_FAILED_TEXT = "인쇄에 실패하였습니다.";

constexpr int LAUNCH_FAILED = -1;
constexpr int HELPER_KILLED = -2;

// The worker has no window of its own: its boxes are shown by the user interface
// thread, owned by nobody and blocking nothing.
void ReportFromWorker(const std::string& text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  const QString shown = QString::fromStdString(text);
  QMetaObject::invokeMethod(
      app, [shown] { ShowMessageBoxModeless(shown, kTalvenorCaption, MsgIcon::Warning); },
      Qt::QueuedConnection);
}

bool IsExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// Runs the helper on the page, without a shell, and waits for it however long it takes;
// its complaints go where the player's go. Its exit status; LAUNCH_FAILED when it could
// not be started, HELPER_KILLED when it died of a signal.
int RunHelper(const std::string& helper, const std::string& page) {
  const ProgramRun run = RunProgram({helper, "--", page}, ProgramOptions{-1, false});
  switch (run.end) {
    case ProgramRun::End::Exited: return run.status;
    case ProgramRun::End::NotStarted:
      std::fprintf(stderr, "talvenor: cannot start the print helper %s\n", helper.c_str());
      return LAUNCH_FAILED;
    default: return HELPER_KILLED;
  }
}

}  // namespace

std::atomic<bool> CPrintJob::m_bBusy{false};
std::string CPrintJob::m_strPath;

std::string CPrintJob::HelperPath() {
  if (const char* env = std::getenv("TALVENOR_PRINT_HELPER"); env && *env) return env;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "talvenor-print-html";
  std::string dir(self, size_t(n));
  dir.erase(dir.find_last_of('/'));
  const std::string inBin = dir + "/bin/talvenor-print-html";
  if (IsExecutable(inBin)) return inBin;
  const std::string beside = dir + "/talvenor-print-html";
  return IsExecutable(beside) ? beside : inBin;
}

void CPrintJob::Start(const std::string& path) {
  if (m_bBusy.load()) {
    ShowMessageBox(nullptr, QString::fromUtf8(BUSY_TEXT), kTalvenorCaption, MsgButtons::Ok,
                   MsgIcon::Information);
    return;
  }
  m_bBusy.store(true);
  m_strPath = path;
  // Nothing waits for the worker: it ends on its own.
  std::thread(&CPrintJob::Worker, m_strPath).detach();
}

void CPrintJob::Worker(std::string path) {
  const PageSetup saved = ReadPageSetup();
  std::string failure;
  PageSetup blank;
  blank.header = " ";
  blank.footer = " ";
  if (!WritePageSetup(blank, &failure)) {
    ReportFromWorker(failure);
    m_bBusy.store(false);
    return;
  }
  const int result = RunHelper(HelperPath(), path);
  const bool restored = WritePageSetup(saved, &failure);
  // A helper that could not be started at all is not reported, as with a system that
  // has no print action for the page; the helper's own failures are.
  if (result == PRINT_HELPER_NO_PRINTER)
    ReportFromWorker(NO_PRINTER_TEXT);
  else if (result != PRINT_HELPER_OK && result != LAUNCH_FAILED)
    ReportFromWorker(PRINT_FAILED_TEXT);
  if (!restored) ReportFromWorker(failure);
  m_bBusy.store(false);
}

}  // namespace tv
