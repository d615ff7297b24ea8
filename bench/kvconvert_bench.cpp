// bench_kvconvert: the batch command line's throughput and its own cost.
//
//  1. Eight generated 1280x720 clips (10 s, H.264 + AAC) converted by
//     `kvconvert -f wmv` with one file at a time (-j 1) and two (-j 2):
//     wall time, CPU time and peak memory of each run, and the speed-up.
//  2. One of them converted by kvconvert and by kvtranscode with the same
//     settings (a WMV job is vcodec=wmv2 acodec=wmav2 and nothing else):
//     what the front end, its models and its progress display cost on top of
//     the engine. Runs alternate; the median of each is compared.
//
// Usage: bench_kvconvert [FOLDER]   (default /tmp/kv-bench-kvconvert; the
// clips are made once and kept there)
#include "bench/process_cost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Measure;
using bench::TCost;

constexpr int kClips = 8;
constexpr int kOverheadRuns = 5;

std::vector<std::string> MakeClips(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path first = folder / "clip0.mp4";
  if (!fs::exists(first)) {
    std::printf("generating %s ...\n", first.c_str());
    std::fflush(stdout);
    const fs::path partial = folder / "clip0.part.mp4";
    Measure({KV_MAKECLIP_TOOL, "--overwrite", "--size", "1280x720", "--duration", "10",
             partial.string()});
    fs::rename(partial, first);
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

void PrintRow(const char* what, const TCost& cost) {
  std::printf("  %-14s wall %7.2f s   cpu %7.2f s   peak %7.1f MB  %s\n", what, cost.WallSeconds,
              cost.CpuSeconds, cost.PeakMegabytes, bench::LoadMark().c_str());
}

TCost Median(std::vector<TCost> costs) {
  auto middle = [&costs](double TCost::*field) {
    std::vector<double> values;
    for (const TCost& cost : costs)
      values.push_back(cost.*field);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  return {middle(&TCost::WallSeconds), middle(&TCost::CpuSeconds), middle(&TCost::PeakMegabytes)};
}

// A fresh output folder, so no output is numbered past an earlier one.
std::string EmptyFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

} // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? argv[1] : "/tmp/kv-bench-kvconvert";
  try {
    const std::vector<std::string> clips = MakeClips(folder);
    // The settings file the runs read is the benchmark's own.
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    const fs::path out = folder / "out";

    std::printf("%d clips of 1280x720, 10 s, H.264 + AAC -> WMV (wmv2 + wmav2)\n", kClips);
    std::vector<TCost> batch;
    for (const char* jobs : {"1", "2"}) {
      std::vector<std::string> command{KV_CONVERT_PROGRAM, "-f", "wmv", "-j", jobs, "-o",
                                       EmptyFolder(out)};
      command.insert(command.end(), clips.begin(), clips.end());
      batch.push_back(Measure(command));
      PrintRow((std::string("kvconvert -j ") + jobs).c_str(), batch.back());
    }
    std::printf("  speed-up with 2: %.2fx (wall)\n", batch[0].WallSeconds / batch[1].WallSeconds);

    std::printf("\none clip, median of %d runs each\n", kOverheadRuns);
    std::vector<TCost> engine, frontEnd;
    for (int run = 0; run < kOverheadRuns; ++run) {
      engine.push_back(Measure({KV_TRANSCODE_TOOL, clips[0], EmptyFolder(out) + "/clip0.wmv",
                                "vcodec=wmv2", "acodec=wmav2"}));
      frontEnd.push_back(
          Measure({KV_CONVERT_PROGRAM, "-f", "wmv", "-o", EmptyFolder(out), clips[0]}));
    }
    const TCost kvtranscode = Median(engine), kvconvert = Median(frontEnd);
    PrintRow("kvtranscode", kvtranscode);
    PrintRow("kvconvert", kvconvert);
    std::printf("  kvconvert's own cost: wall %+.1f %%, cpu %+.1f %%, peak %+.1f MB\n",
                100 * (kvconvert.WallSeconds / kvtranscode.WallSeconds - 1),
                100 * (kvconvert.CpuSeconds / kvtranscode.CpuSeconds - 1),
                kvconvert.PeakMegabytes - kvtranscode.PeakMegabytes);
    fs::remove_all(out);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
