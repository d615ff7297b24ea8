// bench_codec_threads: what threading the codecs of one conversion gains on
// this machine. One 67 s 720p H.264 + AAC input showing a natural scene
// (textured landscape, panning camera, grain: it costs the codecs what
// camera footage costs; generated once, kept in the folder) is converted by
// the engine to AVI (MPEG-4 1500 kbit/s + MP3) and to MP4 (libx264 medium
// 1500 kbit/s + AAC), each with one codec thread and with the engine's
// default (every core), on a worker thread as the converter runs a task,
// the two back to back in every round so that both meet the same load of a
// shared machine. Prints each run's wall time, CPU time, cores busy (CPU /
// wall) and peak memory with the load average, then the medians of the
// rounds, the speed-ups, and the bit rate and picture quality (PSNR of the
// luma against the input) of the outputs.
//
// Usage: bench_codec_threads [ROUNDS [SECONDS [FOLDER]]]
//        (default 3 rounds, 67 s, /tmp/kv-bench-threads)

#include "bench/conversion_targets.h"
#include "bench/process_cost.h"
#include "engine/session.h"
#include "medialib/ff.h"
#include "medialib/media_library.h"
#include "platform/cpu_cores.h"
#include "tools/clipgen/clip_generator.h"

#include "engine/worker_thread.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using bench::Check;
using bench::kAudioBitRate;
using bench::kTargets;
using bench::kVideoBitRate;
using bench::TTarget;

// The converter's way of running one task: on a worker thread of its own;
// codecThreads 0 leaves the session's default.
void Convert(const std::string& input, const std::string& output, const TTarget& target,
             int codecThreads) {
  std::mutex codecLock;
  engine::TCustomFFmpegHlpr session(codecLock);
  session.Prepare();
  session.SetVerbosity(-1);
  if (codecThreads > 0)
    session.SetCodecThreads(codecThreads);
  if (!session.OpenInputFile(input))
    throw std::runtime_error(session.ErrorText);
  session.ApplyOptionLines(
      std::string("vcodec=") + target.VideoEncoder + "\nacodec=" + target.AudioEncoder +
      "\nb=" + std::to_string(kVideoBitRate) + "\nab=" + std::to_string(kAudioBitRate));
  if (!session.CreateOutputFile(output))
    throw std::runtime_error(session.ErrorText);
  std::mutex lock;
  std::condition_variable ended;
  bool terminated = false;
  session.OnTerminate = [&](engine::TCustomFFmpegHlpr&) {
    std::lock_guard guard(lock);
    terminated = true;
    ended.notify_all();
  };
  engine::TFFmpegThread* worker = session.Start(true, platform::TConvertPriority::tpNormal);
  if (!worker)
    throw std::runtime_error("the conversion to " + output + " did not start");
  worker->Resume();
  {
    std::unique_lock guard(lock);
    ended.wait(guard, [&] { return terminated; });
  }
  session.StopAndWait();
  if (!session.FinishedOk)
    throw std::runtime_error("the conversion to " + output + " did not finish: " +
                             session.ErrorText);
}

// ---- Picture quality ------------------------------------------------------

// The pictures of a file's first video stream, in order.
class TPictureReader {
public:
  explicit TPictureReader(const std::string& path) {
    AVFormatContext* raw = nullptr;
    Check(ff::avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "open");
    Input.reset(raw);
    Check(ff::avformat_find_stream_info(raw, nullptr), "stream info");
    for (unsigned i = 0; i < raw->nb_streams; ++i)
      if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        Stream = static_cast<int>(i);
        break;
      }
    if (Stream < 0)
      throw std::runtime_error(path + " has no video");
    const AVCodecParameters* par = raw->streams[Stream]->codecpar;
    const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id);
    Decoder.reset(ff::avcodec_alloc_context3(codec));
    Check(ff::avcodec_parameters_to_context(Decoder.get(), par), "parameters");
    Check(ff::avcodec_open2(Decoder.get(), codec, nullptr), "open decoder");
  }

  // The next picture into `frame`; false at the end.
  bool Next(AVFrame* frame) {
    for (;;) {
      const int received = ff::avcodec_receive_frame(Decoder.get(), frame);
      if (received == 0)
        return true;
      if (received != AVERROR(EAGAIN))
        return false;
      if (ff::av_read_frame(Input.get(), Packet.get()) < 0) {
        ff::avcodec_send_packet(Decoder.get(), nullptr);
        continue;
      }
      if (Packet->stream_index == Stream)
        ff::avcodec_send_packet(Decoder.get(), Packet.get());
      ff::av_packet_unref(Packet.get());
    }
  }

