/*
 * Turns a session error text into a failure reason: "a.mp4: bad header" about "a.mp4" becomes "bad
 * header".
 */
#include "converter/task_outcome.h"

namespace converter {

std::string ReasonAbout(const std::string& fileName, const std::string& errorText) {
  if (errorText.empty())
    return kUnfinishedReason;
  const std::string prefix = fileName + ": ";
  if (!fileName.empty() && errorText.size() > prefix.size() && errorText.starts_with(prefix))
    return errorText.substr(prefix.size());
  return errorText;
}

} // namespace converter
