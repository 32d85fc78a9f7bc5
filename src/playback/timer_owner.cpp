/*
 * Forwards timer calls unchanged to the table given at construction.
 */
#include "playback/timer_owner.h"

#include "platform/timers.h"

void CTimerTableOwner::SetTimer(int id, int milliseconds) { m_table.SetTimer(id, milliseconds); }
void CTimerTableOwner::KillTimer(int id) { m_table.KillTimer(id); }