private:
  medialib::TInputContextPtr Input;
  medialib::TCodecContextPtr Decoder;
  medialib::TPacketPtr Packet{ff::av_packet_alloc()};
  int Stream = -1;
};

double SquaredLumaError(const AVFrame& a, const AVFrame& b) {
  double sum = 0;
  for (int y = 0; y < a.height; ++y) {
    const uint8_t* rowA = a.data[0] + static_cast<ptrdiff_t>(y) * a.linesize[0];
    const uint8_t* rowB = b.data[0] + static_cast<ptrdiff_t>(y) * b.linesize[0];
    for (int x = 0; x < a.width; ++x) {
      const int d = rowA[x] - rowB[x];
      sum += d * d;
    }
  }
  return sum;
}

// PSNR of each output's luma against the input, picture by picture, all
// outputs read in one pass over the input.
std::vector<double> LumaPsnr(const std::string& input, const std::vector<std::string>& outputs) {
  TPictureReader reference(input);
  std::vector<std::unique_ptr<TPictureReader>> readers;
  for (const std::string& output : outputs)
    readers.push_back(std::make_unique<TPictureReader>(output));
  std::vector<double> errors(outputs.size(), 0.0);
  medialib::TFramePtr original(ff::av_frame_alloc()), converted(ff::av_frame_alloc());
  double samples = 0;
  while (reference.Next(original.get())) {
    for (std::size_t i = 0; i < readers.size(); ++i) {
      if (!readers[i]->Next(converted.get()))
        throw std::runtime_error(outputs[i] + " has fewer pictures than the input");
      errors[i] += SquaredLumaError(*original, *converted);
      ff::av_frame_unref(converted.get());
    }
    samples += static_cast<double>(original->width) * original->height;
    ff::av_frame_unref(original.get());
  }
  std::vector<double> psnr;
  for (double error : errors)
    psnr.push_back(10.0 * std::log10(255.0 * 255.0 * samples / std::max(error, 1.0)));
  return psnr;
}

// ---- The report -------------------------------------------------------------

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct TRuns {
  std::vector<double> Wall, Cpu, CoresBusy, Peak;
  void Add(const bench::TCost& cost) {
    Wall.push_back(cost.WallSeconds);
    Cpu.push_back(cost.CpuSeconds);
    CoresBusy.push_back(cost.CpuSeconds / cost.WallSeconds);
    Peak.push_back(cost.PeakMegabytes);
  }
};

struct TPair {
  const TTarget* Target;
  std::string OneThreadOutput, DefaultOutput;
  TRuns OneThread, Default;
  std::vector<double> SpeedUps, CpuRatios;
};

void PrintRun(const TTarget& target, const char* run, const bench::TCost& cost) {
  std::printf("  %-17s %-10s wall %7.2f s  cpu %7.2f s  cores busy %.2f  peak %6.1f MiB  %s\n",
              target.Name, run, cost.WallSeconds, cost.CpuSeconds,
              cost.CpuSeconds / cost.WallSeconds, cost.PeakMegabytes, bench::LoadMark().c_str());
}

void PrintMedians(const TTarget& target, const char* run, const TRuns& runs) {
  std::printf("  %-17s %-10s wall %7.2f s  cpu %7.2f s  cores busy %.2f  peak %6.1f MiB\n",
              target.Name, run, Median(runs.Wall), Median(runs.Cpu), Median(runs.CoresBusy),
              Median(runs.Peak));
}

