// TTaskSource: what a front end shows of a task's input (its name and
// length). Taken when the task is added and fixed from then on, so it can be
// read on any thread while the task's run opens and frees the file itself.
#pragma once

#include <cstdint>
#include <string>

namespace converter {

struct TTaskSource {
  std::string FileName;              // the input path as it was opened
  int64_t DurationMicroseconds = -1; // negative: the file does not tell
};

} // namespace converter
