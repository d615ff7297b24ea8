// bench_stream_copy: how much a stream copy by the engine costs next to
// copying the same bytes with cp, and whether its memory grows with the
// length of the input.
//
// Usage: bench_stream_copy [MINUTES...]   (default: 1 4)
// For each length it generates (once, kept in /tmp) a 1280x720 25 fps clip
// with audio, then runs, as child processes, kvtranscode (MP4 -> MKV, stream
// copy) and cp, and prints wall time, CPU time (user + system) and peak
// resident memory of each, with their ratios.
//
// It measures its children through wait4 (process_cost.h), so it never
// loads the media libraries itself and makes its clips with kvmakeclip.
#include "bench/process_cost.h"

#include <sys/resource.h>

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

// The clip of that length, made once and kept for later runs.
std::string LongClip(int minutes) {
  const std::string path = "/tmp/kv-bench-720p-" + std::to_string(minutes) + "min.mp4";
  if (fs::exists(path))
    return path;
  std::printf("generating %s ...\n", path.c_str());
  std::fflush(stdout);
  const std::string partial = path + ".part.mp4";
  // MPEG-4 video is quick to encode; the copy does not care.
  Measure({KV_MAKECLIP_TOOL, "--container", "mp4", "--video-codec", "mpeg4", "--size", "1280x720",
           "--gop", "50", "--duration", std::to_string(minutes * 60), partial});
  fs::rename(partial, path);
  return path;
}

void PrintRow(const char* what, const TCost& cost) {
  std::printf("  %-12s wall %7.2f s   cpu %7.2f s   peak %7.1f MB  %s\n", what, cost.WallSeconds,
              cost.CpuSeconds, cost.PeakMegabytes, bench::LoadMark().c_str());
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int> lengths;
  for (int i = 1; i < argc; ++i)
    lengths.push_back(std::atoi(argv[i]));
  if (lengths.empty())
    lengths = {1, 4};
  try {
    for (int minutes : lengths) {
      const std::string input = LongClip(minutes);
      const std::string copied = "/tmp/kv-bench-copy.mkv";
      const std::string plain = "/tmp/kv-bench-copy.bytes";
      const TCost engine =
          Measure({KV_TRANSCODE_TOOL, input, copied, "vcodec=copy", "acodec=copy"});
      const TCost cp = Measure({"cp", input, plain});
      std::printf("%d min of 1280x720, %.1f MB in, %.1f MB out\n", minutes,
                  fs::file_size(input) / 1048576.0, fs::file_size(copied) / 1048576.0);
      PrintRow("kvtranscode", engine);
      PrintRow("cp", cp);
      std::printf("  ratio        wall %7.1fx  cpu %7.1fx  peak %7.1fx\n",
                  engine.WallSeconds / cp.WallSeconds, engine.CpuSeconds / cp.CpuSeconds,
                  engine.PeakMegabytes / cp.PeakMegabytes);
      rusage self{};
      getrusage(RUSAGE_SELF, &self);
      std::printf("  (this program's own peak, the floor of both: %.1f MB)\n",
                  self.ru_maxrss / 1024.0);
      fs::remove(copied);
      fs::remove(plain);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
