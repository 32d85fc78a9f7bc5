/*
 * Keeps one QBasicTimer per id in a map; stopping leaves the entry in place, and a later start
 * reuses it.
 */
#include "platform/timers.h"

#include <QTimerEvent>

namespace tv {

void CTimerTable::SetTimer(int id, int milliseconds) {
  m_timers[id].start(milliseconds, Qt::PreciseTimer, m_owner);
}

void CTimerTable::KillTimer(int id) {
  auto it = m_timers.find(id);
  if (it != m_timers.end()) it->second.stop();
}

bool CTimerTable::IsActive(int id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second.isActive();
}

void CTimerTable::KillAll() {
  for (auto& [id, timer] : m_timers) timer.stop();
}

int CTimerTable::IdOf(const QTimerEvent* event) const {
  // Stopped entries remain in the map, so only running timers are compared with the event's Qt id.
  for (const auto& [id, timer] : m_timers)
    if (timer.isActive() && timer.timerId() == event->timerId()) return id;
  return 0;
}

}  // namespace tv
