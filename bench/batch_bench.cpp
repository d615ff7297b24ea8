// Batch throughput of the converter: eight 720p H.264 + AAC clips of 10 s
// converted to MPEG-4 + MP3 AVI: with one worker and one core's worth of
// codec threads per task (every codec on one thread, the way the converter
// ran before its tasks used the cores), then with one worker and with two
// as the converter shares out the cores. Prints the wall time of each run and
// the speed-ups over the first, round after round (the three runs of a round
// meet about the same load of a shared machine). The clips are generated
// once into /tmp and kept for later runs.
//
//   bench_batch [FOLDER [ROUNDS]]     (default /tmp/kv-bench-batch, 1 round)
#include "bench/process_cost.h"
#include "converter/av_converter.h"
#include "medialib/media_library.h"
#include "platform/cpu_cores.h"
#include "platform/event_loop.h"
#include "tools/clipgen/clip_generator.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kClips = 8;

std::vector<std::string> MakeClips(const fs::path& folder) {
  fs::create_directories(folder);
  clipgen::TClipSpec spec;
  spec.Container = "mp4";
  spec.Width = 1280;
  spec.Height = 720;
  spec.DurationSeconds = 10;
  const fs::path first = folder / "clip0.mp4";
  if (!fs::exists(first)) {
    std::printf("Generating %s ...\n", first.c_str());
    std::fflush(stdout);
    clipgen::WriteClip((folder / "clip0.tmp.mp4").string(), spec);
    fs::rename(folder / "clip0.tmp.mp4", first);
  }
  std::vector<std::string> clips{first.string()};
  for (int i = 1; i < kClips; ++i) {
    const fs::path copy = folder / ("clip" + std::to_string(i) + ".mp4");
    if (!fs::exists(copy) || fs::file_size(copy) != fs::file_size(first))
      fs::copy_file(first, copy, fs::copy_options::overwrite_existing);
    clips.push_back(copy.string());
  }
  return clips;
}

struct TTimes {
  double WallSeconds;
  double CpuSeconds; // of the whole process: tells how much of the machine the run got
};

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Converts every clip with `workers` workers; `cores` 0 leaves the
// converter's default.
TTimes ConvertBatch(const std::vector<std::string>& clips, const fs::path& folder, int workers,
                    int cores) {
  platform::TEventLoop mainThread;
  converter::TAVConverter converter(mainThread);
  if (cores > 0)
    converter.SetCoresAvailable(cores);
  converter.SetLogLevel(converter::TLogLevel::llError);
  std::mutex lock;
  std::condition_variable ended;
  bool closed = false;
  int failed = 0;
  converter.SetOnTerminate([&](int index, bool finished) {
    std::lock_guard guard(lock);
    if (index < 0)
      closed = true;
    else if (!finished)
      ++failed;
    ended.notify_all();
  });
  converter.SetOnLog([](int index, converter::TLogLevel level, const std::string& msg) {
    if (level == converter::TLogLevel::llError)
      std::fprintf(stderr, "#%d: %s\n", index, msg.c_str());
  });

  converter::TOutputOptions output;
  converter::InitOutputOptions(output);
  output.OutputFormat = "avi";
  output.VideoCodec = "mpeg4";
  output.AudioCodec = "libmp3lame";
  output.VideoBitRate = 2000000;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const int index = converter.AddTask(clips[i]);
    const fs::path target = folder / ("out" + std::to_string(i) + ".avi");
    if (index < 0 || !converter.SetTaskOutput(index, target.string(), output))
      throw std::runtime_error("Could not set up " + clips[i] + ": " + converter.LastError());
  }

  const auto begin = std::chrono::steady_clock::now();
  const double cpuBegin = ProcessCpuSeconds();
  converter.Start(workers);
  {
    std::unique_lock guard(lock);
    ended.wait(guard, [&] { return closed; });
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - begin;
  if (failed > 0)
    throw std::runtime_error(std::to_string(failed) + " conversions failed");
  return {wall.count(), ProcessCpuSeconds() - cpuBegin};
}

void Print(const char* run, const TTimes& times, const TTimes& baseline) {
  std::printf("%d clips, %-34s %7.2f s wall, %7.2f s CPU (%.2f cores busy), speed-up %.2fx"
              " %s\n",
              kClips, run, times.WallSeconds, times.CpuSeconds,
              times.CpuSeconds / times.WallSeconds, baseline.WallSeconds / times.WallSeconds,
              bench::LoadMark().c_str());
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  try {
    const fs::path folder = argc > 1 ? argv[1] : "/tmp/kv-bench-batch";
    if (!medialib::LoadMediaLibraries("", true))
      throw std::runtime_error(medialib::LoadError());
    const std::vector<std::string> clips = MakeClips(folder);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    std::printf("%d cores available\n", platform::AvailableCores());
    for (int round = 1; round <= rounds; ++round) {
      std::printf("round %d of %d\n", round, rounds);
      const TTimes oneThread = ConvertBatch(clips, folder, 1, 1);
      Print("1 worker, one thread per codec:", oneThread, oneThread);
      const TTimes one = ConvertBatch(clips, folder, 1, 0);
      Print("1 worker, the task uses the cores:", one, oneThread);
      const TTimes two = ConvertBatch(clips, folder, 2, 0);
      Print("2 workers, sharing the cores:", two, oneThread);
    }
    for (int i = 0; i < kClips; ++i)
      fs::remove(folder / ("out" + std::to_string(i) + ".avi"));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_batch: %s\n", error.what());
    return 1;
  }
}
