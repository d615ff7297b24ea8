/*
 * Opens a media file with libavformat and describes each stream from its codec parameters and
 * stream header. With decodeAll it also reads every packet, each stream using a single-threaded
 * decoder of its own. Those reads count packets, frames, interlaced pictures and errors, and
 * measure each stream's span from packet timestamps. ProbeMedia first fills TMediaInfo::Streams
 * with one entry per stream index through DescribeStream. ReadAllPackets then updates those same
 * entries by index, replacing a stream's start and duration with what its packets show.
 */
#include "tests/support/media_probe.h"

#include "medialib/owners.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace testsupport {

namespace {

std::string ErrorText(int code) {
  // The zeroed buffer keeps the text terminated even when av_strerror does not know the code.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  ff::av_strerror(code, text, sizeof text);
  return text;
}

// The decoder of one stream and the span its packets cover.
struct TStreamReader {
  medialib::TCodecContextPtr Decoder;
  // These start values mean the first timestamp seen replaces both. If no packet carries a
  // timestamp, EndTime stays below FirstTime and the header's start and duration are kept.
  int64_t FirstTime = std::numeric_limits<int64_t>::max();
  int64_t EndTime = std::numeric_limits<int64_t>::min();
};

TStreamInfo DescribeStream(const AVStream& stream) {
  const AVCodecParameters& par = *stream.codecpar;
  TStreamInfo info;
  info.Type = par.codec_type;
  info.Codec = ff::avcodec_get_name(par.codec_id);
  info.CodecId = par.codec_id;
  info.CodecTag = par.codec_tag;
  info.Width = par.width;
  info.Height = par.height;
  if (par.codec_type == AVMEDIA_TYPE_VIDEO && par.format >= 0)
    info.PixelFormat = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(par.format));
  info.FrameRate = stream.r_frame_rate;
  info.FieldOrder = par.field_order;
  info.SampleRate = par.sample_rate;
  info.Channels = par.ch_layout.nb_channels;
  info.BitRate = par.bit_rate;
  // Header durations are in the stream's time base: 90000 ticks at 1/90000 give 1.0 s.
  if (stream.duration != AV_NOPTS_VALUE)
    info.DurationSeconds =
        static_cast<double>(stream.duration) * stream.time_base.num / stream.time_base.den;
  if (stream.start_time != AV_NOPTS_VALUE)
    info.StartSeconds =
        static_cast<double>(stream.start_time) * stream.time_base.num / stream.time_base.den;
  if (const AVDictionaryEntry* language = ff::av_dict_get(stream.metadata, "language", nullptr, 0))
    info.Language = language->value;
  info.ColorPrimaries = par.color_primaries;
  info.ColorTransfer = par.color_trc;
  info.ColorSpace = par.color_space;
  info.ColorRange = par.color_range;
  size_t size = 0;
  // A display matrix is 3x3 int32 values; shorter side data is ignored.
  if (const uint8_t* matrix =
          ff::av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
      matrix && size >= 9 * sizeof(int32_t)) {
    // The angle is rounded and brought into 0..359: -90 gives -90 % 360 = -90, then +360 and % 360
    // give 270. A NaN angle leaves Rotation at 0.
    const double degrees = ff::av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isnan(degrees))
      info.Rotation = (static_cast<int>(std::lround(degrees)) % 360 + 360) % 360;
  }
  return info;
}

