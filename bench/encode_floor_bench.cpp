// bench_encode_floor: what the engine costs over the least a conversion can
// do. The floor is a plain decode -> convert -> encode -> mux loop written
// straight on the library API, with no synchronisation, no FIFO of bytes and
// no options; the engine converts the same input with the same encoder
// settings (one codec thread each). Each run happens in a child process so
// that its CPU time and peak memory are its own.
//
// Usage: bench_encode_floor [SECONDS]   (length of the 720p clip, default 10)

#include "bench/conversion_targets.h"
#include "bench/process_cost.h"
#include "engine/session.h"
#include "medialib/ff.h"
#include "medialib/media_library.h"
#include "tools/clipgen/clip_generator.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

using bench::Check;
using bench::kAudioBitRate;
using bench::kTargets;
using bench::kVideoBitRate;
using bench::TTarget;

// ---- The floor ----------------------------------------------------------

struct TFloorStream {
  AVStream* In = nullptr;
  AVStream* Out = nullptr;
  medialib::TCodecContextPtr Decoder, Encoder;
  int64_t NextPts = 0; // encoder time base
};

// Sends one frame, or a null frame to flush, then takes every packet the encoder has ready. The
// loop ends on any non-zero return, whether the encoder needs more input or is at its end. Each
// packet is moved from the encoder's time base to the output stream's time base before the
// interleaved write.
void WritePackets(AVFormatContext* out, TFloorStream& s, const AVFrame* frame, AVPacket* packet) {
  Check(ff::avcodec_send_frame(s.Encoder.get(), frame), "avcodec_send_frame");
  while (ff::avcodec_receive_packet(s.Encoder.get(), packet) == 0) {
    ff::av_packet_rescale_ts(packet, s.Encoder->time_base, s.Out->time_base);
    packet->stream_index = s.Out->index;
    Check(ff::av_interleaved_write_frame(out, packet), "av_interleaved_write_frame");
  }
}

