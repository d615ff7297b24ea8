// The per-run tables of a transcode and the operations its stages share.
// A TTranscodeRun lives inside TCustomFFmpegHlpr::Transcode (transcode.cpp);
// everything it owns is freed when Transcode returns or raises.
//
// Where each stage lives, in the order a packet meets them:
//   transcode_setup.cpp          the run's tables, the source of each output
//                                stream, the order of the set-up steps
//                                (SetupTranscode)
//   transcode_setup_streams.cpp  each output stream's codec parameters, for a
//                                copy or an encoder, two-pass log files
//   transcode_setup_open.cpp     the stream mapping log, opening encoders and
//                                decoders, metadata maps, the headers
//   packet_loop.cpp              choosing the next input, reading, timestamp
//                                offsets and discontinuities, the end of the
//                                run: flush, trailers, closing codecs
//                                (RunPacketLoop)
//   input_packet.cpp             one input packet: rate emulation, decoding,
//                                volume, routing to the output streams
//                                (ProcessInputPacket)
//   stream_copy.cpp              a packet copied as it is (CopyPacket)
//   packet_timing.cpp / .h       which packet durations are believable
//                                (CredibleDuration)
//   ogg_audio_timing.cpp / .h    reading Ogg files whose empty packets moved
//                                the sound's times (TOggAudioTiming)
//   audio_path.cpp               decoded audio to S16, resampling, the FIFO,
//                                encoding (ConvertDecodedAudio, DoAudioOut,
//                                FlushAudioEncoder)
//   audio_sync.cpp / .h          keeping re-encoded audio on its input clock
//   video_path.cpp               frame-rate sync, crop, scale, pad, encoding,
//                                per-frame statistics (PreprocessPicture,
//                                DoVideoOut, FlushVideoEncoder,
//                                WriteVideoStats)
//   picture_ops.cpp / .h         crop, pad and deinterlace on picture planes
//   picture_colours.cpp / .h     colour description, matrix change to SD
//   picture_rotation.cpp / .h    display rotation: turning pictures upright
//   subtitle_out.cpp             re-encoding a subtitle (DoSubtitleOut)
//   encoder_output.cpp / .h      encoder to file: packets, picture info,
//                                pass log (EncodeAndWrite)
//   encoder_thread.cpp / .h      an encoder on a thread of its own, fed
//                                through a small queue (TEncoderThread)
//   codec_threads.cpp / .h       the threads a task and each of its codecs
//                                get (CodecThreadsPerTask, EncoderThreading)
//   muxer_output.cpp             every packet into its file (WriteFrame)
//   swf_header.cpp / .h          the true header of a sound-only SWF file
//   dv_frames.cpp / .h           each DV picture with the sound of its frame
//   report.cpp                   the run's state for a report, status line,
//                                final summary (PrintReport)
//   progress.cpp / .h            the figures of a report (ComputeProgress)
//   session_log.cpp              log lines and their verbosity (LogDetail)
#pragma once

#include "engine/dv_frames.h"
#include "engine/ogg_audio_timing.h"
#include "engine/encoder_thread.h"
#include "engine/picture_rotation.h"
#include "engine/session.h"
#include "engine/statistics_file.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct TFileTableEntry {
  bool EndReached = false;
  int FirstStream = 0; // index of the file's first stream in InputStreams
  int StreamCount = 0;
  std::unique_ptr<TOggAudioTiming> Reader; // every packet of the file is read through it
};

struct TInputStreamState {
  int FileIndex = 0;
  int StreamIndex = 0;
  AVStream* Stream = nullptr;        // borrowed from the input context
  AVCodecContext* Decoder = nullptr; // borrowed: the session's codec context of the stream
  bool Discard = true;               // not used by any output
  bool DecodingNeeded = false;
  int64_t SampleIndex = 0;
  int64_t Start = 0;              // µs clock when reading started (rate emulation)
  int Frame = 0;                  // frames read (rate emulation)
  int64_t NextPts = kNoTimestamp; // µs
  int64_t Pts = 0;                // µs
  // The clock was last set from a packet's dts (not only estimated from
  // frame durations); only then can a later dts be judged a discontinuity.
  bool ClockFromDts = false;
  bool IsStart = true;
  bool RateEmu = false;
  // The dts of the packet the last frame of a frame-threaded decoder came
  // from (stream time base): a frame of a new packet sets the clock.
  int64_t LastFramePacketDts = kNoTimestamp;
  float Quality = 0; // quality of the last decoded picture (lambda units)
  // Decoded audio turned into interleaved signed 16-bit samples at the
  // decoder's rate and channel count, before the audio path sees it.
  medialib::TResamplerPtr ToS16;
  // What ToS16 was made for, and what the S16 samples in the run's sample
  // buffer are: the audio path's decoder rate and channel count.
  int ToS16SourceFormat = AV_SAMPLE_FMT_NONE;
  int S16SampleRate = 0;
  int S16Channels = 0;
  // Packets handed to the decoder, and those it refused: a stream none of
  // whose packets decoded gave the run nothing.
  int64_t PacketsDecoded = 0;
  int64_t PacketsUndecodable = 0;
  // Pictures or sounds the decoder gave (a threaded decoder may swallow the
  // errors of the packets it could not decode).
  int64_t FramesDecoded = 0;
};

