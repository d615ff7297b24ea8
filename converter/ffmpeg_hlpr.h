// TFFmpegHlpr: the converter's session, an engine session with the task's
// place in the converter's list and the task records it was given.
// TFFmpegList: the converter's ordered list of sessions; it owns them.
#pragma once

#include "converter/task_options.h"
#include "converter/task_source.h"
#include "engine/session.h"
#include "platform/file_identity.h"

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
  platform::TFileKey InputKey;
  platform::TFileKey OutputKey;
  // Its input's name and length, set before the session is in the list and
  // never changed after: any thread may read it.
  TTaskSource Source;
  // Its files are closed while it waits for its run (the main thread).
  bool Parked = false;

  // The converter's runs (the main thread): the task waits for its turn in
  // the current run; its last run converted it (it does not run again);
  // the ticket of its run while the dispatcher has not had its end (0: none;
  // set before the run's thread starts) and the run that started it.
  bool Queued = false;
  bool Converted = false;
  // What a run that did not convert the task kept of its output (a stop
  // after its first packets); a later run does not write over it unless
  // the task replaces existing files (the main thread).
  std::string KeptOutput;
  uint64_t Ticket = 0;
  uint64_t TicketRun = 0;

  // The session was taken out of the list while it may still run: its
  // events are dropped (guarded by the converter's EventLock).
  bool Detached = false;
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
