/*
 * Keeps the state of one Add between the model's calls. Refused files are appended in order, and
 * BeginAdding and Advance count the batch's progress; Advance also tells the caller when
 * ReturnProbeMemory is due. The option window is made once and reused. ReserveInputs hands it a
 * predicate over the batch's file keys, and ReleaseInputs withdraws that predicate before it
 * clears the keys.
 */
#include "app/add_batch.h"

#include <malloc.h>

namespace app {

namespace {

// Files added between two returns of the probes' freed memory.
constexpr int kFilesPerMemoryReturn = 1000;

} // namespace

void TAddBatch::Reject(std::string path, std::string reason) {
  FRejected.push_back({std::move(path), std::move(reason)});
}

void TAddBatch::BeginAdding(int total) {
  FAdding = true;
  FProgress = {0, total};
}

bool TAddBatch::Advance(int count) {
  // Example: Done 990 plus count 20 gives 1010, and 1010 % 1000 = 10 < 20, so memory is due. A
  // count of 0 never makes it due, and a count of 1000 or more always does.
  FProgress.Done += count;
  // Whether this step passed a multiple of the files between two returns.
  return FProgress.Done % kFilesPerMemoryReturn < count;
}

profiles::TOptionModel& TAddBatch::PrepareOptionWindow() {
  if (!FOptionWindow)
    FOptionWindow = std::make_unique<profiles::TOptionModel>();
  return *FOptionWindow;
}

void TAddBatch::ReserveInputs(const std::vector<std::string>& files) {
  FInputs.Clear();
  for (std::size_t i = 0; i < files.size(); ++i)
    FInputs.Add(platform::FileKey(files[i]), i);
  // The lambda captures this, so the option window checks each name against FInputs as the keys
  // stand at that moment.
  FOptionWindow->SetNameReserved(
      [this](const std::string& name) { return FInputs.Contains(platform::FileKey(name)); });
}

void TAddBatch::ReleaseInputs() {
  // The predicate goes first, so the window never consults an emptied index.
  FOptionWindow->SetNameReserved(nullptr);
  FInputs.Clear();
}

void TAddBatch::StartProbing(platform::Scheduler& mainThread, std::vector<std::string> files,
                             TFileAdder::TProbe probe, TFileAdder::TTake take,
                             TFileAdder::TEnded ended) {
  FAdder = std::make_unique<TFileAdder>(mainThread, std::move(files), std::move(probe),
                                        std::move(take), std::move(ended));
}

void ReturnProbeMemory() {
  // glibc's malloc_trim with a pad of 0 hands as much freed heap memory back to the system as it
  // can.
  malloc_trim(0);
}

} // namespace app
