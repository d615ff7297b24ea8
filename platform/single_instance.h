// TSingleInstanceLock: one running program per user. The lock is an
// exclusive flock on a file in the user's runtime folder; the kernel drops it
// when the holder ends in any way (a crash included), so it is never stale.
#pragma once

#include <string>

namespace platform {

class TSingleInstanceLock {
public:
  enum class TState {
    stTaken,       // this process holds the lock for its whole life
    stHeldByOther, // another running process holds it: end at once
    stUnavailable  // no lock file could be made; the program runs unguarded
  };

  // Takes the lock named `name` in `folder`, or in the user's runtime folder
  // (RuntimeFolder()) when `folder` is empty.
  explicit TSingleInstanceLock(const std::string& name, const std::string& folder = {});
  ~TSingleInstanceLock();
  TSingleInstanceLock(const TSingleInstanceLock&) = delete;
  TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

  TState State() const { return FState; }
  // Why the lock is unavailable; empty otherwise.
  const std::string& Error() const { return FError; }
  const std::string& FileName() const { return FFileName; }

  // $XDG_RUNTIME_DIR when it names a folder; otherwise a private folder of
  // this user under the system's temporary folder, created on demand (mode
  // 0700, refused when it belongs to someone else or is a link). Empty with
  // `error` set when neither can be had.
  static std::string RuntimeFolder(std::string& error);

private:
  TState FState = TState::stUnavailable;
  std::string FError;
  std::string FFileName;
  int Descriptor = -1; // open while the lock is held
};

} // namespace platform
