// Calls into the media libraries: ff::avcodec_open2(...) and so on, one
// callable per entry point of medialib/entry_points.def, with the exact
// parameter types of the library header (so braced arguments convert).
#pragma once

#include "medialib/media_library.h"

namespace medialib {

template <class Fn> struct TEntryCall;

template <class R, class... P> struct TEntryCall<R (*)(P...)> {
  R (*const& Fn)(P...);
  R operator()(P... args) const { return Fn(args...); }
};

// C functions with a variable argument list (av_log).
template <class R, class... P> struct TEntryCall<R (*)(P..., ...)> {
  R (*const& Fn)(P..., ...);
  template <class... V> R operator()(P... args, V... rest) const { return Fn(args..., rest...); }
};

} // namespace medialib

// The libraries' attributes (warn_unused_result, format) do not carry over to
// a pointer type; the calls are checked by the types alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
namespace ff {
#define MEDIALIB_ENTRY(library, name)                                                              \
  inline const medialib::TEntryCall<decltype(&::name)> name{medialib::Entries.name};
#include "medialib/entry_points.def"
#undef MEDIALIB_ENTRY
} // namespace ff
#pragma GCC diagnostic pop
