// TMainWindowView: what the main window's model asks of the window that
// shows it. The desktop program implements it with real dialogs and list
// views, the command line with its own answers, tests with recorded ones.
//
// Threads: dialogs are asked for only on the main thread, from inside a
// model operation. Notifications may arrive on any thread: during a run
// they come from the converter's worker threads, while the converter's
// EventLock is held. A notification must return quickly; it may read the
// model (rows, log lines, run state: consistent copies under the model's
// lock) but must not call its operations. A toolkit that can only touch its
// widgets on its own thread queues the update there and reads the model
// when it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace profiles {
class TOptionModel;
}

namespace app {

class TMainWindowView {
public:
  virtual ~TMainWindowView() = default;

  // ---- Dialogs (main thread; each returns when the user has answered) -----
  // The open dialog: multiple selection, existing files only, `filter` in the
  // "caption|patterns|caption|patterns" form. The chosen paths in the order
  // the dialog gives them, or nothing when the user cancels.
  virtual std::optional<std::vector<std::string>> ChooseInputFiles(const std::string& filter) = 0;
  // Shows the option window modally over `options`, which the job list has
  // prepared for this batch (BeginDialog, the output directory); the source
  // panel shows the batch's first file, its full path and its size. OK is
  // the model's Accept; how the user left the window is its Accepted.
  virtual void ShowOptionWindow(profiles::TOptionModel& options, const std::string& abFileName,
                                int64_t abFileSizeBytes) = 0;
  // A message box with an OK button.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // The message at the end of a run, and the folder its outputs went to
  // (empty: it wrote none), which a view may offer to open beside OK.
  virtual void ShowRunEnd(const std::string& text, const std::string& caption,
                          const std::string& /*outputFolder*/) {
    ShowMessage(text, caption);
  }
  // A question with the given buttons (the last one is the cancel); the
  // index of the button the user chose, or -1 when the question was
  // dismissed. A view that cannot ask answers -1: nothing is done.
  virtual int Ask(const std::string& /*text*/, const std::string& /*caption*/,
                  const std::vector<std::string>& /*buttons*/) {
    return -1;
  }

  // ---- Notifications (any thread, see above) ------------------------------
  // Rows were added or removed, or every mark changed (main thread): read
  // them all again.
  virtual void RowsReset() = 0;
  // Rows `first` to `first + count - 1` were appended (main thread). A view
  // that can show rows added at the end reads just those.
  virtual void RowsAppended(int /*first*/, int /*count*/) { RowsReset(); }
  // Files of an Add began to be added, went on or were all added (main
  // thread): the model's Adding and AddingProgress tell where it stands.
  virtual void AddingChanged() {}
  // The figures, state or check mark of row `index` changed.
  virtual void RowChanged(int index) = 0;
  // Lines were added to the log.
  virtual void LogLineAdded() = 0;
  // The run state (buttons) changed (main thread).
  virtual void RunStateChanged() = 0;
};

} // namespace app
