#include "platform/wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

void MakeReadable(int fd) noexcept {
  const uint64_t one = 1;
  // The counter cannot overflow from raises, and a full counter is readable.
  [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

} // namespace

TWakeSignal::~TWakeSignal() {
  if (const int fd = Fd.load(); fd >= 0)
    close(fd);
}

void TWakeSignal::Raise() noexcept {
  Flag.store(true);
  if (const int fd = Fd.load(); fd >= 0)
    MakeReadable(fd);
}

void TWakeSignal::Reset() noexcept {
  Flag.store(false);
  if (const int fd = Fd.load(); fd >= 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
  }
}

int TWakeSignal::Descriptor() const noexcept {
  if (const int fd = Fd.load(); fd >= 0)
    return fd;
  const int made = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (made < 0)
    return -1;
  int expected = -1;
  if (!Fd.compare_exchange_strong(expected, made)) {
    close(made);
    return expected;
  }
  // A Raise that came before the descriptor was published found none to
  // write to; it has set the flag, which is read only now.
  if (Flag.load())
    MakeReadable(made);
  return made;
}

} // namespace platform
