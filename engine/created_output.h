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
//
// The temporary file's name says what it is and whose it is
// (".clip(new).avi.unfinished-BOOT-PID-XXXXXX.part": the system's boot, the
// writing process). A run ended by SIGKILL or a power cut cannot remove it;
// the first Create in that folder of a later process removes every such
// file whose process is gone (another boot, or no such process), and tells
// their names by AbandonedFilesRemoved.
//
// Commit flushes the result to disk before it takes the output's name, and
// the folder after, so a finished output survives a power cut.
#pragma once

#include <string>
#include <vector>

namespace engine {

class TCreatedOutputFile {
public:
  // What Commit does when a file has taken the output's name by then
  // (another program wrote one meanwhile): replace it, as the user asked to
  // overwrite, or keep it and put the result under the next free name of
  // its row ("clip(new1).avi" after "clip(new).avi"; TargetPath then says
  // which).
  enum class TNameTaken { ntReplace, ntNextFreeName };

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
  // Before Create; ntReplace unless set.
  void SetNameTaken(TNameTaken rule) { FNameTaken = rule; }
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

  // The unfinished files of stopped processes that Create removed from the
  // output's folder (only the first Create of a process in a folder looks).
  const std::vector<std::string>& AbandonedFilesRemoved() const { return FAbandonedRemoved; }

private:
  std::string FTargetPath;
  std::string FWritePath;
  std::string FTemporaryPath; // empty: nothing of ours to put in place or remove
  TNameTaken FNameTaken = TNameTaken::ntReplace;
  std::vector<std::string> FAbandonedRemoved;
};

} // namespace engine
