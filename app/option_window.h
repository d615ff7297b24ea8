// The option window's model as the job list uses it: where the batch's
// output goes and what each file becomes.
#pragma once

#include "converter/task_options.h"

#include <string>

struct AVFormatContext;

namespace app {

class TOptionWindow {
public:
  virtual ~TOptionWindow() = default;

  // Shown above the pages; the job list fills them before showing the window.
  std::string EditDir;    // output folder, with its trailing separator
  std::string abFileName; // the batch's first file, full path
  std::string abFileSize; // its size, "%8.2f MB"

  // True only when the user left the window with OK.
  virtual bool Accepted() const = 0;
  // The lower-case name of the chosen output format.
  virtual std::string FormatName() const = 0;
  // The input of the job being built (borrowed until the next call).
  virtual void SetSource(const AVFormatContext* context) = 0;
  // The job's output options; FileName is the output file name.
  virtual void BuildOutputOptions(const std::string& formatName,
                                  converter::TOutputOptions& options) = 0;
};

} // namespace app
