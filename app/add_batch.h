// TAddBatch: the Add of files to the job list as the model keeps it, from
// one Add to the next: whether files are being added and how far they have
// come, the files of the last batch that got no row and why, the batch's
// inputs, which no output may be named for, the probing of its files
// (file_adder.h), and the option window its files are set up with, made at
// the first Add and kept so its choices carry over to the next batches.
//
// Threads: the adding flag, the progress and the refused files are read by
// the views on any thread; the model guards them with its state lock and
// holds that lock only for a copy or an update. The inputs, the probing and
// the option window belong to the main thread. A stop may come from any
// thread.
#pragma once

#include "app/adding_progress.h"
#include "app/file_adder.h"
#include "app/rejected_file.h"
#include "platform/file_identity.h"
#include "platform/scheduler.h"
#include "profiles/option_model.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace app {

class TAddBatch {
public:
  TAddBatch() = default;
  TAddBatch(const TAddBatch&) = delete;
  TAddBatch& operator=(const TAddBatch&) = delete;

  // ---- Guarded by the model's state lock -------------------------------------
  bool Adding() const { return FAdding; }
  const TAddingProgress& Progress() const { return FProgress; }
  // In the order they were refused.
  const std::vector<TRejectedFile>& Rejected() const { return FRejected; }
  // A new Add begins: the last batch's refused files are forgotten.
  void ClearRejected() { FRejected.clear(); }
  // `reason` without the file's name, which a view shows beside it.
  void Reject(std::string path, std::string reason);
  // `total` files are being added, none of them yet.
  void BeginAdding(int total);
  // `count` more files were added or refused. True when the probes' freed
  // memory is due back to the system (see ReturnProbeMemory).
  bool Advance(int count);
  void EndAdding() { FAdding = false; }

  // ---- Main thread ---------------------------------------------------------------
  // Made at the first call, then the same window for every batch.
  profiles::TOptionModel& PrepareOptionWindow();
  // nullptr before the first Add made it.
  profiles::TOptionModel* OptionWindow() const { return FOptionWindow.get(); }
  // Until ReleaseInputs, the option window gives no output the name of one
  // of `files` (or of a link to one), whatever their order and even with
  // Overwrite on: an output there would destroy a later file's input before
  // its turn. The option window must have been prepared.
  void ReserveInputs(const std::vector<std::string>& files);
  void ReleaseInputs();
  // The batch's files are probed on the adder's threads (file_adder.h).
  void StartProbing(platform::Scheduler& mainThread, std::vector<std::string> files,
                    TFileAdder::TProbe probe, TFileAdder::TTake take, TFileAdder::TEnded ended);
  // No further file of the batch is taken. Only while probing.
  void CancelProbing() { FAdder->Cancel(); }
  // The last batch's adder goes: its workers have ended, or end with the
  // file in their hands. Its workers probe with the converter, so the
  // model lets it go before the converter.
  void EndProbing() { FAdder.reset(); }

  // ---- Any thread ------------------------------------------------------------------
  // The program is ending: the batch being added and any later one add no
  // further file.
  void Stop() { FStopped = true; }
  bool Stopped() const { return FStopped; }

private:
  // Guarded by the model's state lock.
  bool FAdding = false;
  TAddingProgress FProgress;
  std::vector<TRejectedFile> FRejected;
  // Main thread.
  std::unique_ptr<profiles::TOptionModel> FOptionWindow;
  platform::TFileKeyIndex<std::size_t> FInputs;
  std::unique_ptr<TFileAdder> FAdder;

  std::atomic<bool> FStopped{false};
};

// The probes' buffers are freed between the tasks' records and log lines,
// in the adding threads' own heaps, which keep such pages: they go back to
// the system during a long Add (when Advance says so) and at its end, or
// the list holds twice the memory its tasks need. Any thread; not under the
// model's lock, as it takes a while.
void ReturnProbeMemory();

} // namespace app
