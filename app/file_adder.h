// TFileAdder: the files of one Add, probed without holding up the main
// thread. Worker threads, as many as the cores and no more than the files,
// open and probe the files; the main thread receives them in the order
// they were given, the ones probed so far at each turn of its loop, so the
// window answers, rows appear as files are probed and a stop is read
// between two turns.
//
// Threads: make, Cancel and destroy it on the main thread; `take` and
// `ended` run there, posted through the scheduler. `probe` runs on the
// workers, several at once. The workers keep at most a few files each
// ahead of the main thread: a probed file holds its opened input (a
// descriptor and the probe's buffers) until it is taken.
#pragma once

#include "converter/probed_task.h"
#include "platform/scheduler.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app {

class TFileAdder {
public:
  using TProbe = std::function<converter::TProbedTask(const std::string& file)>;
  // The files probed since the last call, in the order given.
  using TTake = std::function<void(std::vector<converter::TProbedTask> files)>;
  using TEnded = std::function<void()>;

  // `ended` runs once every file was taken, never after Cancel.
  TFileAdder(platform::Scheduler& mainThread, std::vector<std::string> files, TProbe probe,
             TTake take, TEnded ended);
  // Cancels, then waits for each worker's file in hand.
  ~TFileAdder();
  TFileAdder(const TFileAdder&) = delete;
  TFileAdder& operator=(const TFileAdder&) = delete;

  // No file is taken from now on; each worker ends after the file in its
  // hands. Main thread.
  void Cancel();
  int Total() const { return static_cast<int>(Files.size()); }
  // The files handed to `take` so far.
  int Taken() const;

private:
  void Work();
  void TakeReady();

  platform::Scheduler& MainThread;
  const std::vector<std::string> Files;
  const TProbe Probe;
  const TTake Take;
  const TEnded Ended;
  const int Ahead; // files probed and not yet taken, at most
  // Posted turns hold it weakly and do nothing once the adder is gone.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

  mutable std::mutex Lock;
  std::condition_variable MayProbe;
  int Next = 0;                                // guarded by Lock: the next file to probe
  int TakenCount = 0;                          // guarded by Lock
  std::map<int, converter::TProbedTask> Ready; // guarded by Lock: probed, by position
  bool TurnPosted = false;                     // guarded by Lock: TakeReady will run
  bool Cancelled = false;                      // guarded by Lock
  std::vector<std::thread> Workers;            // declared last: they start once the rest exists
};

} // namespace app
