#pragma once
// Window timers by id, with SetTimer/KillTimer semantics: setting an id that runs
// restarts it with the new period; the owner receives QTimerEvent and asks IdOf which
// of its ids fired.

#include <QBasicTimer>

#include <map>

class QObject;
class QTimerEvent;

namespace tv {

class CTimerTable {
 public:
  explicit CTimerTable(QObject* owner) : m_owner(owner) {}

  void SetTimer(int id, int milliseconds);
  void KillTimer(int id);
  bool IsActive(int id) const;
  void KillAll();

  // Our id for a timer event of the owner, 0 when it is none of ours.
  int IdOf(const QTimerEvent* event) const;

 private:
  QObject* m_owner;
  std::map<int, QBasicTimer> m_timers;
};

}  // namespace tv
