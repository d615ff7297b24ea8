// The video path: each decoded picture is (optionally) deinterlaced, kept in
// step with the output frame rate by dropping or duplicating it, cropped,
// scaled and padded to the encoder's picture, and encoded.
#include "engine/encoder_output.h"
#include "engine/picture_colours.h"
#include "engine/picture_ops.h"
#include "engine/transcode_state.h"
#include "medialib/ff.h"
#include "medialib/library_error_line.h"
#include "platform/text_format.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Errors go out at level 0, and only when the session has a log handler; without one the text is
// dropped.
void LogError(TCustomFFmpegHlpr& session, const char* text) {
  if (session.HasLogHandler())
    session.Log(0, text);
}

// How many times the picture goes to the encoder (0: dropped); moves
// SyncOpts for the sync methods that follow the input.
int FramesForPicture(TTranscodeRun& run, TOutputStreamState& ost, const TInputStreamState& ist) {
  TCustomFFmpegHlpr& session = run.Session;
  // The length of one output frame in seconds, e.g. a time base of 1/25 gives 0.04.
  const double frameSeconds = av_q2d(ost.Encoder->time_base);
  // In output frames, less the gaps left unfilled so far.
  const double position = SyncInputPts(run, ost) / frameSeconds - ost.SkippedGapFrames;
  int count = 1;
  if (session.VideoSyncMethod != TVideoSync::vsPassthrough) {
    // How far the input is ahead of the frames already sent, in output frames.
    const double vdelta = position - static_cast<double>(ost.SyncOpts);
    // More than about one frame behind the output: the picture is dropped. E.g. position 98.5 and
    // SyncOpts 100 give -1.5, so the count is 0.
    if (vdelta < -1.1) {
      count = 0;
    } else if (session.VideoSyncMethod == TVideoSync::vsVariableRate) {
      // Variable rate sends each picture once and moves the slot to the input's position, never
      // back. E.g. position 103.6 and SyncOpts 100 give 104.
      ost.SyncOpts = std::max<int64_t>(std::llround(position), ost.SyncOpts);
    } else if (vdelta > 1.1) {
      // The cap keeps llround within int64 for a huge jump. E.g. a vdelta of 3.4 asks for 3
      // copies.
      const int64_t wanted = std::llround(std::min(vdelta, 1e15));
      // The copies a gap may take: LongestFilledGap in frames, at least 2. E.g. 10 seconds at 0.04
      // gives 250.
      const int64_t most = std::max<int64_t>(
          2, std::llround(std::min(LongestFilledGap(run, ist) / frameSeconds, 1e9)));
      count = static_cast<int>(std::min(wanted, most));
      // The frames beyond that are not filled; SkippedGapFrames pulls later positions back by
      // them. E.g. 1000 wanted and 250 most send 250 copies and add 750, so the next picture is
      // not duplicated again.
      if (wanted > most) {
        ost.SkippedGapFrames += static_cast<double>(wanted - most);
        LogShortenedGap(session, ost, vdelta * frameSeconds, count * frameSeconds);
      }
    }
  } else {
    // An encoder refuses a timestamp that does not grow: a picture that
    // would land on the last one's slot is dropped.
    const int64_t slot = std::llround(position);
    // DoVideoOut leaves SyncOpts one past the last frame sent, so a slot equal to the last one is
    // dropped. E.g. after slot 10, SyncOpts is 11, and a picture at slot 10 is dropped while one
    // at 11 is kept. The first frame is always kept.
    if (ost.FrameNumber > 0 && slot < ost.SyncOpts)
      count = 0;
    else
      ost.SyncOpts = slot;
  }
  // Drops and duplicates are counted for the report.
  if (count == 0) {
    session.FramesDrop += 1;
    LogDetail(session, "*** drop!");
  } else if (count > 1) {
    session.FramesDup += count - 1;
    LogDetail(session, "*** %d dup!", count - 1);
  }
  return count;
}