// Returns null when no decoder exists or it cannot be set up or opened; ReadAllPackets then counts
// every packet of that stream as a decode error.
medialib::TCodecContextPtr OpenDecoder(const AVStream& stream) {
  const AVCodec* codec = ff::avcodec_find_decoder(stream.codecpar->codec_id);
  if (!codec)
    return nullptr;
  medialib::TCodecContextPtr decoder(ff::avcodec_alloc_context3(codec));
  if (!decoder || ff::avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0)
    return nullptr;
  // The packet time base lets the decoder read packet timestamps in the stream's units.
  // thread_count 1 turns off threaded decoding.
  decoder->pkt_timebase = stream.time_base;
  decoder->thread_count = 1;
  if (ff::avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return nullptr;
  return decoder;
}

// Feeds one packet (nullptr: the end) to an audio or video decoder and
// counts what comes out.
void Decode(AVCodecContext& decoder, const AVPacket* packet, AVFrame& frame, TStreamInfo& info) {
  // A rejected packet counts one error and is dropped. A null packet puts the decoder into
  // draining, after which frames come out until AVERROR_EOF.
  if (ff::avcodec_send_packet(&decoder, packet) < 0) {
    ++info.DecodeErrors;
    return;
  }
  for (;;) {
    int code = ff::avcodec_receive_frame(&decoder, &frame);
    // EAGAIN (needs more input) and EOF (fully drained) are the normal ends of the loop, not
    // errors.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
      return;
    if (code < 0) {
      ++info.DecodeErrors;
      return;
    }
    ++info.DecodedFrames;
    info.InterlacedFrames += frame.interlaced_frame != 0;
    // Unreferencing lets the same frame be reused by the next receive.
    ff::av_frame_unref(&frame);
  }
}

// Subtitles use the one-call decode API. A packet that yields no subtitle (got 0) is not an error,
// and only a produced subtitle is freed.
void DecodeSubtitle(AVCodecContext& decoder, AVPacket& packet, TStreamInfo& info) {
  AVSubtitle subtitle{};
  int got = 0;
  if (ff::avcodec_decode_subtitle2(&decoder, &subtitle, &got, &packet) < 0) {
    ++info.DecodeErrors;
    return;
  }
  if (got) {
    ++info.DecodedFrames;
    ff::avsubtitle_free(&subtitle);
  }
}

void ReadAllPackets(AVFormatContext& input, TMediaInfo& media) {
  // Readers are indexed like input.streams and media.Streams, which ProbeMedia has already filled
  // with one entry per stream.
  std::vector<TStreamReader> readers(input.nb_streams);
  for (unsigned i = 0; i < input.nb_streams; ++i)
    readers[i].Decoder = OpenDecoder(*input.streams[i]);
  medialib::TPacketPtr packet(ff::av_packet_alloc());
  medialib::TFramePtr frame(ff::av_frame_alloc());
  if (!packet || !frame)
    throw std::runtime_error("out of memory while probing");
  while (ff::av_read_frame(&input, packet.get()) >= 0) {
    const unsigned index = static_cast<unsigned>(packet->stream_index);
    TStreamInfo& info = media.Streams[index];
    TStreamReader& reader = readers[index];
    ++info.Packets;
    // The presentation time is preferred and the decode time used when it is missing. The end is
    // time + duration: 25 packets at 0..24, each lasting 1 in a 1/25 base, span 0 to 25, which is
    // 1 s.
    const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (time != AV_NOPTS_VALUE) {
      reader.FirstTime = std::min(reader.FirstTime, time);
      reader.EndTime = std::max(reader.EndTime, time + packet->duration);
    }
    // A stream without a decoder counts each of its packets as an error.
    if (!reader.Decoder)
      ++info.DecodeErrors;
    else if (info.Type == AVMEDIA_TYPE_SUBTITLE)
      DecodeSubtitle(*reader.Decoder, *packet, info);
    else
      Decode(*reader.Decoder, packet.get(), *frame, info);
    ff::av_packet_unref(packet.get());
  }
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    TStreamReader& reader = readers[i];
    TStreamInfo& info = media.Streams[i];
    // A null packet drains frames the decoder still holds, such as pictures delayed by B-frames.
    // Subtitle decoders are not drained.
    if (reader.Decoder && info.Type != AVMEDIA_TYPE_SUBTITLE)
      Decode(*reader.Decoder, nullptr, *frame, info);
    // Only a span longer than zero replaces the header's start and duration.
    if (reader.EndTime > reader.FirstTime) {
      const AVRational base = input.streams[i]->time_base;
      info.StartSeconds = static_cast<double>(reader.FirstTime) * base.num / base.den;
      info.DurationSeconds =
          static_cast<double>(reader.EndTime - reader.FirstTime) * base.num / base.den;
    }
  }
}

} // namespace

int TMediaInfo::CountOf(AVMediaType type) const {
  return static_cast<int>(std::count_if(Streams.begin(), Streams.end(),
                                        [type](const TStreamInfo& s) { return s.Type == type; }));
}

// Returns the first matching stream in file order, or null when there is none.
const TStreamInfo* TMediaInfo::First(AVMediaType type) const {
  for (const TStreamInfo& s : Streams)
    if (s.Type == type)
      return &s;
  return nullptr;
}

TMediaInfo ProbeMedia(const std::string& path, bool decodeAll) {
  AVFormatContext* raw = nullptr;
  // Open and stream-info failures throw with the library's error text. The owner takes the context
  // at once, so it is closed when the second call throws.
  if (int code = ff::avformat_open_input(&raw, path.c_str(), nullptr, nullptr); code < 0)
    throw std::runtime_error("Could not open '" + path + "': " + ErrorText(code));
  medialib::TInputContextPtr input(raw);
  if (int code = ff::avformat_find_stream_info(input.get(), nullptr); code < 0)
    throw std::runtime_error("Could not read the streams of '" + path + "': " + ErrorText(code));
  TMediaInfo media;
  media.Format = input->iformat->name;
  if (input->duration != AV_NOPTS_VALUE)
    media.DurationSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
  // The container duration is in AV_TIME_BASE units (microseconds). Without decodeAll, only header
  // values are returned.
  for (unsigned i = 0; i < input->nb_streams; ++i)
    media.Streams.push_back(DescribeStream(*input->streams[i]));
  if (decodeAll)
    ReadAllPackets(*input, media);
  return media;
}

} // namespace testsupport
