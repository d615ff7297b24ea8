// What the fuzzing targets share: the media libraries loaded once and
// quiet, a private working folder (whatever the fuzzer makes of a file name
// lands there), input bytes read from memory, and a session to drive.
#pragma once

#include "engine/session.h"
#include "medialib/owners.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace fuzz {

// Once per process, from LLVMFuzzerInitialize: loads the libraries (aborts
// when they cannot be loaded), silences their log and moves into a new
// temporary folder, removed at exit, so that whatever file names the fuzzer
// makes up land there. The paths among the program's arguments are made
// absolute before the move.
void SetUpOnce(int* argc, char*** argv);

// The folder SetUpOnce made, with its trailing separator.
const std::string& WorkFolder();

// Bytes read as an input straight from memory, through a byte stream of
// the program's own (no file, no name the library resolves). Declare it
// before the session that opens it: the session must be gone first.
class TMemoryInput {
public:
  TMemoryInput(const uint8_t* data, std::size_t size);
  TMemoryInput(const TMemoryInput&) = delete;
  TMemoryInput& operator=(const TMemoryInput&) = delete;
  AVIOContext* Io() { return Stream.get(); }

private:
  static int Read(void* opaque, uint8_t* buffer, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  const uint8_t* Data;
  std::size_t Size;
  std::size_t Position = 0;
  medialib::TCustomIoPtr Stream;
};

// A prepared session that reports nothing.
class TQuietSession {
public:
  TQuietSession();
  engine::TCustomFFmpegHlpr& operator*() { return Session; }
  engine::TCustomFFmpegHlpr* operator->() { return &Session; }

private:
  std::mutex CodecLock;
  engine::TCustomFFmpegHlpr Session{CodecLock};
};

// Applies one "name=value" line; a refused value is what fuzzed options
// mostly give, and is not a finding.
void ApplyLine(engine::TCustomFFmpegHlpr& session, const std::string& line);

// Runs the conversion on this thread; a run that fails with the engine's
// exception is not a finding either.
void RunQuietly(engine::TCustomFFmpegHlpr& session);

} // namespace fuzz