struct TOutputStreamState {
  int FileIndex = 0;
  int StreamIndex = 0;
  int SourceIndex = 0;                 // into InputStreams
  AVStream* Stream = nullptr;          // borrowed from the output context
  AVCodecContext* Encoder = nullptr;   // borrowed: the session's codec context of the stream
  TOutputStreamSetup* Setup = nullptr; // borrowed: the stream as output creation made it
  bool EncodingNeeded = false;
  int FrameNumber = 0;
  TInputStreamState* SyncInput = nullptr;
  int64_t SyncOpts = 0; // frames (video) or sample frames (audio) sent to the encoder
  // End of the last packet written (pts + duration, stream time base): the
  // stream's position for the loop's input choice and the report.
  int64_t CurrentPts = 0;
  int64_t LastDts = kNoTimestamp; // of the last packet written (stream time base)
  int64_t PacketsWritten = 0;
  // Takes no more media: its recording time is reached or its file is
  // full. The loop reads no input for it.
  bool Finished = false;
  // Output frames (video) or sample frames (audio) of timestamp gaps left
  // out: later media is placed as if the gaps had been that much shorter.
  double SkippedGapFrames = 0;

  // Video
  // Pictures of a source with a display rotation are turned upright first.
  std::unique_ptr<TPictureRotation> Rotation;
  bool VideoResample = false;
  medialib::TFramePtr TempPicture; // scale and pad target, output size and format
  medialib::TScalerPtr Scaler;
  int ResampleHeight = 0;
  bool VideoCrop = false;
  int TopBand = 0, LeftBand = 0;
  bool VideoPad = false;
  int PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
  // A change to the SD matrix (picture_colours.h): Scaler writes RGB into
  // MatrixPicture, MatrixScaler turns that into the encoder's format.
  bool ToSdMatrix = false;
  AVColorSpace SourceMatrix = AVCOL_SPC_UNSPECIFIED;
  bool SourceFullRange = false;
  medialib::TScalerPtr MatrixScaler;
  medialib::TFramePtr MatrixPicture;

  // Audio
  bool AudioResample = false;
  medialib::TResamplerPtr Resampler; // S16 at decoder rate/channels -> S16 at encoder's
  int ResamplerInputRate = 0;        // what Resampler was made for
  int ResamplerInputChannels = 0;
  medialib::TFifoPtr AudioFifo;            // bytes of S16 samples waiting for a full frame
  medialib::TResamplerPtr ToEncoderFormat; // S16 -> the encoder's sample format

  TFilePtr PassLogFile;
  // Two-pass statistics read back for pass 2; the encoder points at it.
  medialib::TLibraryMemoryPtr PassStatsIn;

  // What the last packet of the encoder said of its picture
  // (AV_PKT_DATA_QUALITY_STATS): quality in lambda units, picture type,
  // squared-error sums (only with the PSNR flag).
  int CodedQuality = 0;
  int CodedPictType = 0;
  std::array<uint64_t, 4> CodedError{};
  bool CodedKey = false;

  medialib::TFramePtr EncodeFrame; // reused for every frame sent to the encoder
  // The encoder on a thread of its own (a codec that does not thread well
  // by itself, with threads to spare); ended before the encoder is closed.
  std::unique_ptr<TEncoderThread> EncoderThread;
};

// What the run wrote into one output file, for its size limit: the bytes
// before the first packet (the header) and the packets handed to the muxer
// since (some may still wait in its interleaving queue).
struct TOutputFileState {
  bool Started = false;
  int64_t HeaderBytes = 0;
  int64_t PacketBytes = 0;
};

struct TTranscodeRun {
  explicit TTranscodeRun(TCustomFFmpegHlpr& session) : Session(session) {}
  // The statistics file is closed before the run lets go of its name.
  ~TTranscodeRun() { Session.VStatsFile.reset(); }
  TTranscodeRun(const TTranscodeRun&) = delete;
  TTranscodeRun& operator=(const TTranscodeRun&) = delete;
  TCustomFFmpegHlpr& Session;
  // The statistics files the run uses; declared first, so that they are let
  // go of after the files in the tables below are closed.
  std::vector<TFileClaim> FileClaims;
  std::vector<TFileTableEntry> Files;
  std::vector<TInputStreamState> InputStreams;
  std::vector<TOutputStreamState> OutputStreams;
  int64_t LastReportTime = 0;
  int64_t PacketsWritten = 0;                     // into any output, by WriteFrame
  std::vector<TOutputFileState> OutputFileStates; // by output file index, as WriteFrame meets them

  // Buffers of the run, allocated on first use and reused.
  std::vector<uint8_t> SampleBuffer;   // decoded audio as S16
  std::vector<uint8_t> ResampleBuffer; // audio path
  std::vector<uint8_t> SilenceBuffer;  // audio path
  medialib::TFramePtr DecodedFrame;
  medialib::TPacketPtr EncodedPacket;
  std::vector<uint8_t> SubtitleBuffer; // subtitle encoder output, 65536 bytes once used
  medialib::TPacketPtr InputPacket;    // the packet in hand of the packet loop
  medialib::TPacketPtr CopyPacket;     // a stream-copied packet on its way out
  // Per output file: what builds its DV frames (none for other files).
  std::vector<std::unique_ptr<TDvFramePacer>> DvFrames;
};

