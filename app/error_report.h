// What the application's error dialog shows for an error that escaped an
// operation of the event loop: its message with the full-stop rule, and
// whether it is an engine error (shown with a warning icon) or any other
// (shown with an error icon).
#pragma once

#include <exception>
#include <string>

namespace app {

enum class TErrorKind { ekEngine, ekOther };

struct TErrorReport {
  std::string Text;
  TErrorKind Kind = TErrorKind::ekOther;
};

// Appends "." to a non-empty message whose last character sorts after "."
// in byte order; "!", "." and the like end a message already.
std::string WithFullStop(std::string message);

// Describes the exception held by `error`; one that is no std::exception
// reads "Unknown error".
TErrorReport DescribeError(std::exception_ptr error);

} // namespace app
