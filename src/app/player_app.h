#pragma once
// Everything that happens before the main dialog exists: one instance only, the
// installation folder, the learning disc in a drive; then the main dialog, modally.

#include <functional>

inline constexpr const char* INSTANCE_MUTEX_NAME =
    "TALVENOR_ANI-V10-088FA840-B10D-11D3-BC36-006067709675";

class CPlayerApp {
 public:
  // Runs the main dialog until it ends. Tests pass their own.
  using MainDialogRunner = std::function<void()>;

  explicit CPlayerApp(MainDialogRunner runMainDialog);

  // The start-up sequence; always false, the process ends after it.
  bool InitInstance();

 private:
  MainDialogRunner m_runMainDialog;
};
