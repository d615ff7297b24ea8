// An input that is not a regular file (a pipe, a FIFO, a character device)
// read through a byte stream of our own: a read that waits for data also
// wakes when the session's stop signal is raised, so Stop ends a run whose
// input is a pipe held open without data. A regular file never keeps a read
// waiting and goes through the library's own file reading.
#pragma once

#include "medialib/av_headers.h"
#include "platform/wake_signal.h"

#include <memory>
#include <string>

namespace engine {

class TPipeInput {
public:
  // The descriptor is owned and closed with the object.
  TPipeInput(int fd, const platform::TWakeSignal& stop);
  ~TPipeInput();
  TPipeInput(const TPipeInput&) = delete;
  TPipeInput& operator=(const TPipeInput&) = delete;

  // The byte stream to hand to the demuxer (context->pb); it stays ours and
  // must outlive the format context that reads it. nullptr when the library
  // could not make one.
  AVIOContext* Stream() const { return Io; }

private:
  static int Read(void* opaque, uint8_t* buffer, int size);

  int Fd;
  const platform::TWakeSignal& Stop;
  AVIOContext* Io = nullptr;
};

// For a local name that is a pipe, a FIFO, a character device or a socket
// ("pipe:N" gives descriptor N, "pipe:" standard input): a reader for it.
// nullptr for anything else (regular files, folders, protocols, missing
// names), which the library opens itself.
std::unique_ptr<TPipeInput> OpenPipeInput(const std::string& path, int pipeFd,
                                          const platform::TWakeSignal& stop);

} // namespace engine
