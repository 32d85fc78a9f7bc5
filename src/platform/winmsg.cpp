/*
 * Carries a message number and two parameters through Qt's event queue as a custom event,
 * recognised on arrival by its registered type.
 */
#include "platform/winmsg.h"

#include <QCoreApplication>

namespace tv {

QEvent::Type CWinMessageEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostWinMessage(QObject* target, unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (!target) return;
  // Qt's queue takes ownership and deletes the event after delivery.
  QCoreApplication::postEvent(target, new CWinMessageEvent(message, wParam, lParam));
}

const CWinMessageEvent* AsWinMessage(const QEvent* e) {
  return e && e->type() == CWinMessageEvent::EventType() ? static_cast<const CWinMessageEvent*>(e)
                                                         : nullptr;
}

}  // namespace tv
