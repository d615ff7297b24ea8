// TTerminationSignals: SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal
// closed) as requests to stop the batch. The signals are blocked in every thread and taken by a thread of
// its own with sigwait, so the request runs as ordinary code (it may lock,
// post to the main loop, write) instead of inside a signal handler.
//
// Create it before any other thread of the program: threads inherit the
// blocked signals only from the thread that creates them. The signals stay
// blocked after it is gone (the program is ending; a late Ctrl-C must not
// cut its last writes short).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace cli {

class TTerminationSignals {
public:
  TTerminationSignals();
  ~TTerminationSignals();
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

  // The handler runs on the signal thread at every signal; a signal that
  // came before a handler was set is handed to it at once. Cleared by
  // passing nothing (before what it refers to goes away).
  void SetHandler(std::function<void()> handler);
  bool Received() const { return FReceived; }

private:
  void Wait();

  std::atomic<bool> FReceived{false};
  std::atomic<bool> Closing{false};
  std::mutex HandlerLock;
  std::function<void()> Handler; // guarded by HandlerLock
  std::thread Waiter;
};

} // namespace cli
