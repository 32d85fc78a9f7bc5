#pragma once
// Waiting in tests that need the Qt event loop to run: posted events, timers and
// callbacks from other threads arrive while they wait.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace tv_test {

// Runs the event loop until done() holds or ms milliseconds have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Runs the event loop for ms milliseconds.
inline void Spin(int ms) { WaitFor([] { return false; }, ms); }

}  // namespace tv_test
