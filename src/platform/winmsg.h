#pragma once
// Window messages between the player's objects: posted, queued and delivered on the
// receiver's thread like PostMessage, and safe to post from any thread. A receiver
// handles them in QObject::customEvent.

#include <QEvent>

#include <cstdint>

class QObject;

namespace tv {

constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_DEVICECHANGE = 0x0219;
constexpr unsigned MM_WOM_DONE = 0x03BD;

class CWinMessageEvent : public QEvent {
 public:
  CWinMessageEvent(unsigned message, uintptr_t wParam, intptr_t lParam)
      : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

  static QEvent::Type EventType();

  unsigned Message() const { return m_message; }
  uintptr_t WParam() const { return m_wParam; }
  intptr_t LParam() const { return m_lParam; }

 private:
  unsigned m_message;
  uintptr_t m_wParam;
  intptr_t m_lParam;
};

// Queues the message for target; a target destroyed before delivery drops it.
void PostWinMessage(QObject* target, unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);

// The CWinMessageEvent in e, or nullptr for any other event.
const CWinMessageEvent* AsWinMessage(const QEvent* e);

}  // namespace tv
