// A wake-up that a blocking wait can watch beside its own descriptor: a
// reader waiting for a pipe also wakes when the run it serves is stopped.
// Raise may be called from any thread and from a signal handler.
#pragma once

namespace platform {

class TWakeSignal {
public:
  // Raises std::system_error when the system gives no descriptor.
  TWakeSignal();
  ~TWakeSignal();
  TWakeSignal(const TWakeSignal&) = delete;
  TWakeSignal& operator=(const TWakeSignal&) = delete;

  // Makes the descriptor readable until Reset. Async-signal-safe.
  void Raise() noexcept;
  void Reset() noexcept;
  bool Raised() const noexcept;
  // Readable (poll's POLLIN) while raised.
  int Descriptor() const { return Fd; }

private:
  int Fd = -1;
};

} // namespace platform
