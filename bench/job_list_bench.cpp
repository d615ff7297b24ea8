// The job list with ten thousand files: adding them as the desktop program
// does (each probed on the adding threads and given its output through the
// option window's model on the main thread, whose loop runs meanwhile),
// with the rate of adding at several lengths of the list, the memory and
// the open descriptors each queued task costs; then the run of the first
// few. The files are hard links of one short generated clip (1 s of
// 320x240 H.264 + AAC in MP4), so the disk holds one clip: clipN.mp4 in
// one folder, or with `same` clip.mp4 in a folder of its own each, whose
// outputs all go to the first one's folder and so take the numbers of one
// row of names ("clip(new).avi", "clip(new1).avi"...). Up to 100,000 files
// fit where the disk has the free inodes (the benchmark checks).
//
//   bench_job_list [FILES] [RUN] [same]     (defaults 10000, 20, clipN.mp4)
#include "app/main_window_model.h"
#include "bench/process_cost.h"
#include "medialib/media_library.h"
#include "platform/event_loop.h"
#include "tools/clipgen/clip_generator.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <numeric>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int kLinksPerCopy = 50000;

// The open dialog answers with the files, the option window with AVI; the
// time each row came is noted.
class TBenchView final : public app::TMainWindowView {
public:
  std::optional<std::vector<std::string>> ChooseInputFiles(const std::string&) override {
    return Files;
  }
  void ShowOptionWindow(profiles::TOptionModel& options, const std::string&,
                        std::int64_t) override {
    options.SelectFormat("avi");
    options.Accept();
  }
  void ShowMessage(const std::string& text, const std::string&) override {
    std::printf("message: %s\n", text.c_str());
  }
  void RowsReset() override {}
  void RowsAppended(int first, int count) override {
    RowTimes.resize(static_cast<std::size_t>(first + count), TClock::now());
  }
  void RowChanged(int) override {}
  void LogLineAdded() override {}
  void RunStateChanged() override {}

  std::vector<std::string> Files;
  std::vector<TClock::time_point> RowTimes; // when each row was there
};

// Resident and peak resident memory in bytes, from /proc/self/status.
struct TMemory {
  long long Resident = 0;
  long long Peak = 0;
};

TMemory Memory() {
  TMemory memory;
  std::ifstream status("/proc/self/status");
  std::string key;
  long long kib = 0;
  while (status >> key) {
    if (key == "VmRSS:" && status >> kib)
      memory.Resident = kib * 1024;
    else if (key == "VmHWM:" && status >> kib)
      memory.Peak = kib * 1024;
  }
  return memory;
}

int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                        std::filesystem::directory_iterator{}));
}

double Seconds(TClock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// CPU time (user + system) of the calling thread, or of the whole process.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double MiB(long long bytes) {
  return static_cast<double>(bytes) / 1048576.0;
}

// The list lengths at which the rate of adding is told: a tenth of the
// files each, so a rate that falls as the list grows shows.
void PrintRates(const std::vector<TClock::time_point>& rowTimes, TClock::time_point start) {
  const int rows = static_cast<int>(rowTimes.size());
  const int step = std::max(rows / 10, 1);
  TClock::time_point from = start;
  for (int end = step; end <= rows; end += step) {
    const TClock::time_point to = rowTimes[static_cast<std::size_t>(end - 1)];
    std::printf("  rows %6d to %6d: %7.0f files/s\n", end - step + 1, end,
                step / std::max(Seconds(to - from), 1e-9));
    from = to;
  }
}

} // namespace

