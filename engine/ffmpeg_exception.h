#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// The engine's exception: a fixed English message that ends a conversion or
// rejects an option.
class FFMpegException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace engine
