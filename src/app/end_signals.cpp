#include "app/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <csignal>

namespace tv {
namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// The handler may only write to the pipe (and fall back to the default action):
// everything else happens on the Qt thread.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_seen = 0;
struct sigaction g_previous[3];

extern "C" void OnEndSignal(int signal) {
  if (g_seen) {
    // Asked twice: the first was not answered, so end as the signal would.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
    return;
  }
  g_seen = 1;
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

CEndSignals::CEndSignals(std::function<void(int)> onEnd) : m_onEnd(std::move(onEnd)) {
  if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_seen = 0;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
  struct sigaction action{};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(END_SIGNALS); ++i) ::sigaction(END_SIGNALS[i], &action, &g_previous[i]);
}

CEndSignals::~CEndSignals() {
  if (!m_notifier) return;
  for (size_t i = 0; i < std::size(END_SIGNALS); ++i) ::sigaction(END_SIGNALS[i], &g_previous[i], nullptr);
  delete m_notifier;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void CEndSignals::OnReadable() {
  unsigned char byte = 0;
  int signal = 0;
  while (::read(g_pipe[0], &byte, 1) == 1) signal = byte;
  if (signal == 0 || m_ended) return;
  m_ended = true;
  if (m_onEnd) m_onEnd(signal);
}

}  // namespace tv