int main(int argc, char** argv) {
  const int fileCount = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int runCount = argc > 2 ? std::atoi(argv[2]) : 20;
  const bool sameName = argc > 3 && std::string(argv[3]) == "same";
  if (!medialib::LoadMediaLibraries("", true)) {
    std::fprintf(stderr, "%s\n", medialib::LoadError().c_str());
    return 1;
  }
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const unsigned long long softBefore = limit.rlim_cur;

  char pattern[] = "/tmp/kvbench-jobs-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  std::filesystem::create_directories(dir / "in");
  std::filesystem::create_directories(dir / "program");
  struct statvfs disk{};
  const unsigned long long inodes = 2ull * fileCount + 100;
  if (statvfs(dir.c_str(), &disk) == 0 && disk.f_favail < inodes) {
    std::fprintf(stderr, "bench_job_list: %s has %llu free inodes, %d files need %llu\n",
                 dir.c_str(), static_cast<unsigned long long>(disk.f_favail), fileCount, inodes);
    std::filesystem::remove_all(dir);
    return 1;
  }
  clipgen::TClipSpec spec;
  spec.Container = "mp4";
  spec.DurationSeconds = 1;
  const std::string clip = (dir / "clip.mp4").string();
  clipgen::WriteClip(clip, spec);

  TBenchView view;
  std::string source = clip;
  for (int i = 0; i < fileCount; ++i) {
    // A file takes at most 65,000 links on ext4: every so many, the links
    // go to a fresh copy.
    if (i > 0 && i % kLinksPerCopy == 0) {
      source = (dir / ("clip-" + std::to_string(i / kLinksPerCopy) + ".mp4")).string();
      std::filesystem::copy_file(clip, source);
    }
    std::filesystem::path link = dir / "in" / ("clip" + std::to_string(i) + ".mp4");
    if (sameName) {
      std::filesystem::create_directory(dir / "in" / std::to_string(i));
      link = dir / "in" / std::to_string(i) / "clip.mp4";
    }
    std::filesystem::create_hard_link(source, link);
    view.Files.push_back(link.string());
  }

  platform::TEventLoop loop;
  app::TMyRegistryInfo settings = app::DefaultSettings();
  {
    app::TMainWindowModel model(view, loop, (dir / "program").string() + "/", settings);
    getrlimit(RLIMIT_NOFILE, &limit);
    std::printf("descriptor limit: soft %llu raised to %llu (hard %llu)\n", softBefore,
                static_cast<unsigned long long>(limit.rlim_cur),
                static_cast<unsigned long long>(limit.rlim_max));

    malloc_trim(0);
    const TMemory before = Memory();
    const int descriptorsBefore = OpenDescriptors();
    const double mainCpuBefore = CpuSeconds(RUSAGE_THREAD);
    const double allCpuBefore = CpuSeconds(RUSAGE_SELF);
    const TClock::time_point addStart = TClock::now();
    model.AddFiles();
    loop.RunUntil([&] { return !model.Adding(); }, std::chrono::hours(1));
    const double addSeconds = Seconds(TClock::now() - addStart);
    const TMemory after = Memory();
    const int descriptorsAfter = OpenDescriptors();
    const int rows = model.RowCount();
    std::printf("added %d of %d files in %.2f s: %.0f files/s  %s\n", rows, fileCount, addSeconds,
                rows / addSeconds, bench::LoadMark().c_str());
    PrintRates(view.RowTimes, addStart);
    // What the adding costs in CPU time does not depend on the load beside
    // it: the main thread takes each file in turn, the probing threads share
    // the cores, so an idle machine adds no faster than either allows.
    const double mainCpu = (CpuSeconds(RUSAGE_THREAD) - mainCpuBefore) / fileCount;
    const double allCpu = (CpuSeconds(RUSAGE_SELF) - allCpuBefore) / fileCount;
    const int cores = std::max(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)), 1);
    std::printf("CPU per file: %.2f ms on the main thread, %.2f ms in all; on %d idle cores at "
                "most %.0f files/s\n",
                mainCpu * 1000, allCpu * 1000, cores, std::min(1 / mainCpu, cores / allCpu));
    std::printf("per queued task: %.4f MiB resident, %.4f MiB of the peak, %.3f descriptors\n",
                MiB(after.Resident - before.Resident) / fileCount,
                MiB(after.Peak - before.Peak) / fileCount,
                static_cast<double>(descriptorsAfter - descriptorsBefore) / fileCount);
    std::printf("log lines: %zu\n", model.LogLines().Count());

    if (runCount > 0 && rows > 0) {
      // The run of the first ones: the rest of the list is removed first.
      if (rows > runCount) {
        model.SelectAll(false);
        std::vector<int> rest(static_cast<std::size_t>(rows - runCount));
        std::iota(rest.begin(), rest.end(), runCount);
        model.SelectRows(std::move(rest));
        model.Remove();
      }
      const TClock::time_point runStart = TClock::now();
      model.Start();
      loop.RunUntil([&] { return model.RunState() == app::TRunState::rsIdle; },
                    std::chrono::hours(1));
      const double runSeconds = Seconds(TClock::now() - runStart);
      std::printf(
          "run of %d files (%d worker): %.2f s, %.3f s per file; peak resident %.1f MiB  %s\n",
          model.RowCount(), settings.ThreadCount, runSeconds, runSeconds / model.RowCount(),
          MiB(Memory().Peak), bench::LoadMark().c_str());
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
