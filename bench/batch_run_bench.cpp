// kvconvert's batch of many files from adding to the end of the run, in
// this process, as the program runs it (`kvconvert -f avi -j 2 --json
// --from-file LIST`): what each converted file leaves behind in memory, the
// descriptors, threads and memory mappings before the batch, as its run
// starts, half-way and at its end, that every file's end is told exactly
// once, and the files converted per second. The files are hard links of
// one tiny generated clip (0.2 s of 160x120 H.264 + AAC in MP4), so the
// disk holds one clip and each conversion is short: the batch's own costs
// show rather than the encoder's.
//
//   bench_batch_run [FILES] [JOBS]     (defaults 10000 and 2)
//
// The figures are taken inside the batch's own calls: its events are
// written to a stream of this benchmark's (fopencookie), which reads each
// line on the main thread as the batch writes it, while the job list still
// holds every task (its end is the batch_end event).
#include "bench/others_load.h"
#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "cli/termination_signals.h"
#include "medialib/media_library.h"
#include "tools/clipgen/clip_generator.h"

#include <malloc.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// What the process holds at one moment.
struct TSnapshot {
  TClock::time_point Time;
  long long ResidentBytes = 0;
  long long PeakResidentBytes = 0;
  long long HeapInUseBytes = 0; // malloc's blocks in use, every arena
  int Descriptors = 0;
  int Threads = 0;
  int Mappings = 0; // a thread's stack is one until the thread is joined
};

long long StatusValue(const std::string& text, const std::string& key) {
  const std::size_t at = text.find("\n" + key + ":");
  return at == std::string::npos ? 0 : std::atoll(text.c_str() + at + key.size() + 2);
}

int CountEntries(const char* folder) {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder),
                                        std::filesystem::directory_iterator{}));
}

int CountLines(const char* file) {
  std::ifstream in(file);
  return static_cast<int>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

TSnapshot Snapshot() {
  TSnapshot snapshot;
  snapshot.Time = TClock::now();
  std::ifstream in("/proc/self/status");
  const std::string status = "\n" + std::string(std::istreambuf_iterator<char>(in), {});
  snapshot.ResidentBytes = StatusValue(status, "VmRSS") * 1024;
  snapshot.PeakResidentBytes = StatusValue(status, "VmHWM") * 1024;
  snapshot.Threads = static_cast<int>(StatusValue(status, "Threads"));
  const struct mallinfo2 heap = mallinfo2();
  snapshot.HeapInUseBytes = static_cast<long long>(heap.uordblks + heap.hblkhd);
  snapshot.Descriptors = CountEntries("/proc/self/fd");
  snapshot.Mappings = CountLines("/proc/self/maps");
  return snapshot;
}

double MiB(long long bytes) {
  return static_cast<double>(bytes) / 1048576.0;
}

void Print(const char* when, const TSnapshot& s) {
  std::printf("  %-22s resident %8.1f MiB, heap in use %8.1f MiB, %4d descriptors, %4d threads, "
              "%6d mappings\n",
              when, MiB(s.ResidentBytes), MiB(s.HeapInUseBytes), s.Descriptors, s.Threads,
              s.Mappings);
}

// Reads the batch's JSON events line by line as they are written.
class TEventReader {
public:
  explicit TEventReader(int files) : Ends(static_cast<std::size_t>(files), 0) {}

  std::FILE* Open() {
    cookie_io_functions_t functions{};
    functions.write = [](void* self, const char* data, std::size_t size) -> ssize_t {
      static_cast<TEventReader*>(self)->Read(data, size);
      return static_cast<ssize_t>(size);
    };
    return fopencookie(this, "w", functions);
  }

  std::optional<TSnapshot> RunStart, End;
  // At each tenth of the files' ends: what the run keeps shows as growth
  // from one to the next.
  std::vector<std::pair<int, TSnapshot>> Tenths;
  std::vector<int> Ends; // end events told per file
  int Added = 0;
  int Converted = 0;
  int EndEvents = 0;
  int BadIndex = 0;

private:
  void Read(const char* data, std::size_t size) {
    Pending.append(data, size);
    std::size_t lineEnd;
    while ((lineEnd = Pending.find('\n')) != std::string::npos) {
      Line(Pending.substr(0, lineEnd));
      Pending.erase(0, lineEnd + 1);
    }
  }

  static std::string Event(const std::string& line) {
    const std::string key = "\"event\":\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
      return {};
    const std::size_t from = at + key.size();
    return line.substr(from, line.find('"', from) - from);
  }

  static int Index(const std::string& line) {
    const std::size_t at = line.find("\"index\":");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 8);
  }

  void Line(const std::string& line) {
    const std::string event = Event(line);
    if (event == "added") {
      ++Added;
    } else if (event == "started") {
      if (!RunStart)
        RunStart = Snapshot();
    } else if (event == "finished" || event == "failed" || event == "stopped") {
      const int index = Index(line);
      if (index < 0 || index >= static_cast<int>(Ends.size())) {
        ++BadIndex; // a file that got no place in the list has no index
        return;
      }
      ++Ends[static_cast<std::size_t>(index)];
      ++EndEvents;
      Converted += event == "finished" ? 1 : 0;
      const int tenth = std::max(static_cast<int>(Ends.size()) / 10, 1);
      if (EndEvents % tenth == 0)
        Tenths.emplace_back(EndEvents, Snapshot());
    } else if (event == "batch_end") {
      End = Snapshot();
    }
  }

  std::string Pending;
};

} // namespace