// transcode_setup.cpp: steps up to the written headers; raises FFMpegException.
void SetupTranscode(TTranscodeRun& run);

// packet_loop.cpp
void RunPacketLoop(TTranscodeRun& run);

// input_packet.cpp: one packet of an input stream (nullptr: flush its
// decoder and the encoders it feeds); -1 when it could not be decoded.
int ProcessInputPacket(TTranscodeRun& run, TInputStreamState& ist, int istIndex,
                       const AVPacket* packet);

// stream_copy.cpp: one packet of the input stream, unchanged, into a copied
// output stream (from its first key frame on, timestamps rescaled).
void CopyPacket(TTranscodeRun& run, TOutputStreamState& ost, const TInputStreamState& ist,
                const AVPacket& packet);

// muxer_output.cpp: interleaves a packet into an output file; raises with
// the library error text for "av_interleaved_write_frame()" when the muxer
// fails. A file that reached the size limit takes no more packets.
void WriteFrame(TTranscodeRun& run, AVFormatContext* output, AVPacket* packet,
                AVCodecContext* codec);
// run_limits.cpp: whether output file `fileIndex` holds LimitFileSize
// bytes (header, packets handed to the muxer, or its write position,
// whichever says more).
bool FileSizeLimitReached(const TTranscodeRun& run, int fileIndex);
// run_limits.cpp: the recording time (t=) counted in `unit` (a video
// frame, an audio sample frame), rounded up; RecordingTime must be set.
int64_t RecordingTimeIn(const TCustomFFmpegHlpr& session, AVRational unit);
// run_limits.cpp: the longest timestamp gap, in seconds, that an output
// stream fed by `ist` fills (with repeated pictures) or keeps (as a jump of
// its clock): as long as the input lasts, or the discontinuity threshold
// if that is more. A larger gap (an offset of years) is not the input's:
// the stream goes on as if it were that long.
double LongestFilledGap(const TTranscodeRun& run, const TInputStreamState& ist);
// run_limits.cpp: the log line for a gap kept shorter than it was.
void LogShortenedGap(TCustomFFmpegHlpr& session, const TOutputStreamState& ost, double gapSeconds,
                     double keptSeconds);
// muxer_output.cpp: the end of the packets: every DV frame still held is
// written (before the trailers).
void FinishDvFrames(TTranscodeRun& run);

// audio_path.cpp: the decoded frame as interleaved S16 at the decoder's rate
// and channel count, in run.SampleBuffer; returns its size in bytes.
int ConvertDecodedAudio(TTranscodeRun& run, TInputStreamState& ist, const AVFrame& frame);
// audio_path.cpp: samples are interleaved S16 at the decoder's rate and
// channel count; size in bytes.
void DoAudioOut(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist,
                const uint8_t* samples, int size);
// Encodes what the FIFO still holds and drains the encoder.
void FlushAudioEncoder(TTranscodeRun& run, TOutputStreamState& ost);

// video_path.cpp
// Deinterlaces when asked for; returns the picture to use (the input or an
// owned replacement held in `replacement`).
AVFrame* PreprocessPicture(TTranscodeRun& run, TInputStreamState& ist, AVFrame* picture,
                           medialib::TFramePtr& replacement);
// Returns the encoded size of the last frame written (0 when none); the
// packet loop adds it to VideoSize.
int DoVideoOut(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist,
               AVFrame* picture);
void WriteVideoStats(TTranscodeRun& run, TOutputStreamState& ost, int encodedSize);
void FlushVideoEncoder(TTranscodeRun& run, TOutputStreamState& ost);

// subtitle_out.cpp
void DoSubtitleOut(TTranscodeRun& run, TOutputStreamState& ost, TInputStreamState& ist,
                   const AVSubtitle& subtitle, int64_t pts);

// report.cpp
void PrintReport(TTranscodeRun& run, bool final);

// session_log.cpp: a detail line (Verbose above 2), formatted only when it
// is delivered.
void LogDetail(TCustomFFmpegHlpr& session, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The media type of an output stream. Output creation gives every stream a
// codec context with its type; the stream's own parameters are filled only
// during the set-up.
inline AVMediaType OutputMediaType(const TOutputStreamState& ost) {
  if (ost.Setup && ost.Setup->Codec)
    return ost.Setup->Codec->codec_type;
  return ost.Stream->codecpar->codec_type;
}

// The seconds of the output stream's sync input since StartTime.
inline double SyncInputPts(const TTranscodeRun& run, const TOutputStreamState& ost) {
  const TInputStreamState* input =
      ost.SyncInput ? ost.SyncInput : &run.InputStreams[ost.SourceIndex];
  return static_cast<double>(input->Pts - run.Session.StartTime) / 1000000.0;
}

} // namespace engine
