// The text of a failure caught as an exception_ptr (a worker's end, an
// error that escaped a task of the event loop): its what() when it is a
// std::exception, otherwise the caller's words for an unknown failure.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace platform {

inline std::string ExceptionText(const std::exception_ptr& failure, std::string_view unknown) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return std::string(unknown);
  }
}

} // namespace platform