// Makes the scale and pad target writable. The stream's encode frame lets go
// of the previous picture first; a buffer the encoder still holds is replaced
// by a fresh one, not copied, as scaling and padding draw every pixel anew.
bool PrepareTempPicture(TOutputStreamState& ost) {
  // Drops the encode frame's reference to TempPicture's buffer from the last picture, so the
  // buffer is writable unless the encoder still holds it.
  if (ost.EncodeFrame)
    ff::av_frame_unref(ost.EncodeFrame.get());
  AVFrame* temp = ost.TempPicture.get();
  if (ff::av_frame_is_writable(temp))
    return true;
  // av_frame_unref clears format and size, so they are saved and set again before the new buffer
  // is allocated.
  const int format = temp->format, width = temp->width, height = temp->height;
  ff::av_frame_unref(temp);
  temp->format = format;
  temp->width = width;
  temp->height = height;
  // False when no buffer can be allocated; the caller then raises.
  return ff::av_frame_get_buffer(temp, 0) >= 0;
}

// The picture the encoder gets, built in ost.EncodeFrame: a reference to the
// buffer that holds `final` (so the encoder may keep it), with its planes.
AVFrame* BuildEncodeFrame(TTranscodeRun& run, TOutputStreamState& ost, const TInputStreamState& ist,
                          const AVFrame& owner, const TPictureView& final, const AVFrame& input) {
  TCustomFFmpegHlpr& session = run.Session;
  if (!ost.EncodeFrame)
    ost.EncodeFrame.reset(ff::av_frame_alloc());
  AVFrame* frame = ost.EncodeFrame.get();
  if (!frame)
    throw FFMpegException("Video encoding failed");
  ff::av_frame_unref(frame);
  // A reference keeps the pixels alive while the encoder holds the frame. An owner without a
  // buffer gives only plain plane pointers.
  if (owner.buf[0] && ff::av_frame_ref(frame, &owner) < 0)
    throw FFMpegException("Video encoding failed");
  // The planes come from `final`, which may point inside the owner's buffer (a cropped view)
  // rather than at its start.
  for (int p = 0; p < 4; ++p) {
    frame->data[p] = final.Data[p];
    frame->linesize[p] = final.Linesize[p];
  }
  frame->format = final.Format;
  frame->width = final.Width;
  frame->height = final.Height;
  frame->interlaced_frame = input.interlaced_frame;
  // The field order is set only for an interlaced encoder: the input's with foAsInput, otherwise
  // top first only with foTopFirst.
  if (ost.Encoder->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
    frame->top_field_first = session.TopFieldFirst == TFieldOrder::foAsInput
                                 ? input.top_field_first
                                 : session.TopFieldFirst == TFieldOrder::foTopFirst;
  // SameQuality passes on the decoded picture's quality; otherwise the set-up's quality, or 0
  // without a set-up; rounded to the nearest integer.
  const float quality = session.SameQuality ? ist.Quality : (ost.Setup ? ost.Setup->Quality : 0);
  frame->quality = static_cast<int>(std::lrint(quality));
  // The input's picture type is passed only when MeThreshold is not 0; otherwise the encoder
  // chooses it.
  frame->pict_type = session.MeThreshold == 0 ? AV_PICTURE_TYPE_NONE : input.pict_type;
  return frame;
}

int64_t ScalerOption(const TOutputStreamState& ost, const char* name) {
  // -1 without a scaler, which matches no positive width or valid format, so the check below
  // fails.
  int64_t value = -1;
  if (ost.Scaler)
    ff::av_opt_get_int(ost.Scaler.get(), name, 0, &value);
  return value;
}

// Pictures can change size or pixel format mid-stream (files joined end to
// end): the scaler follows the picture, or is made when the first pictures
// needed none; a scaler made for other pictures would read past them. False
// (the picture is dropped, with a log line) when it cannot be scaled.
bool FollowPictureFormat(TTranscodeRun& run, TOutputStreamState& ost, const TInputStreamState& ist,
                         const AVFrame& picture) {
  TCustomFFmpegHlpr& session = run.Session;
  const AVCodecContext* encoder = ost.Encoder;
  // The picture's size after the session's crop, e.g. 720 wide less 8 left and 8 right is 704.
  const int width = picture.width - session.CropLeft - session.CropRight;
  const int height = picture.height - session.CropTop - session.CropBottom;
  // The encoder's picture less the padding borders.
  const int innerWidth = encoder->width - ost.PadLeft - ost.PadRight;
  const int innerHeight = encoder->height - ost.PadTop - ost.PadBottom;
  // With a scaler the picture must match what the scaler was made for; without one it must already
  // be the inner size in the encoder's format.
  if (ost.VideoResample
          ? width == ScalerOption(ost, "srcw") && height == ost.ResampleHeight &&
                picture.format == ScalerOption(ost, "src_format")
          : width == innerWidth && height == innerHeight && picture.format == encoder->pix_fmt)
    return true;
  medialib::TScalerPtr scaler;
  // No scaler is made for an empty size or an unknown pixel format; the picture is then dropped.
  if (width > 0 && height > 0 &&
      ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format)))
    scaler =
        MakePictureScaler(session, ost, width, height, static_cast<AVPixelFormat>(picture.format));
  // TempPicture is allocated once, at the encoder's size and format, and kept for the later
  // pictures.
  if (scaler && !ost.TempPicture) {
    medialib::TFramePtr temp(ff::av_frame_alloc());
    if (temp) {
      temp->format = encoder->pix_fmt;
      temp->width = encoder->width;
      temp->height = encoder->height;
      if (ff::av_frame_get_buffer(temp.get(), 0) >= 0)
        ost.TempPicture = std::move(temp);
    }
  }
  const char* format = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture.format));
  // On failure the stream keeps its old scaler and only this picture is lost.
  if (!scaler || !ost.TempPicture) {
    LogError(session, platform::FormatText("A picture of input stream #%d.%d (%dx%d %s) cannot be "
                                           "scaled to the output's: dropped",
                                           ist.FileIndex, ist.StreamIndex, picture.width,
                                           picture.height, format ? format : "unknown")
                          .c_str());
    return false;
  }
  if (session.Verbose >= 0 && session.HasLogHandler())
    session.Log(1, platform::FormatText("Input stream #%d.%d changed to %dx%d %s", ist.FileIndex,
                                        ist.StreamIndex, picture.width, picture.height,
                                        format ? format : "unknown"));
  // From here on the stream always scales, even if its first pictures needed no scaler;
  // ResampleHeight keeps the source height for sws_scale.
  ost.Scaler = std::move(scaler);
  ost.ResampleHeight = height;
  ost.VideoResample = true;
  return true;
}

} // namespace

