// bench_codec_threads: what threading the codecs of one conversion gains on
// this machine. One 67 s 720p H.264 + AAC input (generated once, kept in the
// folder) is converted by the engine to AVI (MPEG-4 + MP3) and to MP4
// (libx264 + AAC), each with one codec thread and with the engine's default
// (every core), the two side by side, round after round. Prints wall time,
// CPU time, peak memory, bit rate and picture quality (PSNR of the luma
// against the input) of each, and the ratios.
//
// Usage: bench_codec_threads [ROUNDS [SECONDS [FOLDER]]]
//        (default 1 round, 67 s, /tmp/kv-bench-threads)

#include "bench/bench_measure.h"
#include "engine/session.h"
#include "medialib/ff.h"
#include "medialib/media_library.h"
#include "platform/cpu_cores.h"
#include "tools/clipgen/clip_generator.h"

#include <cmath>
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

struct TTarget {
  const char* Name;
  const char* Extension;
  const char* VideoEncoder;
  const char* AudioEncoder;
};

constexpr TTarget kTargets[] = {
    {"AVI MPEG-4 + MP3", "avi", "mpeg4", "libmp3lame"},
    {"MP4 H.264 + AAC", "mp4", "libx264", "aac"},
};
constexpr int64_t kVideoBitRate = 1500000;
constexpr int64_t kAudioBitRate = 128000;

void Check(int result, const char* what) {
  if (result < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff::av_strerror(result, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

// The converter's way of running one task; codecThreads 0 leaves the
// session's default.
void Convert(const std::string& input, const std::string& output, const TTarget& target,
             int codecThreads) {
  std::mutex codecLock;
  engine::TCustomFFmpegHlpr session(codecLock);
  session.Prepare();
  session.SetVerbosity(-1);
  if (codecThreads > 0)
    session.CodecThreads = codecThreads;
  if (!session.OpenInputFile(input))
    throw std::runtime_error(session.ErrorText);
  session.ApplyOptionLines(
      std::string("vcodec=") + target.VideoEncoder + "\nacodec=" + target.AudioEncoder +
      "\nb=" + std::to_string(kVideoBitRate) + "\nab=" + std::to_string(kAudioBitRate));
  if (!session.CreateOutputFile(output))
    throw std::runtime_error(session.ErrorText);
  session.Start(false, platform::TConvertPriority::tpNormal);
  if (!session.FinishedOk)
    throw std::runtime_error("the conversion to " + output + " did not finish");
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

struct TRow {
  const TTarget* Target;
  const char* Run;
  std::string Output;
  bench::TFigures Figures;
  double Psnr = 0;
};

void PrintRow(const TRow& row, double seconds) {
  const bench::TFigures& f = row.Figures;
  std::printf("%-17s %-10s %8.2f %8.2f %8.1f %8.0f %9.2f\n", row.Target->Name, row.Run,
              f.WallSeconds, f.CpuSeconds, f.PeakMb, f.OutputBytes * 8.0 / seconds / 1000,
              row.Psnr);
}

} // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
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
        (folder / ("in-720p-" + std::to_string(static_cast<int>(seconds)) + "s.mp4")).string();
    if (!fs::exists(input)) {
      std::printf("generating %s ...\n", input.c_str());
      std::fflush(stdout);
      clipgen::TClipSpec spec;
      spec.Container = "mp4";
      spec.Width = 1280;
      spec.Height = 720;
      spec.DurationSeconds = seconds;
      const std::string partial = input + ".part.mp4";
      // In a child, so that the encoder's memory does not become the floor
      // of the figures below.
      bench::Measure([&] { clipgen::WriteClip(partial, spec); }, partial);
      fs::rename(partial, input);
    }

    std::vector<TRow> rows;
    for (const TTarget& target : kTargets)
      for (const char* run : {"one thread", "default"})
        rows.push_back({&target,
                        run,
                        (folder / (std::string(target.Extension) + "-" +
                                   (run[0] == 'o' ? "one" : "default") + "." + target.Extension))
                            .string(),
                        {}});
    // Side by side: each round converts with one thread, then with the
    // default, so that both meet the same load of the machine.
    for (int round = 0; round < rounds; ++round)
      for (TRow& row : rows) {
        const int threads = row.Run[0] == 'o' ? 1 : 0;
        bench::KeepBest(
            row.Figures,
            bench::Measure([&] { Convert(input, row.Output, *row.Target, threads); }, row.Output),
            round == 0);
      }
    std::vector<std::string> outputs;
    for (const TRow& row : rows)
      outputs.push_back(row.Output);
    const std::vector<double> psnr = LumaPsnr(input, outputs);
    for (std::size_t i = 0; i < rows.size(); ++i)
      rows[i].Psnr = psnr[i];

    std::printf("input: %.0f s of 1280x720 25 fps H.264 + AAC; %d cores available; best of %d\n",
                seconds, platform::AvailableCores(), rounds);
    std::printf("%-17s %-10s %8s %8s %8s %8s %9s\n", "target", "run", "wall s", "cpu s", "peak MB",
                "kbit/s", "PSNR-Y dB");
    for (std::size_t i = 0; i + 1 < rows.size(); i += 2) {
      const TRow& one = rows[i];
      const TRow& threaded = rows[i + 1];
      PrintRow(one, seconds);
      PrintRow(threaded, seconds);
      std::printf("%-17s speed-up %.2fx  cpu %.2fx  peak %+.1f MB  PSNR %+.2f dB\n",
                  one.Target->Name, one.Figures.WallSeconds / threaded.Figures.WallSeconds,
                  threaded.Figures.CpuSeconds / one.Figures.CpuSeconds,
                  threaded.Figures.PeakMb - one.Figures.PeakMb, threaded.Psnr - one.Psnr);
    }
    for (const std::string& output : outputs)
      fs::remove(output);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_codec_threads: %s\n", error.what());
    return 1;
  }
  return 0;
}
