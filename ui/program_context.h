// What the program's windows share: the dialogs, the GUI thread's
// scheduler, the settings record and its store, the update check and the
// program folder.
#pragma once

#include "app/settings_record.h"
#include "app/settings_store.h"
#include "app/update_check.h"
#include "platform/scheduler.h"
#include "ui/dialogs.h"

#include <string>

namespace ui {

struct TProgramContext {
  TDialogs& Dialogs;
  platform::Scheduler& MainThread;
  app::TMyRegistryInfo& Settings; // the program's one settings record
  const app::TSettingsStore& Store;
  app::TUpdateCheck& UpdateCheck;
  std::string ProgramFolder; // with its trailing separator
};

} // namespace ui
