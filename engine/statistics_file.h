// The statistics files a run writes besides its outputs: the per-frame
// video statistics ("vstats") and the two-pass logs. Their names are
// predictable (a clock time, "ffmpeg2pass-0.log") and may lie in a shared
// folder, so they are opened with care: never through a symbolic link, never
// a file with other names (hard links) or of another user, readable by the
// user only. And no two runs of this program write one of them at once: a
// run claims each such file for as long as it uses it.
#pragma once

#include "engine/session.h"
#include "platform/file_identity.h"

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

enum class TClaimUse { cuRead, cuWrite };

// A run's claim on a file name: while it lives, no other claim writes that
// file (readers share it). An empty claim holds nothing.
class TFileClaim {
public:
  TFileClaim() = default;
  ~TFileClaim();
  TFileClaim(TFileClaim&& other) noexcept;
  TFileClaim& operator=(TFileClaim&& other) noexcept;
  TFileClaim(const TFileClaim&) = delete;
  TFileClaim& operator=(const TFileClaim&) = delete;

  // Claims the file `path` names, whatever its spelling and whether or not
  // it exists yet; false when another claim's use conflicts with `use`.
  bool Claim(const std::string& path, TClaimUse use);
  bool Held() const { return FKey.has_value(); }

private:
  void Release() noexcept;
  std::optional<platform::TFileKey> FKey; // the file claimed; none: nothing claimed
  uint64_t FClaim = 0;                    // which claim of that file is this one's
  TClaimUse FUse = TClaimUse::cuRead;
};

// Creates or truncates `path` for writing: never through a symbolic link,
// refused when the file has other names or another owner, mode 0600.
// nullptr with errno set on failure (ELOOP for a link, EMLINK for a file
// with other names, EPERM for another owner's file).
TFilePtr CreateStatisticsFile(const std::string& path);

// For a file another library creates by name: 0 when `path` does not exist
// or is a plain file of the user's with no other name; otherwise the error
// CreateStatisticsFile would give (ELOOP, EMLINK, EPERM, EINVAL).
int RefusalOfExistingFile(const std::string& path);

} // namespace engine