AVFrame* PreprocessPicture(TTranscodeRun& run, TInputStreamState&, AVFrame* picture,
                           medialib::TFramePtr& replacement) {
  const TCustomFFmpegHlpr& session = run.Session;
  // Without deinterlacing or vhook the decoded picture is used as it is.
  if (!session.DoDeinterlace && !session.UsingVhook)
    return picture;
  // Each failure below returns the input picture, so the picture goes on undeinterlaced.
  medialib::TFramePtr copy(ff::av_frame_alloc());
  if (!copy)
    return picture;
  copy->format = picture->format;
  copy->width = picture->width;
  copy->height = picture->height;
  if (ff::av_frame_get_buffer(copy.get(), 0) < 0)
    return picture;
  // Vhook alone needs a plain copy the stages can write on.
  const bool made = session.DoDeinterlace ? DeinterlacePicture(ViewOf(*picture), ViewOf(*copy))
                                          : ff::av_frame_copy(copy.get(), picture) >= 0;
  // The copy takes the input's properties, its timestamps among them.
  if (!made || ff::av_frame_copy_props(copy.get(), picture) < 0)
    return picture;
  // The caller must keep `replacement` alive while it uses the returned pointer.
  replacement = std::move(copy);
  return replacement.get();
}

int DoVideoOut(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist,
               AVFrame* picture) {
  TCustomFFmpegHlpr& session = run.Session;
  AVCodecContext* encoder = ost.Encoder;
  int count = FramesForPicture(run, ost, ist);
  // At most the frames MaxFrames still allows, e.g. a limit of 100 after 98 frames turns 3 into 2;
  // past the limit the count is negative and nothing is sent.
  count = static_cast<int>(std::min<int64_t>(
      count, static_cast<int64_t>(session.MaxFrames[AVMEDIA_TYPE_VIDEO]) - ost.FrameNumber));
  // The recording time ends the stream at the frame that reaches it.
  if (session.RecordingTime > 0) {
    // E.g. with 250 frames of recording time and SyncOpts at 249, one frame is left. At 0 or fewer
    // the stream is marked Finished and the loop reads no more for it.
    const int64_t framesLeft = RecordingTimeIn(session, encoder->time_base) - ost.SyncOpts;
    if (framesLeft <= 0)
      ost.Finished = true;
    count = static_cast<int>(std::min<int64_t>(count, framesLeft));
  }
  if (count <= 0)
    return 0;

  // The picture is turned upright first, so the size checks below see the turned picture.
  if (ost.Rotation) {
    picture = ost.Rotation->Apply(*picture, session.SwsFlags);
    if (!picture) {
      LogError(session, "error turning picture upright");
      return 0;
    }
  }
  if (!FollowPictureFormat(run, ost, ist, *picture))
    return 0;
  const int innerWidth = encoder->width - ost.PadLeft - ost.PadRight;
  const int innerHeight = encoder->height - ost.PadTop - ost.PadBottom;
  // The part of the picture that is used: what the scaler was made for, or
  // the encoder's picture less the borders.
  int viewWidth = innerWidth, viewHeight = innerHeight;
  // With a scaler the view is the scaler's source size.
  if (ost.VideoResample) {
    int64_t width = 0;
    ff::av_opt_get_int(ost.Scaler.get(), "srcw", 0, &width);
    viewWidth = static_cast<int>(width);
    viewHeight = ost.ResampleHeight;
  }
  TPictureView view = ViewOf(*picture);
  // Crops when asked, or when the picture is larger than the view. E.g. a 720x576 picture with a
  // scaler made for 704x576 keeps its top-left 704x576.
  if ((ost.VideoCrop || view.Width != viewWidth || view.Height != viewHeight) &&
      !CropView(view, ost.VideoCrop ? ost.TopBand : 0, ost.VideoCrop ? ost.LeftBand : 0, viewWidth,
                viewHeight, view)) {
    LogError(session, "error cropping picture");
    return 0;
  }

  // Without scaling or padding the encoder gets a reference to the decoded (or turned) picture's
  // own buffer.
  const AVFrame* owner = picture;
  TPictureView final = view;
  if (ost.VideoPad || ost.VideoResample) {
    if (!PrepareTempPicture(ost))
      throw FFMpegException("Video encoding failed");
    AVFrame* temp = ost.TempPicture.get();
    const TPictureView tempView = ViewOf(*temp);
    // With both scaling and padding the scaler draws only the inner rectangle, offset by PadTop
    // and PadLeft, leaving the borders for PadPicture.
    TPictureView scaleTarget = tempView;
    // Without scaling PadPicture copies the cropped view into the middle; with scaling the picture
    // is already drawn there, so the source is null.
    const TPictureView* padSource = &view;
    if (ost.VideoPad && ost.VideoResample &&
        !CropView(tempView, ost.PadTop, ost.PadLeft, innerWidth, innerHeight, scaleTarget)) {
      LogError(session, "error padding picture");
      return 0;
    }
    if (ost.VideoResample) {
      padSource = nullptr;
      // The matrix change scales twice: to RGB in MatrixPicture, then into the encoder's format.
      if (ost.MatrixScaler) {
        AVFrame* rgb = ost.MatrixPicture.get();
        ff::sws_scale(ost.Scaler.get(), view.Data.data(), view.Linesize.data(), 0,
                      ost.ResampleHeight, rgb->data, rgb->linesize);
        ff::sws_scale(ost.MatrixScaler.get(), rgb->data, rgb->linesize, 0, rgb->height,
                      scaleTarget.Data.data(), scaleTarget.Linesize.data());
      } else {
        ff::sws_scale(ost.Scaler.get(), view.Data.data(), view.Linesize.data(), 0,
                      ost.ResampleHeight, scaleTarget.Data.data(), scaleTarget.Linesize.data());
      }
    }
    // The borders are filled with PadColor.
    if (ost.VideoPad && !PadPicture(tempView, padSource, ost.PadTop, ost.PadBottom, ost.PadLeft,
                                    ost.PadRight, session.PadColor)) {
      LogError(session, "error padding picture");
      return 0;
    }
    // The encoder now holds TempPicture's buffer, which is why PrepareTempPicture checks that it
    // is writable before the next picture.
    owner = temp;
    final = tempView;
  }

  // One frame is built and sent `count` times.
  AVFrame* frame = BuildEncodeFrame(run, ost, ist, *owner, final, *picture);
  int written = 0;
  for (int i = 0; i < count; ++i) {
    // Each copy takes the next slot, e.g. SyncOpts 40 and a count of 3 send pts 40, 41 and 42 and
    // leave SyncOpts at 43.
    frame->pts = ost.SyncOpts;
    const medialib::TLibraryErrorWatch reason;
    const int result = EncodeAndWrite(run, ost, frame);
    if (result < 0)
      throw FFMpegException(reason.Explain("Video encoding failed"));
    // The bytes of every copy add up to the return value the packet loop adds to VideoSize.
    written += result;
    ost.SyncOpts += 1;
    ost.FrameNumber += 1;
  }
  return written;
}

