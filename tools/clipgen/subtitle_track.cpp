/*
 * Encodes a subtitle stream for a synthetic clip: one event every 500 ms, shown for 400 ms and cut
 * at the clip's end. Text codecs get an ASS style sheet at setup and ASS event lines; bitmap
 * codecs get a black box with the event number drawn in the test pattern's digit font. Index is
 * the only moving state: WriteNext encodes event Index and advances it, and Done and NextSeconds
 * read it.
 */
#include "platform/text_format.h"
#include "tools/clipgen/clip_tracks.h"
#include "tools/clipgen/test_pattern.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace clipgen {

namespace {

// One event every half second, shown for 400 ms: "Subtitle 1", "Subtitle 2", ...
constexpr int64_t kEventPeriodMs = 500, kEventLengthMs = 400;

// The style sheet text encoders parse before they take events.
constexpr char kAssHeader[] = "[Script Info]\n"
                              "ScriptType: v4.00+\n"
                              "PlayResX: 384\n"
                              "PlayResY: 288\n"
                              "\n"
                              "[V4+ Styles]\n"
                              "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                              "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, "
                              "ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
                              "Alignment, MarginL, MarginR, MarginV, Encoding\n"
                              "Style: Default,Sans,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,"
                              "0,0,1,1,0,2,10,10,10,1\n"
                              "\n"
                              "[Events]\n"
                              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                              "Effect, Text\n";

// Palette of a bitmap event: transparent, black box, white digits.
constexpr uint32_t kBitmapPalette[4] = {0x00000000, 0xFF101010, 0xFFEBEBEB, 0xFF808080};
// For event 12 the box is 2 * 6 * 2 - 2 + 8 = 30 pixels wide and 7 * 2 + 8 = 22 high.
constexpr int kBitmapScale = 2, kBitmapMargin = 4;

class TSubtitleTrack : public TEncoderTrack {
public:
  TSubtitleTrack(const TTrackTarget& target, const AVCodec& codec, const TClipSpec& spec)
      : TEncoderTrack(target, codec) {
    const AVCodecDescriptor* descriptor = ff::avcodec_descriptor_get(codec.id);
    // Codecs without a descriptor are treated as text.
    Bitmap = descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB);
    Codec->time_base = {1, 1000};
    Codec->width = spec.Width;
    Codec->height = spec.Height;
    if (!Bitmap) {
      // Freed with the context, so it must come from the library's allocator.
      Codec->subtitle_header = static_cast<uint8_t*>(ff::av_malloc(sizeof kAssHeader));
      if (!Codec->subtitle_header)
        FailWriting(target.FileName, "out of memory setting up encoder " + std::string(codec.name));
      std::memcpy(Codec->subtitle_header, kAssHeader, sizeof kAssHeader);
      // The copy includes the terminating zero; the size given to the encoder leaves it out.
      Codec->subtitle_header_size = static_cast<int>(sizeof kAssHeader - 1);
    }
    // Opened only after the time base, size and header are set, since the encoder takes them at
    // opening.
    Open();
    // A 2.3 s clip gives 2300 ms: events start at 0, 500, ..., 2000, five in all, the last shown
    // for 300 ms.
    EndMs = std::llround(spec.DurationSeconds * 1000);
  }

  // A zero or negative duration gives no events.
  bool Done() const override { return Index * kEventPeriodMs >= EndMs; }
  double NextSeconds() const override { return static_cast<double>(Index * kEventPeriodMs) / 1000; }
  // Events are whole packets; nothing is held back.
  void Finish() override {}

  void WriteNext() override {
    const int64_t number = Index + 1;
    // The event, its rect list, the line and the pixels are all locals, used only by the encode
    // call below.
    AVSubtitleRect rect{};
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle event{};
    event.num_rects = 1;
    event.rects = rects;
    std::string line;
    std::vector<uint8_t> pixels;
    if (Bitmap) {
      DrawEventBitmap(rect, pixels, number);
    } else {
      // The event line as the text encoders take it: ReadOrder, Layer,
      // Style, Name, MarginL, MarginR, MarginV, Effect, Text.
      line = platform::FormatText("%lld,0,Default,,0,0,0,,Subtitle %lld",
                                  static_cast<long long>(Index), static_cast<long long>(number));
      rect.type = SUBTITLE_ASS;
      rect.ass = line.data();
      // Format 1 marks a text event; bitmap events keep the zeroed 0.
      event.format = 1;
    }
    const int64_t startMs = Index * kEventPeriodMs;
    const int64_t lengthMs = std::min(kEventLengthMs, EndMs - startMs);
    event.end_display_time = static_cast<uint32_t>(lengthMs);
    // The event time goes in kMicrosecondBase, while the packet below keeps milliseconds, the
    // codec's time base.
    event.pts = ff::av_rescale_q(startMs, {1, 1000}, kMicrosecondBase);
    std::vector<uint8_t> buffer(64 * 1024);
    // The 64 KiB buffer bounds one encoded event; a negative result stops writing.
    const int size = ff::avcodec_encode_subtitle(Codec.get(), buffer.data(),
                                                 static_cast<int>(buffer.size()), &event);
    if (size < 0)
      FailWriting(Target.FileName, "encoder " + std::string(Encoder.name) + " failed", size);
    if (int code = ff::av_new_packet(Packet.get(), size); code < 0)
      FailWriting(Target.FileName, "out of memory for a subtitle packet", code);
    std::memcpy(Packet->data, buffer.data(), static_cast<std::size_t>(size));
    // Each event is one key packet with no reordering, so pts and dts match.
    Packet->pts = Packet->dts = startMs;
    Packet->duration = lengthMs;
    Packet->flags |= AV_PKT_FLAG_KEY;
    WritePacket();
    ++Index;
  }

private:
  // A black box with the event number in white near the picture's bottom.
  void DrawEventBitmap(AVSubtitleRect& rect, std::vector<uint8_t>& pixels, int64_t number) {
    rect.type = SUBTITLE_BITMAP;
    rect.w = NumberWidth(number, kBitmapScale) + 2 * kBitmapMargin;
    rect.h = NumberHeight(kBitmapScale) + 2 * kBitmapMargin;
    // Centred and 8 pixels above the bottom, clamped to 0 when the box is larger than the picture.
    rect.x = std::max(0, (Codec->width - rect.w) / 2);
    rect.y = std::max(0, Codec->height - rect.h - 8);
    // Palette index 1 fills the box and the digits use index 2; index 0 (transparent) and index 3
    // go unused.
    pixels.assign(static_cast<std::size_t>(rect.w * rect.h), 1);
    DrawNumber({pixels.data(), rect.w, rect.w, rect.h}, kBitmapMargin, kBitmapMargin, kBitmapScale,
               number, 2);
    rect.nb_colors = 4;
    rect.data[0] = pixels.data();
    rect.linesize[0] = rect.w;
    // The encoder only reads the palette.
    rect.data[1] = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(kBitmapPalette));
  }

  bool Bitmap = false;
  // Index counts the events written so far; EndMs is the clip length in milliseconds.
  int64_t EndMs = 0, Index = 0;
};

} // namespace

// The only way to build the track, since the class is file-local.
std::unique_ptr<TClipTrack> MakeSubtitleTrack(const TTrackTarget& target, const AVCodec& codec,
                                              const TClipSpec& spec) {
  return std::make_unique<TSubtitleTrack>(target, codec, spec);
}

} // namespace clipgen
