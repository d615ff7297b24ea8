// TFFmpegHlpr: the converter's session, an engine session with the task's
// place in the converter's list and the task records it was given.
// TFFmpegList: the converter's ordered list of sessions; it owns them.
#pragma once

#include "converter/file_identity.h"
#include "converter/task_options.h"
#include "converter/task_source.h"
#include "engine/session.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace converter {

class TFFmpegHlpr : public engine::TCustomFFmpegHlpr {
public:
  // codecLock: the converter's CodecLock, shared by all its sessions.
  explicit TFFmpegHlpr(std::mutex& codecLock);
  // Waits for the run to end before the fields below go away: the converter's
  // event callbacks read them on the run's thread.
  ~TFFmpegHlpr() override;

  // The record operations, applied to this session.
  void ApplyOutputOptions(const TOutputOptions& options);
  void ApplyTarget(const TOutputOptions& options);
  void ResetInputOptions();
  void ResetOutputOptions();

  // Position in the converter's list; -1 until the session is added.
  // Written by the converter under its list lock.
  std::atomic<int> TaskIndex{-1};
  // The system id of the thread that runs the session, 0 = none. The library
  // log hook reads it on any thread to route a library message to its task.
  std::atomic<uint32_t> ThreadID{0};
  // Copies of the records the task was given (the owner's thread only).
  TInputOptions InputOptions;
  TOutputOptions OutputOptions;
  // The files the task reads and writes, as given to AddTask and to a
  // successful SetTaskOutput, and what identifies them (the owner's thread
  // only).
  std::string InputFileName;
  std::string OutputFileName;
  TFileKey InputKey;
  TFileKey OutputKey;
  // Its input's name and length, set before the session is in the list and
  // never changed after: any thread may read it.
  TTaskSource Source;
  // Its files are closed while it waits for its run (the owner's thread, or
  // the thread that starts it).
  bool Parked = false;

  // Converter bookkeeping, guarded by the converter's EventLock: the session
  // was taken out of the list while it may still run (its events are then
  // dropped), and its end was counted in the current run.
  bool Detached = false;
  bool CountedInRun = false;
  // The task was taken to start in the current run, or told it would not
  // be (guarded by the converter's StartLock).
  bool HadTurn = false;
};

class TFFmpegList {
public:
  int Count() const { return static_cast<int>(Items.size()); }
  // Raises std::out_of_range naming the index for a position not in the list.
  TFFmpegHlpr& operator[](int index) const;
  // Appends and returns the new position.
  int Add(std::unique_ptr<TFFmpegHlpr> session);
  // Takes the session out of the list and hands it over (dropping the result
  // frees it). Later sessions move up by one.
  std::unique_ptr<TFFmpegHlpr> Extract(int index);
  // Takes every session out, in order.
  std::vector<std::unique_ptr<TFFmpegHlpr>> ExtractAll();

  auto begin() const { return Items.begin(); }
  auto end() const { return Items.end(); }

private:
  void CheckIndex(int index) const;

  std::vector<std::unique_ptr<TFFmpegHlpr>> Items;
};

} // namespace converter
