// The desktop's remembered output choices: the last format and its page's
// choices, kept in the settings record (and so in the settings file) when
// the option window is left with OK, and given back to the option window
// when the program shows it for the first time in a session. The output
// folder the user chose is kept beside them (TMainWindowModel holds it
// while the program runs).
//
// Only the desktop program remembers: the command line's results never
// depend on how the desktop was last used.
#pragma once

#include "app/settings_record.h"
#include "profiles/option_model.h"

namespace app {

// The option model's format and every page box's item into the record.
void RememberOutputChoices(const profiles::TOptionModel& options, TMyRegistryInfo& record);
// The record's format and items into the option model; a format or a box
// this version does not know, or an item out of its list, is passed over.
// A record without a remembered format leaves the model as it is.
void RestoreOutputChoices(const TMyRegistryInfo& record, profiles::TOptionModel& options);

} // namespace app