// The steps run in a fixed order: open the input, build one decoder and encoder per stream, open
// the file, write the header, then read, decode, encode and mux. After that come the decoder
// flush, the last short audio chunk, the encoder flush and the trailer.
void RunFloor(const std::string& inPath, const std::string& outPath, const TTarget& target) {
  AVFormatContext* rawIn = nullptr;
  Check(ff::avformat_open_input(&rawIn, inPath.c_str(), nullptr, nullptr), "open input");
  medialib::TInputContextPtr in(rawIn);
  Check(ff::avformat_find_stream_info(rawIn, nullptr), "find stream info");
  AVFormatContext* rawOut = nullptr;
  Check(ff::avformat_alloc_output_context2(&rawOut, nullptr, nullptr, outPath.c_str()), "output");
  medialib::TOutputContextPtr out(rawOut);

  // The slot is chosen by media type: a video stream goes to 0 and an audio stream to 1, and other
  // types are skipped.
  TFloorStream streams[2]; // video, audio
  for (unsigned i = 0; i < rawIn->nb_streams; ++i) {
    AVStream* st = rawIn->streams[i];
    const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (!video && st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
      continue;
    TFloorStream& s = streams[video ? 0 : 1];
    s.In = st;
    const AVCodec* decoder = ff::avcodec_find_decoder(st->codecpar->codec_id);
    s.Decoder.reset(ff::avcodec_alloc_context3(decoder));
    ff::avcodec_parameters_to_context(s.Decoder.get(), st->codecpar);
    // One thread per codec matches the engine's SetCodecThreads(1), so both runs do the same work.
    s.Decoder->thread_count = 1;
    Check(ff::avcodec_open2(s.Decoder.get(), decoder, nullptr), "open decoder");
    const AVCodec* encoder =
        ff::avcodec_find_encoder_by_name(video ? target.VideoEncoder : target.AudioEncoder);
    s.Encoder.reset(ff::avcodec_alloc_context3(encoder));
    AVCodecContext* enc = s.Encoder.get();
    enc->thread_count = 1;
    if (video) {
      enc->width = s.Decoder->width;
      enc->height = s.Decoder->height;
      enc->pix_fmt = AV_PIX_FMT_YUV420P;
      // The time base is the inverse of the frame rate, so a 30/1 rate gives 1/30 and NextPts
      // counts one tick per frame.
      enc->time_base = av_inv_q(st->r_frame_rate);
      enc->framerate = st->r_frame_rate;
      enc->bit_rate = kVideoBitRate;
    } else {
      enc->sample_rate = s.Decoder->sample_rate;
      ff::av_channel_layout_copy(&enc->ch_layout, &s.Decoder->ch_layout);
      // This is the first sample format the encoder lists; the resampler converts into it.
      enc->sample_fmt = encoder->sample_fmts[0];
      // The time base is one tick per sample, so at 44100 Hz a chunk of 1024 samples advances the
      // pts by 1024.
      enc->time_base = {1, enc->sample_rate};
      enc->bit_rate = kAudioBitRate;
    }
    // Containers that keep codec headers at file level need the encoder to put them in extradata.
    if (rawOut->oformat->flags & AVFMT_GLOBALHEADER)
      enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(ff::avcodec_open2(enc, encoder, nullptr), "open encoder");
    s.Out = ff::avformat_new_stream(rawOut, nullptr);
    Check(ff::avcodec_parameters_from_context(s.Out->codecpar, enc), "parameters");
    // This is only a request: avformat_write_header may pick another time base, which is why
    // WritePackets rescales with the stream's value.
    s.Out->time_base = enc->time_base;
  }
  // The file is opened only after every output stream exists, because the header describes all of
  // them.
  Check(ff::avio_open(&rawOut->pb, outPath.c_str(), AVIO_FLAG_WRITE), "avio_open");
  Check(ff::avformat_write_header(rawOut, nullptr), "write header");

  TFloorStream& audio = streams[1];
  SwrContext* rawSwr = nullptr;
  // The resampler converts from the decoder's layout, format and rate to the encoder's.
  Check(ff::swr_alloc_set_opts2(&rawSwr, &audio.Encoder->ch_layout, audio.Encoder->sample_fmt,
                                audio.Encoder->sample_rate, &audio.Decoder->ch_layout,
                                audio.Decoder->sample_fmt, audio.Decoder->sample_rate, 0, nullptr),
        "swr");
  medialib::TResamplerPtr swr(rawSwr);
  Check(ff::swr_init(rawSwr), "swr_init");
  // 4096 is only the starting capacity; av_audio_fifo_write grows the FIFO as it fills.
  medialib::TAudioFifoPtr fifo(ff::av_audio_fifo_alloc(audio.Encoder->sample_fmt,
                                                       audio.Encoder->ch_layout.nb_channels, 4096));

  medialib::TPacketPtr packet(ff::av_packet_alloc());
  medialib::TPacketPtr encoded(ff::av_packet_alloc());
  medialib::TFramePtr frame(ff::av_frame_alloc());
  medialib::TFramePtr chunk(ff::av_frame_alloc());
  // The encoder takes frames of exactly this many samples, so the FIFO regroups the resampler's
  // output into chunks of that size.
  const int frameSize = audio.Encoder->frame_size;
  // Full frames are encoded while the FIFO holds enough samples; when last is true, the remainder
  // goes out as one shorter chunk. With 2500 samples and a frame size of 1024, two chunks are sent
  // and 452 samples wait until the final call.
  auto encodeAudio = [&](bool last) {
    while (ff::av_audio_fifo_size(fifo.get()) >= frameSize ||
           (last && ff::av_audio_fifo_size(fifo.get()) > 0)) {
      ff::av_frame_unref(chunk.get());
      chunk->nb_samples = std::min(frameSize, ff::av_audio_fifo_size(fifo.get()));
      chunk->format = audio.Encoder->sample_fmt;
      chunk->sample_rate = audio.Encoder->sample_rate;
      ff::av_channel_layout_copy(&chunk->ch_layout, &audio.Encoder->ch_layout);
      Check(ff::av_frame_get_buffer(chunk.get(), 0), "audio frame");
      ff::av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(chunk->data), chunk->nb_samples);
      // The pts comes from the running sample count, so the input's audio timestamps are not used.
      chunk->pts = audio.NextPts;
      audio.NextPts += chunk->nb_samples;
      WritePackets(rawOut, audio, chunk.get(), encoded.get());
    }
  };
  auto drainDecoder = [&](TFloorStream& s) {
    while (ff::avcodec_receive_frame(s.Decoder.get(), frame.get()) == 0) {
      if (&s == &streams[0]) {
        // Video pts is the frame count. pict_type is cleared so the encoder chooses its own frame
        // types instead of copying the decoder's.
        frame->pts = s.NextPts++;
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        WritePackets(rawOut, s, frame.get(), encoded.get());
      } else {
        // This is the resampler's upper bound, including samples it still holds. Only the got
        // samples actually produced go into the FIFO.
        const int room = ff::swr_get_out_samples(rawSwr, frame->nb_samples);
        ff::av_frame_unref(chunk.get());
        chunk->nb_samples = room;
        chunk->format = audio.Encoder->sample_fmt;
        ff::av_channel_layout_copy(&chunk->ch_layout, &audio.Encoder->ch_layout);
        Check(ff::av_frame_get_buffer(chunk.get(), 0), "audio frame");
        const int got =
            ff::swr_convert(rawSwr, chunk->data, room,
                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        ff::av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(chunk->data), got);
        encodeAudio(false);
      }
      ff::av_frame_unref(frame.get());
    }
  };
  // Each packet goes to the decoder of its stream; packets from skipped streams are only
  // unreferenced.
  while (ff::av_read_frame(rawIn, packet.get()) >= 0) {
    for (TFloorStream& s : streams)
      if (s.In && s.In->index == packet->stream_index) {
        Check(ff::avcodec_send_packet(s.Decoder.get(), packet.get()), "decode");
        drainDecoder(s);
      }
    ff::av_packet_unref(packet.get());
  }
  // A null packet puts each decoder into draining mode, so the frames it still holds come out
  // here.
  for (TFloorStream& s : streams) {
    ff::avcodec_send_packet(s.Decoder.get(), nullptr);
    drainDecoder(s);
  }
  // This runs after both decoders are drained, so the short final chunk holds the very last
  // samples.
  encodeAudio(true);
  // A null frame flushes each encoder before the trailer is written.
  for (TFloorStream& s : streams)
    WritePackets(rawOut, s, nullptr, encoded.get());
  Check(ff::av_write_trailer(rawOut), "write trailer");
}

