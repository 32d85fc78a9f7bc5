#pragma once
// The window whose timers the playback controller runs: SetTimer restarts a running id
// with the new period, KillTimer of an id that does not run does nothing.

namespace tv {
class CTimerTable;
}

class CTimerOwner {
 public:
  virtual ~CTimerOwner() = default;
  virtual void SetTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
};

// The main window's timers: its tv::CTimerTable (not owned).
class CTimerTableOwner : public CTimerOwner {
 public:
  explicit CTimerTableOwner(tv::CTimerTable& table) : m_table(table) {}
  void SetTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;

 private:
  tv::CTimerTable& m_table;
};
