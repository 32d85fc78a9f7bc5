#include "export/print_job.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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

// What a running job blanked, so that the end of the program can put it back when the
// job is still printing: the worker is not waited for beyond a limit.
struct BlankedSetup {
  std::mutex lock;
  std::condition_variable finished;
  bool blanked = false;
  PageSetup saved;
};

BlankedSetup& Blanked() {
  static BlankedSetup state;
  return state;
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
  static const bool finishAtExit = [] {
    Blanked();  // made before the handler, so it outlives it
    return std::atexit([] { CPrintJob::FinishAtExit(); }) == 0;
  }();
  (void)finishAtExit;
  m_bBusy.store(true);
  m_strPath = path;
  // The worker ends on its own; only the end of the program waits for it, briefly.
  std::thread(&CPrintJob::Worker, m_strPath).detach();
}

void CPrintJob::FinishAtExit(int limitMs) {
  BlankedSetup& state = Blanked();
  std::unique_lock<std::mutex> hold(state.lock);
  state.finished.wait_for(hold, std::chrono::milliseconds(limitMs), [] { return !m_bBusy.load(); });
  if (!state.blanked) return;
  std::string failure;
  if (!WritePageSetup(state.saved, &failure))
    std::fprintf(stderr, "talvenor: the page header and footer could not be put back: %s\n", failure.c_str());
  state.blanked = false;
}

void CPrintJob::Worker(std::string path) {
  BlankedSetup& state = Blanked();
  const PageSetup saved = ReadPageSetup();
  std::string failure;
  PageSetup blank;
  blank.header = " ";
  blank.footer = " ";
  auto finish = [&state] {
    std::lock_guard<std::mutex> hold(state.lock);
    m_bBusy.store(false);
    state.finished.notify_all();
  };
  {
    std::lock_guard<std::mutex> hold(state.lock);
    if (!WritePageSetup(blank, &failure)) {
      ReportFromWorker(failure);
      m_bBusy.store(false);
      state.finished.notify_all();
      return;
    }
    state.blanked = true;
    state.saved = saved;
  }
  const int result = RunHelper(HelperPath(), path);
  bool restored = true;
  {
    // The end of the program may have put them back already.
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.blanked) restored = WritePageSetup(saved, &failure);
    state.blanked = false;
  }
  // A helper that could not be started at all is not reported, as with a system that
  // has no print action for the page; the helper's own failures are.
  if (result == PRINT_HELPER_NO_PRINTER)
    ReportFromWorker(NO_PRINTER_TEXT);
  else if (result != PRINT_HELPER_OK && result != LAUNCH_FAILED)
    ReportFromWorker(PRINT_FAILED_TEXT);
  if (!restored) ReportFromWorker(failure);
  finish();
}

}  // namespace tv
