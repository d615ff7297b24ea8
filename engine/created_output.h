// TCreatedOutputFile: the output file a run creates, and the one rule about
// it. The run writes into a new temporary file in the output's folder;
// only Commit puts it in place under the output's name. Until then, and for
// good when the run fails or the session drops it, whatever was there stays
// as it was: an existing file keeps its bytes, and a symbolic link keeps
// pointing at its target, which keeps its bytes.
//
// A name that leads through symbolic links is followed to the file it names,
// so a finished result replaces the link's target and the link stays.
// Names that are not regular files (a device, a pipe) and outputs whose
// folder takes no new file are written in place, as before: nothing is ever
// removed for them.
#pragma once

#include <string>

namespace engine {

class TCreatedOutputFile {
public:
  TCreatedOutputFile() = default;
  // Drops a temporary file that was not committed.
  ~TCreatedOutputFile() { Discard(); }
  TCreatedOutputFile(TCreatedOutputFile&& other) noexcept;
  TCreatedOutputFile& operator=(TCreatedOutputFile&& other) noexcept;
  TCreatedOutputFile(const TCreatedOutputFile&) = delete;
  TCreatedOutputFile& operator=(const TCreatedOutputFile&) = delete;

  // Makes ready to write the local file `path` (no protocol prefix). False,
  // with errno set, when the output cannot be written: an existing file that
  // is not writable, a missing folder, a folder that takes no file.
  bool Create(const std::string& path);
  // Where the run writes: the temporary file, or the output itself when it
  // is written in place. Empty before Create.
  const std::string& WritePath() const { return FWritePath; }
  // The file the result ends up as (symbolic links followed).
  const std::string& TargetPath() const { return FTargetPath; }
  // True while a temporary file waits for Commit or Discard.
  bool Pending() const { return !FTemporaryPath.empty(); }

  // Puts the finished temporary file in place under the target's name. A
  // result of 0 bytes is dropped instead and leaves the target as it was (an
  // empty output is no result). False with `error` set when the rename
  // fails; the temporary file is then dropped.
  bool Commit(std::string& error);
  // Removes the temporary file, if one is pending; the target is untouched.
  void Discard() noexcept;

private:
  std::string FTargetPath;
  std::string FWritePath;
  std::string FTemporaryPath; // empty: nothing of ours to put in place or remove
};

} // namespace engine
