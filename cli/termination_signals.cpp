#include "cli/termination_signals.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace cli {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // A closed terminal: the batch ends as when it is stopped, with its
  // summary, instead of being cut off mid-write.
  sigaddset(&set, SIGHUP);
  return set;
}

} // namespace

TTerminationSignals::TTerminationSignals() {
  const sigset_t set = StopSignals();
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
    throw std::system_error(error, std::generic_category(), "Could not block SIGINT, SIGTERM and SIGHUP");
  Waiter = std::thread([this] { Wait(); });
}

TTerminationSignals::~TTerminationSignals() {
  Closing = true;
  // The waiter takes this like any other stop signal, sees Closing and ends.
  pthread_kill(Waiter.native_handle(), SIGTERM);
  Waiter.join();
}

void TTerminationSignals::SetHandler(std::function<void()> handler) {
  std::lock_guard lock(HandlerLock);
  Handler = std::move(handler);
  if (Handler && FReceived)
    Handler();
}

void TTerminationSignals::Wait() {
  const sigset_t set = StopSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0 || Closing)
      return;
    FReceived = true;
    std::lock_guard lock(HandlerLock);
    if (Handler)
      Handler();
  }
}

} // namespace cli
