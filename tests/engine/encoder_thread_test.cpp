// An encoder on a thread of its own: the packets it gives back are those a
// plain encode gives, in order; an encoder error or a failing writer ends it
// cleanly.
#include "engine/encoder_thread.h"
#include "medialib/ff.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 160, kHeight = 120, kFrames = 40;

medialib::TCodecContextPtr OpenEncoder(const char* name) {
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(name);
  if (!codec)
    throw std::runtime_error(std::string("no encoder ") + name);
  medialib::TCodecContextPtr encoder(ff::avcodec_alloc_context3(codec));
  if (codec->type == AVMEDIA_TYPE_VIDEO) {
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = {1, 25};
    encoder->max_b_frames = 2; // the encoder holds pictures back
    encoder->bit_rate = 400000;
  } else {
    encoder->sample_fmt = AV_SAMPLE_FMT_S16;
    encoder->sample_rate = 44100;
    ff::av_channel_layout_default(&encoder->ch_layout, 2);
    encoder->time_base = {1, 44100};
    encoder->bit_rate = 128000;
  }
  if (ff::avcodec_open2(encoder.get(), codec, nullptr) < 0)
    throw std::runtime_error(std::string("cannot open ") + name);
  return encoder;
}

// Picture `index` of a moving gradient.
medialib::TFramePtr Picture(int index) {
  medialib::TFramePtr frame(ff::av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = kWidth;
  frame->height = kHeight;
  ff::av_frame_get_buffer(frame.get(), 0);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? kHeight : kHeight / 2;
    const int columns = plane == 0 ? kWidth : kWidth / 2;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x)
        frame->data[plane][y * frame->linesize[plane] + x] =
            static_cast<uint8_t>(x * 2 + y + index * 3 + plane * 50);
  }
  frame->pts = index;
  return frame;
}

medialib::TFramePtr Samples(int count) {
  medialib::TFramePtr frame(ff::av_frame_alloc());
  frame->format = AV_SAMPLE_FMT_S16;
  frame->sample_rate = 44100;
  frame->nb_samples = count;
  ff::av_channel_layout_default(&frame->ch_layout, 2);
  ff::av_frame_get_buffer(frame.get(), 0);
  ff::av_samples_set_silence(frame->data, 0, count, 2, AV_SAMPLE_FMT_S16);
  frame->pts = 0;
  return frame;
}

struct TPacketRecord {
  int64_t Pts;
  std::vector<uint8_t> Bytes;
  bool operator==(const TPacketRecord&) const = default;
};

TPacketRecord RecordOf(const AVPacket& packet) {
  return {packet.pts, std::vector<uint8_t>(packet.data, packet.data + packet.size)};
}

std::vector<TPacketRecord> EncodeDirectly(const char* name) {
  medialib::TCodecContextPtr encoder = OpenEncoder(name);
  medialib::TPacketPtr packet(ff::av_packet_alloc());
  std::vector<TPacketRecord> packets;
  for (int i = 0; i <= kFrames; ++i) {
    const medialib::TFramePtr frame = i < kFrames ? Picture(i) : nullptr;
    ff::avcodec_send_frame(encoder.get(), frame.get());
    while (ff::avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
      packets.push_back(RecordOf(*packet));
      ff::av_packet_unref(packet.get());
    }
  }
  return packets;
}

class EncoderThread : public ::testing::Test {
protected:
  void SetUp() override { testsupport::LoadLibrariesOrFail(); }
};

TEST_F(EncoderThread, GivesBackThePacketsOfAPlainEncodeInOrder) {
  const std::vector<TPacketRecord> expected = EncodeDirectly("mpeg4");
  ASSERT_EQ(expected.size(), static_cast<size_t>(kFrames));

  medialib::TCodecContextPtr encoder = OpenEncoder("mpeg4");
  std::vector<TPacketRecord> packets;
  const auto sink = [&](AVPacket& packet, const std::string& stats) {
    EXPECT_EQ(stats, ""); // no two-pass statistics were asked for
    packets.push_back(RecordOf(packet));
  };
  {
    engine::TEncoderThread thread(*encoder, 2);
    for (int i = 0; i < kFrames; ++i) {
      // The picture is reused at once: the queue holds its own reference.
      medialib::TFramePtr frame = Picture(i);
      ASSERT_EQ(thread.Send(frame.get(), sink), 0);
      ff::av_frame_unref(frame.get());
      if (i == kFrames / 2) {
        // Every picture given so far is encoded and its packet handed on, as
        // a plain encoder would have by now: all but the two it holds back.
        thread.CatchUp(sink);
        EXPECT_EQ(packets.size(), static_cast<size_t>(i + 1 - 2));
      }
    }
    ASSERT_EQ(thread.Send(nullptr, sink), 0);
    EXPECT_EQ(thread.Send(nullptr, sink), 0); // ended already: nothing more
  }
  EXPECT_EQ(packets, expected);
}

TEST_F(EncoderThread, AnEncoderErrorEndsTheThreadAndIsReportedFromThenOn) {
  medialib::TCodecContextPtr encoder = OpenEncoder("mp2");
  engine::TEncoderThread thread(*encoder, 2);
  const auto sink = [](AVPacket&, const std::string&) {};
  // A whole frame, then one longer than the encoder takes (1152 samples):
  // queued, it fails on the encoder's thread.
  ASSERT_EQ(thread.Send(Samples(encoder->frame_size).get(), sink), 0);
  ASSERT_EQ(thread.Send(Samples(encoder->frame_size * 2).get(), sink), 0);
  // The end waits for the encoder, which has met the error by then.
  EXPECT_EQ(thread.Send(nullptr, sink), AVERROR(EINVAL));
  EXPECT_EQ(thread.Send(Samples(encoder->frame_size).get(), sink), AVERROR(EINVAL));
}

TEST_F(EncoderThread, AWriterThatRaisesLeavesSendAndTheThreadStillEnds) {
  medialib::TCodecContextPtr encoder = OpenEncoder("mpeg4");
  int sendsBeforeFailure = 0;
  {
    engine::TEncoderThread thread(*encoder, 2);
    const auto sink = [](AVPacket&, const std::string&) { throw std::runtime_error("disk full"); };
    try {
      for (; sendsBeforeFailure < kFrames; ++sendsBeforeFailure)
        thread.Send(Picture(sendsBeforeFailure).get(), sink);
      thread.Send(nullptr, sink);
      ADD_FAILURE() << "the writer's exception did not leave Send";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "disk full");
    }
    // Frames may still be queued: the thread is ended and joined here.
  }
  EXPECT_LT(sendsBeforeFailure, kFrames);
}

} // namespace
