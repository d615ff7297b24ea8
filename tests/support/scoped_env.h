// Sets (or clears) one environment variable for the life of the object and
// puts the previous state back afterwards. For tests that point the program
// at temporary XDG folders.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class TScopedEnv {
public:
  TScopedEnv(std::string name, std::optional<std::string> value) : Name(std::move(name)) {
    if (const char* old = std::getenv(Name.c_str()))
      Previous = old;
    Apply(value);
  }
  ~TScopedEnv() { Apply(Previous); }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  void Apply(const std::optional<std::string>& value) {
    if (value)
      setenv(Name.c_str(), value->c_str(), 1);
    else
      unsetenv(Name.c_str());
  }

  std::string Name;
  std::optional<std::string> Previous;
};

} // namespace testsupport
