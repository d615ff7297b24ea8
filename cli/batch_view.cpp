#include "cli/batch_view.h"

#include <utility>

namespace cli {

TBatchView::TBatchView(platform::TEventLoop& mainThread,
                       std::function<void(profiles::TOptionModel&)> choose,
                       std::optional<std::string> outputDir, TRefresh refresh,
                       std::function<void(const std::string&)> message)
    : MainThread(mainThread), Choose(std::move(choose)), OutputDir(std::move(outputDir)),
      Refresh(std::move(refresh)), Message(std::move(message)) {}

std::optional<std::vector<std::string>> TBatchView::ChooseInputFiles(const std::string&) {
  // Add goes through AddFiles; a dialog has nobody to answer it.
  return std::nullopt;
}

// The job list has begun the dialog; the choices persist in the model, so
// they are made at the first showing and stay for later ones.
void TBatchView::ShowOptionWindow(profiles::TOptionModel& options, const std::string&, int64_t) {
  if (!ChoicesMade) {
    Choose(options);
    ChoicesMade = true;
  }
  if (OutputDir)
    options.SetOutputDirectory(*OutputDir);
  options.Accept();
}

void TBatchView::ShowMessage(const std::string& text, const std::string&) {
  Message(text);
}

void TBatchView::PostRefresh(int row) {
  {
    std::lock_guard lock(ChangesLock);
    if (row == kEveryRow)
      EveryRowChanged = true;
    else if (row >= 0 && !EveryRowChanged)
      ChangedRows.push_back(row);
  }
  if (RefreshPosted.exchange(true))
    return;
  MainThread.Post([this] {
    RefreshPosted = false;
    bool every = false;
    std::vector<int> rows;
    {
      std::lock_guard lock(ChangesLock);
      every = std::exchange(EveryRowChanged, false);
      rows = std::exchange(ChangedRows, {});
    }
    Refresh(every, std::move(rows));
  });
}

} // namespace cli