int main(int argc, char** argv) {
  const int fileCount = argc > 1 ? std::atoi(argv[1]) : 10000;
  const std::string jobs = argc > 2 ? argv[2] : "2";
  cli::TTerminationSignals stopSignals; // before any other thread, as kvconvert does
  if (fileCount < 2) {
    std::fprintf(stderr, "bench_batch_run: give at least 2 files\n");
    return 2;
  }
  if (!medialib::LoadMediaLibraries("", true)) {
    std::fprintf(stderr, "%s\n", medialib::LoadError().c_str());
    return 1;
  }
  char pattern[] = "/tmp/kvbench-batch-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  struct statvfs disk{};
  if (statvfs(dir.c_str(), &disk) == 0 && disk.f_favail < 2ull * fileCount + 100) {
    std::fprintf(stderr, "bench_batch_run: %s has %llu free inodes, %d files need %d\n",
                 dir.c_str(), static_cast<unsigned long long>(disk.f_favail), fileCount,
                 2 * fileCount + 100);
    std::filesystem::remove_all(dir);
    return 1;
  }
  // The settings file of the batch: the defaults, away from the user's.
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  std::filesystem::create_directories(dir / "in");
  clipgen::TClipSpec spec;
  spec.Container = "mp4";
  spec.Width = 160;
  spec.Height = 120;
  spec.DurationSeconds = 0.2;
  const std::string clip = (dir / "clip.mp4").string();
  clipgen::WriteClip(clip, spec);
  {
    std::ofstream list(dir / "list");
    for (int i = 0; i < fileCount; ++i) {
      const std::filesystem::path link = dir / "in" / ("clip" + std::to_string(i) + ".mp4");
      std::filesystem::create_hard_link(clip, link);
      list << link.string() << '\n';
    }
  }

  const std::string listFile = (dir / "list").string();
  const std::string outputDir = (dir / "out").string();
  const std::vector<const char*> arguments = {"kvconvert", "-f",        "avi",
                                              "-j",        jobs.c_str(), "-o",
                                              outputDir.c_str(), "--json", "--from-file",
                                              listFile.c_str()};
  cli::TCommandLine commandLine;
  const cli::TParsedArguments parsed = commandLine.Parse(
      cli::ArgumentList(static_cast<int>(arguments.size()), arguments.data()));
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.Error.c_str());
    return 2;
  }

  TEventReader reader(fileCount);
  std::FILE* events = reader.Open();
  cli::TBatchStreams streams;
  streams.Out = events;
  streams.Err = events;
  malloc_trim(0);
  const TSnapshot before = Snapshot();
  const int status = cli::RunBatch(parsed.Request, stopSignals, streams);
  std::fclose(events);
  malloc_trim(0);
  const TSnapshot after = Snapshot();

  std::printf("batch of %d files to AVI with -j %s: exit status %d  %s\n", fileCount,
              jobs.c_str(), status, bench::LoadMark().c_str());
  if (!reader.RunStart || !reader.End) {
    std::printf("the run did not start or end\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  const TSnapshot& start = *reader.RunStart;
  const TSnapshot& end = *reader.End;
  const double addSeconds = std::chrono::duration<double>(start.Time - before.Time).count();
  const double runSeconds = std::chrono::duration<double>(end.Time - start.Time).count();
  std::printf("added %d in %.1f s (%.0f files/s); converted %d in %.1f s: %.1f files/s\n",
              reader.Added, addSeconds, reader.Added / addSeconds, reader.Converted, runSeconds,
              reader.Converted / runSeconds);
  int once = 0, never = 0, more = 0;
  for (const int ends : reader.Ends)
    (ends == 1 ? once : ends == 0 ? never : more) += 1;
  std::printf("ends told: %d events; %d files ended once, %d never, %d more than once%s\n",
              reader.EndEvents, once, never, more,
              reader.BadIndex ? " (and some without a place in the list)" : "");
  Print("before the batch", before);
  Print("as the run started", start);
  // The rate at each tenth: one that falls as the run goes on is work per
  // file that grows with the list.
  TClock::time_point tenthFrom = start.Time;
  int endsFrom = 0;
  for (const auto& [ended, snapshot] : reader.Tenths) {
    const double seconds = std::chrono::duration<double>(snapshot.Time - tenthFrom).count();
    Print(("after " + std::to_string(ended) + " ends").c_str(), snapshot);
    std::printf("  %-22s %.1f files/s\n", "", (ended - endsFrom) / std::max(seconds, 1e-9));
    tenthFrom = snapshot.Time;
    endsFrom = ended;
  }
  Print("at the end of the batch", end);
  Print("after the batch", after);
  // From the first tenth to the last: the run's start-up (the libraries'
  // tables, the threads' heaps) is behind it, the list's end not yet.
  if (reader.Tenths.size() >= 3) {
    const auto& [fromEnds, from] = reader.Tenths.front();
    const auto& [toEnds, to] = reader.Tenths[reader.Tenths.size() - 2];
    const double tasks = std::max(toEnds - fromEnds, 1);
    std::printf("per converted task (ends %d to %d): %.4f MiB resident, %.4f MiB of heap in use; "
                "%.3f descriptors, %.3f threads, %.3f mappings\n",
                fromEnds, toEnds, MiB(to.ResidentBytes - from.ResidentBytes) / tasks,
                MiB(to.HeapInUseBytes - from.HeapInUseBytes) / tasks,
                (to.Descriptors - from.Descriptors) / tasks, (to.Threads - from.Threads) / tasks,
                (to.Mappings - from.Mappings) / tasks);
  }
  std::printf("per queued task: %.4f MiB resident, %.4f MiB of heap in use; peak resident "
              "%.1f MiB\n",
              MiB(start.ResidentBytes - before.ResidentBytes) / fileCount,
              MiB(start.HeapInUseBytes - before.HeapInUseBytes) / fileCount,
              MiB(end.PeakResidentBytes));
  std::filesystem::remove_all(dir);
  return 0;
}
