/*
 * Opens a media file with the FFmpeg libraries, finds its first video stream and feeds that
 * stream's packets to a decoder until one frame comes out, which it returns. Each failure on the
 * way, from opening to decoding, throws std::runtime_error naming the path.
 */
#include "tests/support/first_picture.h"

#include "medialib/ff.h"

#include <stdexcept>

namespace testsupport {

medialib::TFramePtr DecodeFirstPicture(const std::string& path) {
  AVFormatContext* opened = nullptr;
  if (ff::avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
    throw std::runtime_error("cannot open " + path);
  medialib::TInputContextPtr input(opened);
  if (ff::avformat_find_stream_info(input.get(), nullptr) < 0)
    throw std::runtime_error("cannot read the streams of " + path);
  int index = -1;
  // The loop stops at the first video stream, so later video streams are never used.
  for (unsigned i = 0; i < input->nb_streams && index < 0; ++i)
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      index = static_cast<int>(i);
  if (index < 0)
    throw std::runtime_error("no pictures in " + path);
  const AVCodecParameters* par = input->streams[index]->codecpar;
  medialib::TCodecContextPtr decoder(
      ff::avcodec_alloc_context3(ff::avcodec_find_decoder(par->codec_id)));
  if (!decoder || ff::avcodec_parameters_to_context(decoder.get(), par) < 0 ||
      ff::avcodec_open2(decoder.get(), nullptr, nullptr) < 0)
    throw std::runtime_error("no decoder for " + path);
  medialib::TPacketPtr packet(ff::av_packet_alloc());
  medialib::TFramePtr frame(ff::av_frame_alloc());
  bool more = true;
  while (more) {
    // Packets of other streams are dropped without decoding. When reading ends, a null packet is
    // sent once to drain the decoder, which can still hand back a held frame before the loop ends.
    more = ff::av_read_frame(input.get(), packet.get()) >= 0;
    if (more && packet->stream_index != index) {
      ff::av_packet_unref(packet.get());
      continue;
    }
    ff::avcodec_send_packet(decoder.get(), more ? packet.get() : nullptr);
    ff::av_packet_unref(packet.get());
    // A packet may give no frame yet, as decoders can need several, so reading goes on until the
    // first frame is received.
    if (ff::avcodec_receive_frame(decoder.get(), frame.get()) == 0)
      return frame;
  }
  throw std::runtime_error("no picture decodes in " + path);
}

} // namespace testsupport
