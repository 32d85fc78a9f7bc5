#pragma once
// Tests of code that runs a modal dialog: act on the dialog once its own event loop
// has shown it.

#include <QApplication>
#include <QTimer>

#include <functional>

namespace tv_test {

// Polls for a modal dialog of type T and runs action on it once it is up.
template <typename T>
void WhenModal(std::function<void(T*)> action) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    if (auto* d = dynamic_cast<T*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      action(d);
    }
  });
  poll->start();
}

}  // namespace tv_test