void FlushVideoEncoder(TTranscodeRun& run, TOutputStreamState& ost) {
  const medialib::TLibraryErrorWatch reason;
  // A null frame drains the encoder; what it still writes counts toward VideoSize.
  const int written = EncodeAndWrite(run, ost, nullptr);
  if (written < 0)
    throw FFMpegException(reason.Explain("Video encoding failed"));
  run.Session.VideoSize += written;
}

void WriteVideoStats(TTranscodeRun& run, TOutputStreamState& ost, int encodedSize) {
  TCustomFFmpegHlpr& session = run.Session;
  if (!session.VStatsFile)
    return; // opened at the set-up (OpenVideoStatistics)
  const AVCodecContext* encoder = ost.Encoder;
  // Only video encoders write lines.
  if (encoder->codec_type != AVMEDIA_TYPE_VIDEO)
    return;
  std::FILE* file = session.VStatsFile.get();
  // The quality is printed in quantizer units, the lambda divided by FF_QP2LAMBDA.
  std::fprintf(file, "frame= %5d q= %2.1f ", ost.FrameNumber,
               ost.CodedQuality / static_cast<double>(FF_QP2LAMBDA));
  if (encoder->flags & AV_CODEC_FLAG_PSNR) {
    // PSNR from the first plane's squared-error sum, e.g. a 720x576 picture whose error is 1% of
    // width*height*255² gives 20 dB.
    const double scale = static_cast<double>(encoder->width) * encoder->height * 255.0 * 255.0;
    std::fprintf(file, "PSNR= %6.2f ",
                 -10.0 * std::log10(static_cast<double>(ost.CodedError[0]) / scale));
  }
  std::fprintf(file, "f_size= %6d ", encodedSize);
  const double frameSeconds = av_q2d(encoder->time_base);
  // At least 0.01 s, so the average rate of the first frames does not divide by zero. E.g.
  // SyncOpts 250 at 1/25 gives 10 s.
  const double time = std::max(static_cast<double>(ost.SyncOpts) * frameSeconds, 0.01);
  // This frame's rate in kbit/s, e.g. 5000 bytes over 0.04 s is 1000 kbit/s.
  const double bitRate = encodedSize * 8 / frameSeconds / 1000;
  const double averageBitRate = static_cast<double>(session.VideoSize) * 8 / time / 1000;
  std::fprintf(file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
               static_cast<double>(session.VideoSize) / 1024, time, bitRate, averageBitRate);
  std::fprintf(file, "type= %c\n",
               ff::av_get_picture_type_char(static_cast<AVPictureType>(ost.CodedPictType)));
}

} // namespace engine
