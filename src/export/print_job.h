#pragma once
// A print request: the page is handed to our print helper (talvenor-print-html) on a
// worker thread, with the page header and footer blanked while it prints and put back
// afterwards. One request runs at a time; the flag that says so is shared by the user
// interface thread and the worker.

#include <atomic>
#include <string>

namespace tv {

// Exit codes of talvenor-print-html.
inline constexpr int PRINT_HELPER_OK = 0;
inline constexpr int PRINT_HELPER_USAGE = 2;
inline constexpr int PRINT_HELPER_NO_PAGE = 3;
inline constexpr int PRINT_HELPER_NO_PRINTER = 4;
inline constexpr int PRINT_HELPER_FAILED = 5;

class CPrintJob {
 public:
  // Starts printing the page at path and returns at once; while an earlier request is
  // still printing it shows the waiting message instead.
  void Start(const std::string& path);

  static bool IsBusy() { return m_bBusy.load(); }

  // At the program's end: waits up to limitMs for a running job, then puts back the
  // header and footer it blanked if it has not done so yet; the helper prints on from
  // the values it read at its start. Runs by itself at exit once a job has started.
  static void FinishAtExit(int limitMs = EXIT_WAIT_MS);
  static constexpr int EXIT_WAIT_MS = 3000;

  // The helper program: TALVENOR_PRINT_HELPER when set, else "bin/talvenor-print-html"
  // beside the running program, else the program's own folder.
  static std::string HelperPath();

 private:
  static void Worker(std::string path);

  // Set by Start on the user interface thread while it is false, cleared by the worker
  // as its last step.
  static std::atomic<bool> m_bBusy;
  static std::string m_strPath;
};

}  // namespace tv
