// TBatchView: the main window's view as the command line gives it. No open
// dialog is asked for (the files come from the arguments through AddFiles);
// the option window is answered with the choices the arguments made and
// accepted; messages and changes reach the batch's output on the main
// thread, with the rows they concern.
#pragma once

#include "app/main_window_view.h"
#include "platform/event_loop.h"
#include "profiles/option_model.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class TBatchView final : public app::TMainWindowView {
public:
  // `choose` makes the command line's choices in the option window's model
  // (they were checked before). `outputDir`: the folder the outputs go to,
  // with its trailing separator (nothing: the first file's folder, as the
  // window has it). `refresh` and `message` run on the main thread;
  // `refresh` gets what changed since its last call: every row (the list
  // or the run changed), else the rows told (a row may come more than once).
  using TRefresh = std::function<void(bool every, std::vector<int> rows)>;
  TBatchView(platform::TEventLoop& mainThread, std::function<void(profiles::TOptionModel&)> choose,
             std::optional<std::string> outputDir, TRefresh refresh,
             std::function<void(const std::string&)> message);

  std::optional<std::vector<std::string>> ChooseInputFiles(const std::string& filter) override;
  void ShowOptionWindow(profiles::TOptionModel& options, const std::string& abFileName,
                        int64_t abFileSizeBytes) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  void RowsReset() override { PostRefresh(kEveryRow); }
  void RowChanged(int index) override { PostRefresh(index); }
  void LogLineAdded() override { PostRefresh(kNoRow); }
  void RunStateChanged() override { PostRefresh(kEveryRow); }

private:
  static constexpr int kEveryRow = -2;
  static constexpr int kNoRow = -1;
  // From any thread: notes the row (or every row, or none) and has one
  // refresh at a time wait on the main thread.
  void PostRefresh(int row);

  platform::TEventLoop& MainThread;
  const std::function<void(profiles::TOptionModel&)> Choose;
  const std::optional<std::string> OutputDir;
  const TRefresh Refresh;
  const std::function<void(const std::string&)> Message;
  bool ChoicesMade = false; // main thread
  std::atomic<bool> RefreshPosted{false};
  std::mutex ChangesLock;
  bool EveryRowChanged = false;  // guarded by ChangesLock
  std::vector<int> ChangedRows;  // guarded by ChangesLock
};

} // namespace cli
