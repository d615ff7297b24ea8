// Options a session keeps pending until the next input, output file or
// stream takes them: the library options set by name so far, and the
// per-stream choices of one media type.
#pragma once

#include "engine/session.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {

// For each name of `optionNames`, in order: when `defaults` knows the option
// and its flags hold every bit of `requiredFlags` (AV_OPT_FLAG_*), its current
// value is read from `defaults` as text and set on `target`. Both objects are
// borrowed AVClass-based library objects (codec or format contexts). A value
// the target refuses is skipped: the option was accepted when it was set.
void CopyPendingOptions(const std::vector<std::string>& optionNames, void* defaults, void* target,
                        int requiredFlags);

// Clears what the next stream of `type` would have taken: its disable flag,
// codec name, stream-copy flag and language (video has no language).
void ClearPendingStreamOptions(TSessionOptions& options, AVMediaType type);

// Runs `F` when the scope ends, however it ends: pending options are
// consumed by a file or stream whether it was made or not.
template <class F> class TScopeExit {
public:
  explicit TScopeExit(F f) : Fn(std::move(f)) {}
  ~TScopeExit() { Fn(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

private:
  F Fn;
};

} // namespace engine
