#include "app/file_adder.h"

#include "platform/cpu_cores.h"

#include <algorithm>

namespace app {

namespace {

// Files each worker may have probed ahead of the main thread: enough that
// a worker never waits for a turn of the main thread, few enough that the
// opened inputs stay a handful.
constexpr int kAheadPerWorker = 4;

} // namespace

TFileAdder::TFileAdder(platform::Scheduler& mainThread, std::vector<std::string> files,
                       TProbe probe, TTake take, TEnded ended)
    : MainThread(mainThread), Files(std::move(files)), Probe(std::move(probe)),
      Take(std::move(take)), Ended(std::move(ended)),
      Ahead(kAheadPerWorker * std::max(platform::AvailableCores(), 1)) {
  const int workers = std::min(std::max(platform::AvailableCores(), 1), Total());
  for (int i = 0; i < workers; ++i)
    Workers.emplace_back([this] { Work(); });
  if (Files.empty())
    MainThread.Post([alive = std::weak_ptr(Alive), this] {
      if (alive.lock())
        Ended();
    });
}

TFileAdder::~TFileAdder() {
  Cancel();
  for (std::thread& worker : Workers)
    worker.join();
}

void TFileAdder::Cancel() {
  {
    std::lock_guard hold(Lock);
    Cancelled = true;
    Ready.clear(); // their inputs are closed now, not when the adder goes
  }
  MayProbe.notify_all();
}

int TFileAdder::Taken() const {
  std::lock_guard hold(Lock);
  return TakenCount;
}

void TFileAdder::Work() {
  for (;;) {
    int index = 0;
    {
      std::unique_lock hold(Lock);
      MayProbe.wait(hold,
                    [this] { return Cancelled || Next >= Total() || Next - TakenCount < Ahead; });
      if (Cancelled || Next >= Total())
        return;
      index = Next++;
    }
    converter::TProbedTask probed = Probe(Files[index]);
    bool post = false;
    {
      std::lock_guard hold(Lock);
      if (Cancelled)
        return;
      Ready.emplace(index, std::move(probed));
      // The main thread is told once the next file it waits for is there.
      post = index == TakenCount && !TurnPosted;
      TurnPosted = TurnPosted || post;
    }
    if (post)
      MainThread.Post([alive = std::weak_ptr(Alive), this] {
        if (alive.lock())
          TakeReady();
      });
  }
}

// One turn: every file probed in an unbroken run from the next one to take.
// The workers go on meanwhile; what they finish during the turn waits for
// the next one, so other work of the main thread comes between two turns.
void TFileAdder::TakeReady() {
  std::vector<converter::TProbedTask> files;
  bool allTaken = false;
  {
    std::lock_guard hold(Lock);
    TurnPosted = false;
    if (Cancelled)
      return;
    for (auto first = Ready.begin(); first != Ready.end() && first->first == TakenCount;
         first = Ready.erase(first)) {
      files.push_back(std::move(first->second));
      ++TakenCount;
    }
    allTaken = TakenCount == Total();
  }
  MayProbe.notify_all();
  const std::weak_ptr<bool> alive = Alive;
  if (!files.empty())
    Take(std::move(files));
  if (!alive.lock())
    return; // `take` ended the adding and let the adder go
  bool again = false;
  {
    std::lock_guard hold(Lock);
    if (Cancelled)
      return;
    // Files that came during the turn: their workers saw a turn posted.
    again = !TurnPosted && Ready.contains(TakenCount);
    TurnPosted = TurnPosted || again;
  }
  if (again)
    MainThread.Post([alive = std::weak_ptr(Alive), this] {
      if (alive.lock())
        TakeReady();
    });
  if (allTaken)
    Ended();
}

} // namespace app