// ---- The engine ---------------------------------------------------------

void RunEngine(const std::string& inPath, const std::string& outPath, const TTarget& target) {
  // The session is given this lock on construction.
  std::mutex codecLock;
  engine::TCustomFFmpegHlpr session(codecLock);
  session.Prepare();
  session.SetVerbosity(-1);
  session.SetCodecThreads(1); // like the floor: one thread per codec, decoding then encoding
  // Failures become exceptions carrying the session's error text.
  if (!session.OpenInputFile(inPath))
    throw std::runtime_error(session.ErrorText);
  // The options are newline-separated key=value lines with the same encoders and bit rates the
  // floor uses.
  session.ApplyOptionLines(
      std::string("vcodec=") + target.VideoEncoder + "\nacodec=" + target.AudioEncoder +
      "\nb=" + std::to_string(kVideoBitRate) + "\nab=" + std::to_string(kAudioBitRate));
  if (!session.CreateOutputFile(outPath))
    throw std::runtime_error(session.ErrorText);
  session.Start(false, platform::TConvertPriority::tpNormal);
}

// The fastest of `rounds` runs (the machine's noise only ever adds), with
// the size of what it wrote.
struct TBest {
  bench::TCost Cost;
  uintmax_t OutputBytes = 0;
};

// Each round runs in a child process through MeasureInChild, and the cost with the lowest wall
// time is kept. With runs of 2.1, 1.9 and 2.0 s, the 1.9 s run's cost is returned.
TBest Best(int rounds, const std::function<void()>& run, const std::string& outPath) {
  TBest best;
  for (int i = 0; i < rounds; ++i) {
    const bench::TCost cost = bench::MeasureInChild(run);
    // The first round seeds best, so later rounds only need to compare.
    if (i == 0 || cost.WallSeconds < best.Cost.WallSeconds)
      best.Cost = cost;
  }
  // This is the size of the file left by the last round; every round writes to the same path.
  best.OutputBytes = std::filesystem::file_size(outPath);
  return best;
}

} // namespace

int main(int argc, char** argv) {
  // std::atof turns text that is not a number into 0.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  // The libraries are loaded before any ff call, including the log level just below.
  if (!medialib::LoadMediaLibraries("", true)) {
    std::fprintf(stderr, "media libraries: %s\n", medialib::LoadError().c_str());
    return 1;
  }
  ff::av_log_set_level(AV_LOG_QUIET);
  // The process id in the folder name keeps concurrent runs apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv-bench-floor-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  try {
    clipgen::TClipSpec spec;
    spec.Container = "mp4";
    spec.Width = 1280;
    spec.Height = 720;
    spec.DurationSeconds = seconds;
    const std::string input = (dir / "in.mp4").string();
    // One clip is written and used by every target.
    clipgen::WriteClip(input, spec);
    std::printf("input: %.1f s of 1280x720 H.264 + AAC 44.1 kHz stereo, one codec thread\n",
                seconds);
    std::printf("%-18s %-6s %9s %9s %9s %10s\n", "target", "run", "wall s", "cpu s", "peak MB",
                "out kB");
    for (const TTarget& target : kTargets) {
      const std::string floorOut = (dir / (std::string("floor.") + target.Extension)).string();
      const std::string engineOut = (dir / (std::string("engine.") + target.Extension)).string();
      const TBest floor = Best(
          3, [&] { RunFloor(input, floorOut, target); }, floorOut);
      const TBest eng = Best(
          3, [&] { RunEngine(input, engineOut, target); }, engineOut);
      for (const auto& [name, f] : {std::pair{"floor", floor}, std::pair{"engine", eng}})
        std::printf("%-18s %-6s %9.3f %9.3f %9.1f %10.0f  %s\n", target.Name, name,
                    f.Cost.WallSeconds, f.Cost.CpuSeconds, f.Cost.PeakMegabytes,
                    f.OutputBytes / 1024.0, bench::LoadMark().c_str());
      // A ratio above 1 means the engine took longer; for example, 2.4 s against 2.0 s prints
      // 1.200. Peak is shown as a difference in MB.
      std::printf("%-18s ratio  wall %.3f  cpu %.3f  peak %+.1f MB\n", target.Name,
                  eng.Cost.WallSeconds / floor.Cost.WallSeconds,
                  eng.Cost.CpuSeconds / floor.Cost.CpuSeconds,
                  eng.Cost.PeakMegabytes - floor.Cost.PeakMegabytes);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_encode_floor: %s\n", error.what());
    // The temporary folder is removed on the error path as well as after success.
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
