// TBatchView: the main window's view as the command line gives it. No open
// dialog is asked for (the files come from the arguments through AddFiles);
// the option window is answered with the choices the arguments made and
// accepted; messages and changes reach the batch's output on the main
// thread.
#pragma once

#include "app/main_window_view.h"
#include "platform/event_loop.h"
#include "profiles/option_model.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace cli {

class TBatchView final : public app::TMainWindowView {
public:
  // `choose` makes the command line's choices in the option window's model
  // (they were checked before). `outputDir`: the folder the outputs go to,
  // with its trailing separator (nothing: the first file's folder, as the
  // window has it). `refresh` and `message` run on the main thread.
  TBatchView(platform::TEventLoop& mainThread, std::function<void(profiles::TOptionModel&)> choose,
             std::optional<std::string> outputDir, std::function<void()> refresh,
             std::function<void(const std::string&)> message);

  std::optional<std::vector<std::string>> ChooseInputFiles(const std::string& filter) override;
  void ShowOptionWindow(profiles::TOptionModel& options, const std::string& abFileName,
                        int64_t abFileSizeBytes) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  void RowsReset() override { PostRefresh(); }
  void RowChanged(int) override { PostRefresh(); }
  void LogLineAdded() override { PostRefresh(); }
  void RunStateChanged() override { PostRefresh(); }

private:
  // From any thread: one refresh at a time waits on the main thread.
  void PostRefresh();

  platform::TEventLoop& MainThread;
  const std::function<void(profiles::TOptionModel&)> Choose;
  const std::optional<std::string> OutputDir;
  const std::function<void()> Refresh;
  const std::function<void(const std::string&)> Message;
  bool ChoicesMade = false; // main thread
  std::atomic<bool> RefreshPosted{false};
};

} // namespace cli