// Converts with one codec thread, then with the default, and keeps the ratios.
void MeasurePair(const std::string& input, TPair& pair) {
  const bench::TCost one =
      bench::MeasureInChild([&] { Convert(input, pair.OneThreadOutput, *pair.Target, 1); });
  PrintRun(*pair.Target, "one thread", one);
  const bench::TCost threaded =
      bench::MeasureInChild([&] { Convert(input, pair.DefaultOutput, *pair.Target, 0); });
  PrintRun(*pair.Target, "default", threaded);
  pair.OneThread.Add(one);
  pair.Default.Add(threaded);
  pair.SpeedUps.push_back(one.WallSeconds / threaded.WallSeconds);
  pair.CpuRatios.push_back(threaded.CpuSeconds / one.CpuSeconds);
  std::printf("  %-17s speed-up %.2fx  cpu %.2fx  peak %+.1f MiB\n", pair.Target->Name,
              pair.SpeedUps.back(), pair.CpuRatios.back(),
              threaded.PeakMegabytes - one.PeakMegabytes);
  std::fflush(stdout);
}

double KilobitsPerSecond(const std::string& path, double seconds) {
  return static_cast<double>(fs::file_size(path)) * 8.0 / seconds / 1000;
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 67.0;
  const fs::path folder = argc > 3 ? argv[3] : "/tmp/kv-bench-threads";
  if (!medialib::LoadMediaLibraries("", true)) {
    std::fprintf(stderr, "media libraries: %s\n", medialib::LoadError().c_str());
    return 1;
  }
  ff::av_log_set_level(AV_LOG_QUIET);
  try {
    fs::create_directories(folder);
    const std::string input =
        (folder / ("in-720p-natural-" + std::to_string(static_cast<int>(seconds)) + "s.mp4"))
            .string();
    if (!fs::exists(input)) {
      std::printf("generating %s ...\n", input.c_str());
      std::fflush(stdout);
      clipgen::TClipSpec spec;
      spec.Container = "mp4";
      spec.Width = 1280;
      spec.Height = 720;
      spec.DurationSeconds = seconds;
      spec.Picture = clipgen::TPicture::pcNaturalScene;
      const std::string partial = input + ".part.mp4";
      // In a child, so that the encoder's memory does not become the floor
      // of the figures below.
      bench::MeasureInChild([&] { clipgen::WriteClip(partial, spec); });
      fs::rename(partial, input);
    }

    std::vector<TPair> pairs;
    for (const TTarget& target : kTargets) {
      const auto output = [&](const char* run) {
        return (folder / (std::string(run) + "." + target.Extension)).string();
      };
      pairs.push_back({&target, output("one-thread"), output("default"), {}, {}, {}, {}});
    }
    std::printf("input: %.0f s of 1280x720 25 fps H.264 + AAC, a natural scene; %d cores "
                "available\n",
                seconds,
                platform::AvailableCores());
    for (int round = 1; round <= rounds; ++round) {
      std::printf("round %d of %d %s\n", round, rounds, bench::LoadMark().c_str());
      for (TPair& pair : pairs)
        MeasurePair(input, pair);
    }
    std::printf("at the end %s\n", bench::LoadMark().c_str());

    std::vector<std::string> outputs;
    for (const TPair& pair : pairs) {
      outputs.push_back(pair.OneThreadOutput);
      outputs.push_back(pair.DefaultOutput);
    }
    const std::vector<double> psnr = LumaPsnr(input, outputs);
    std::printf("medians of %d rounds, and the outputs of the last:\n", rounds);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const TPair& pair = pairs[i];
      PrintMedians(*pair.Target, "one thread", pair.OneThread);
      PrintMedians(*pair.Target, "default", pair.Default);
      std::printf("  %-17s speed-up %.2fx  cpu %.2fx  kbit/s %.0f -> %.0f  "
                  "PSNR-Y %.2f -> %.2f dB\n",
                  pair.Target->Name, Median(pair.SpeedUps), Median(pair.CpuRatios),
                  KilobitsPerSecond(pair.OneThreadOutput, seconds),
                  KilobitsPerSecond(pair.DefaultOutput, seconds), psnr[2 * i], psnr[2 * i + 1]);
    }
    for (const std::string& output : outputs)
      fs::remove(output);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_codec_threads: %s\n", error.what());
    return 1;
  }
  return 0;
}
