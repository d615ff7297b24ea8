// The settings record as the job list and the run read it.
#include "app/main_window_model.h"

#include <algorithm>

namespace app {

TJobSettings JobSettingsOf(const TMyRegistryInfo& settings) {
  TJobSettings job;
  job.LogLevel = static_cast<converter::TLogLevel>(std::clamp(settings.LogLevel, 0, 4));
  job.ThreadPriority =
      static_cast<converter::TConvertPriority>(std::clamp(settings.ThreadPriority, 0, 3));
  job.ThreadMode = settings.ThreadMode;
  job.ThreadCount = settings.ThreadCount;
  job.VerNumDLL = settings.VerNumDLL;
  return job;
}

} // namespace app
