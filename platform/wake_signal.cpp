#include "platform/wake_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform {

TWakeSignal::TWakeSignal() : Fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (Fd < 0)
    throw std::system_error(errno, std::generic_category(), "eventfd");
}

TWakeSignal::~TWakeSignal() {
  close(Fd);
}

void TWakeSignal::Raise() noexcept {
  const uint64_t one = 1;
  // The counter cannot overflow from raises, and a full counter is raised.
  [[maybe_unused]] const ssize_t written = write(Fd, &one, sizeof one);
}

void TWakeSignal::Reset() noexcept {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(Fd, &count, sizeof count);
}

bool TWakeSignal::Raised() const noexcept {
  pollfd watched{Fd, POLLIN, 0};
  return poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN);
}

} // namespace platform
