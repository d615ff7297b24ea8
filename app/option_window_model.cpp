/*
 * Replaces the caller's whole output options with those built from the profiles' choices.
 */
#include "app/option_window_model.h"

namespace app {

void TOptionWindowModel::BuildOutputOptions(const std::string& formatName,
                                            converter::TOutputOptions& options) {
  options = FChoices.BuildOutputOptions(formatName);
}

} // namespace app
