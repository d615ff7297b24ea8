// TOptionWindowModel: the job list's option window over the profiles' option
// model (the choices, kept from batch to batch). The window that shows it
// puts EditDir into the choices before showing and takes the folder the
// user left back afterwards.
#pragma once

#include "app/option_window.h"
#include "profiles/option_model.h"

namespace app {

class TOptionWindowModel final : public TOptionWindow {
public:
  profiles::TOptionModel& Choices() { return FChoices; }

  bool Accepted() const override { return FChoices.Accepted(); }
  std::string FormatName() const override { return FChoices.FormatName(); }
  void SetSource(const AVFormatContext* context) override { FChoices.SetSource(context); }
  void BuildOutputOptions(const std::string& formatName,
                          converter::TOutputOptions& options) override;

private:
  profiles::TOptionModel FChoices;
};

} // namespace app
