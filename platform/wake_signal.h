// A wake-up that a blocking wait can watch beside its own descriptor: a
// reader waiting for a pipe also wakes when the run it serves is stopped.
// Raise may be called from any thread and from a signal handler.
//
// The descriptor is made when a wait first asks for it, so a signal that is
// never waited on (a task queued in a batch of thousands) holds no file.
#pragma once

#include <atomic>

namespace platform {

class TWakeSignal {
public:
  TWakeSignal() = default;
  ~TWakeSignal();
  TWakeSignal(const TWakeSignal&) = delete;
  TWakeSignal& operator=(const TWakeSignal&) = delete;

  // Raised until Reset. Async-signal-safe.
  void Raise() noexcept;
  void Reset() noexcept;
  bool Raised() const noexcept { return Flag.load(); }
  // Readable (poll's POLLIN) while raised; made on first use, by the
  // waiting thread. -1 when the system gives no descriptor (a wait then
  // cannot be cut short, but Raised still answers).
  int Descriptor() const noexcept;

private:
  std::atomic<bool> Flag{false};
  mutable std::atomic<int> Fd{-1};
};

} // namespace platform
