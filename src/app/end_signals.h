#pragma once
// The end of the session asked for from outside: SIGTERM (a logout, a shutdown),
// SIGHUP (the terminal went away) or SIGINT (Ctrl+C). The first one is turned into a
// call on the Qt thread, so that the player ends as at the exit question, its work
// saved and the display mode restored; a second one, should the first not be answered
// (the thread stuck), ends the process as the signal would have.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tv {

class CEndSignals : public QObject {
 public:
  explicit CEndSignals(std::function<void(int signal)> onEnd);
  ~CEndSignals() override;
  CEndSignals(const CEndSignals&) = delete;
  CEndSignals& operator=(const CEndSignals&) = delete;

  bool Installed() const { return m_notifier != nullptr; }

 private:
  void OnReadable();

  std::function<void(int)> m_onEnd;
  QSocketNotifier* m_notifier = nullptr;
  bool m_ended = false;
};

}  // namespace tv
