#include "engine/pipe_input.h"

#include "medialib/ff.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace engine {

namespace {

constexpr int kBufferSize = 32768;

bool IsStreamNode(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 &&
         (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode));
}

} // namespace

TPipeInput::TPipeInput(int fd, const platform::TWakeSignal& stop) : Fd(fd), Stop(stop) {
  auto* buffer = static_cast<unsigned char*>(ff::av_malloc(kBufferSize));
  if (!buffer)
    return;
  Io = ff::avio_alloc_context(buffer, kBufferSize, 0, this, &TPipeInput::Read, nullptr, nullptr);
  if (!Io) {
    ff::av_free(buffer);
    return;
  }
  Io->seekable = 0;
}

TPipeInput::~TPipeInput() {
  if (Io) {
    ff::av_freep(&Io->buffer);
    ff::avio_context_free(&Io);
  }
  close(Fd);
}

// Waits for data, the end of the stream or the stop signal, whichever comes
// first; the read itself then returns at once.
int TPipeInput::Read(void* opaque, uint8_t* buffer, int size) {
  auto& self = *static_cast<TPipeInput*>(opaque);
  for (;;) {
    pollfd watched[2] = {{self.Fd, POLLIN, 0}, {self.Stop.Descriptor(), POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return AVERROR(errno);
    }
    if (watched[1].revents & POLLIN)
      return AVERROR_EXIT;
    const ssize_t got = read(self.Fd, buffer, static_cast<size_t>(size));
    if (got > 0)
      return static_cast<int>(got);
    if (got == 0)
      return AVERROR_EOF;
    if (errno != EINTR && errno != EAGAIN)
      return AVERROR(errno);
  }
}

std::unique_ptr<TPipeInput> OpenPipeInput(const std::string& path, int pipeFd,
                                          const platform::TWakeSignal& stop) {
  int fd = -1;
  if (pipeFd >= 0) {
    if (!IsStreamNode(pipeFd))
      return nullptr;
    fd = fcntl(pipeFd, F_DUPFD_CLOEXEC, 0);
  } else {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0 ||
        !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)))
      return nullptr;
    // Opening a FIFO waits for its writer; without blocking here, the first
    // read waits instead, where a stop can end it.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (fd < 0)
    return nullptr;
  auto input = std::make_unique<TPipeInput>(fd, stop);
  return input->Stream() ? std::move(input) : nullptr;
}

} // namespace engine
