// Batch throughput of the converter: eight 10 s 720p H.264 + AAC clips of a
// natural scene converted to MPEG-4 + MP3 AVI, three ways side by side: one
// worker with every codec on one thread (the converter before its tasks
// used the cores), two workers with every codec on one thread, and two
// workers as the converter shares out the cores (each task its share of
// them; the batch's last task, starting alone, all of them). Each run is a
// child process: its wall time, CPU time, cores busy (CPU / wall) and peak
// memory are printed with the load average, round after round (the runs of
// a round meet about the same load of a shared machine), then the medians
// and the speed-ups over the first way. The clips are generated once into
// the folder and kept for later runs.
//
//   bench_batch [FOLDER [ROUNDS]]     (default /tmp/kv-bench-batch, 3 rounds)
#include "bench/process_cost.h"
#include "converter/av_converter.h"
#include "medialib/media_library.h"
#include "platform/cpu_cores.h"
#include "platform/event_loop.h"
#include "tools/clipgen/clip_generator.h"

#include <algorithm>
#include <chrono>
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
  spec.Picture = clipgen::TPicture::pcNaturalScene;
  const fs::path first = folder / "natural0.mp4";
  if (!fs::exists(first)) {
    std::printf("Generating %s ...\n", first.c_str());
    std::fflush(stdout);
    // In a child, so that the encoder's memory does not become the floor
    // of the figures below.
    bench::MeasureInChild([&] { clipgen::WriteClip((folder / "natural0.tmp.mp4").string(), spec); });
    fs::rename(folder / "natural0.tmp.mp4", first);
  }
  std::vector<std::string> clips{first.string()};
  for (int i = 1; i < kClips; ++i) {
    const fs::path copy = folder / ("natural" + std::to_string(i) + ".mp4");
    if (!fs::exists(copy) || fs::file_size(copy) != fs::file_size(first))
      fs::copy_file(first, copy, fs::copy_options::overwrite_existing);
    clips.push_back(copy.string());
  }
  return clips;
}

// Converts every clip with `workers` workers; `cores` 0 leaves the
// converter's default.
void ConvertBatch(const std::vector<std::string>& clips, const fs::path& folder, int workers,
                    int cores) {
  platform::TEventLoop mainThread;
  converter::TAVConverter converter(mainThread);
  if (cores > 0)
    converter.SetCoresAvailable(cores);
  converter.SetLogLevel(converter::TLogLevel::llError);
  std::mutex lock;
  bool closed = false;
  int failed = 0;
  converter.SetOnTerminate([&](int index, bool finished) {
    std::lock_guard guard(lock);
    if (index < 0)
      closed = true;
    else if (!finished)
      ++failed;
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

  converter.Start(workers);
  // The main thread starts the tasks and tells their ends.
  mainThread.RunUntil(
      [&] {
        std::lock_guard guard(lock);
        return closed;
      },
      std::chrono::hours(24));
  if (failed > 0)
    throw std::runtime_error(std::to_string(failed) + " conversions failed");
}

// One way of running the batch, with its figures round after round.
struct TWay {
  const char* Name;
  int Workers;
  int Cores; // 0: the converter's default (every core)
  std::vector<double> Wall, Cpu, Peak;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintFigures(const char* name, double wall, double cpu, double peak, double baselineWall) {
  std::printf("  %-38s wall %7.2f s  cpu %7.2f s  cores busy %.2f  peak %6.1f MiB  "
              "speed-up %.2fx",
              name, wall, cpu, cpu / wall, peak, baselineWall / wall);
}

} // namespace

int main(int argc, char** argv) {
  try {
    const fs::path folder = argc > 1 ? argv[1] : "/tmp/kv-bench-batch";
    if (!medialib::LoadMediaLibraries("", true))
      throw std::runtime_error(medialib::LoadError());
    const std::vector<std::string> clips = MakeClips(folder);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::printf("%d clips of 10 s 720p to MPEG-4 + MP3 AVI; %d cores available\n", kClips,
                platform::AvailableCores());
    TWay ways[] = {
        {"1 worker, one thread per codec", 1, 1, {}, {}, {}},
        {"2 workers, one thread per codec", 2, 1, {}, {}, {}},
        {"2 workers, sharing the cores (default)", 2, 0, {}, {}, {}},
    };
    for (int round = 1; round <= rounds; ++round) {
      std::printf("round %d of %d\n", round, rounds);
      for (TWay& way : ways) {
        const bench::TCost cost = bench::MeasureInChild(
            [&] { ConvertBatch(clips, folder, way.Workers, way.Cores); });
        way.Wall.push_back(cost.WallSeconds);
        way.Cpu.push_back(cost.CpuSeconds);
        way.Peak.push_back(cost.PeakMegabytes);
        PrintFigures(way.Name, cost.WallSeconds, cost.CpuSeconds, cost.PeakMegabytes,
                     ways[0].Wall.back());
        std::printf("  %s\n", bench::LoadMark().c_str());
        std::fflush(stdout);
      }
    }
    std::printf("medians of %d rounds:\n", rounds);
    for (const TWay& way : ways) {
      PrintFigures(way.Name, Median(way.Wall), Median(way.Cpu), Median(way.Peak),
                   Median(ways[0].Wall));
      std::printf("\n");
    }
    std::printf("default against 2 workers with one thread per codec: %.2fx  %s\n",
                Median(ways[1].Wall) / Median(ways[2].Wall), bench::LoadMark().c_str());
    for (int i = 0; i < kClips; ++i)
      fs::remove(folder / ("out" + std::to_string(i) + ".avi"));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_batch: %s\n", error.what());
    return 1;
  }
}
