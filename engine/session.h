// TCustomFFmpegHlpr: one conversion session. It holds every option value of
// one conversion, the opened input and output files, the counters of a run
// and the three events through which it talks to its owner.
//
// Threads: the owner's thread uses the session before Start; during a run
// only the run's thread (the worker, or the caller for an unthreaded run)
// touches it, except Stop/Pause/Resume and the run-state accessors, which the
// owner may call at any time. The run and thread state is private: the
// stages reach it through the few operations below.
#pragma once

#include "engine/created_output.h"
#include "engine/ffmpeg_exception.h"
#include "engine/media_names.h"
#include "engine/pipe_input.h"
#include "engine/progress.h"
#include "medialib/owners.h"
#include "platform/cpu_cores.h"
#include "platform/thread_priority.h"
#include "platform/wake_signal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

inline constexpr int kMaxFiles = 20;
inline constexpr int kMaxStreamMaps = 20;
inline constexpr int64_t kNoTimestamp = AV_NOPTS_VALUE;

// Media types as the session indexes its per-type tables (MaxFrames,
// CodecDefaults): the library's AVMEDIA_TYPE_* values 0 to 4.
inline constexpr int kMediaTypeCount = 5;

struct TStreamMap {
  int FileIndex = 0;
  int StreamIndex = 0;
  int SyncFileIndex = 0;
  int SyncStreamIndex = 0;
};

struct TMetaDataMap {
  int OutFileIndex = 0;
  int InFileIndex = 0;
};

// One opened input file: the demuxer and, per stream, the session's own
// codec context (parameters copied from the stream when it was opened; the
// transcode opens it as the decoder).
struct TInputFile {
  // A pipe or device input read through our own byte stream; declared
  // before Context, so the context that reads it goes first.
  std::unique_ptr<TPipeInput> Pipe;
  medialib::TInputContextPtr Context;
  std::vector<medialib::TCodecContextPtr> Codecs;
  // Read this input at its native speed (rate emulation, option "re").
  bool RateEmu = false;
  // A start position moved the file's reading position past its beginning.
  bool StartSought = false;
  // The name as the user gave it, and the files on disk it reads.
  std::string Name;
  TFileSet ReadFiles;
};

// One stream of an output file as output creation prepared it: the codec
// context the transcode opens as the encoder (or fills from the source for a
// stream copy), and what else the stream needs at open time.
struct TOutputStreamSetup {
  medialib::TCodecContextPtr Codec;
  bool StreamCopy = false;
  // The stream's quality in lambda units (118 per quantiser step), set with
  // a fixed quantiser.
  float Quality = 0;
  // Private options of the chosen encoder (x264 "preset", "crf", ...),
  // handed to avcodec_open2.
  medialib::TDictionary EncoderOptions;
};

// One created output file.
struct TOutputFile {
  medialib::TOutputContextPtr Context;
  // The file the muxer's byte stream writes, put in place when the run
  // succeeds (nothing for a muxer that writes files of its own).
  TCreatedOutputFile CreatedFile;
  std::vector<TOutputStreamSetup> Streams;
  // Private options of the muxer ("muxrate", "preload", ...), handed to
  // avformat_write_header.
  medialib::TDictionary MuxerOptions;
  // The name as the user gave it, and the files on disk it writes.
  std::string Name;
  TFileSet WrittenFiles;
};

// A C stdio file owned by the session (statistics files).
struct TFileCloser {
  void operator()(std::FILE* f) const noexcept {
    if (f)
      std::fclose(f);
  }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

class TCustomFFmpegHlpr;
class TFFmpegThread;

// OnLog(Sender, level, text): level on the engine's scale, 0 error, 1 info,
// 2 debug.
using TSessionLogEvent = std::function<void(TCustomFFmpegHlpr&, int, const std::string&)>;
// OnProgress(Sender, the figures of the report).
using TSessionProgressEvent = std::function<void(TCustomFFmpegHlpr&, const TProgressRecord&)>;
using TSessionTerminateEvent = std::function<void(TCustomFFmpegHlpr&)>;

struct TTranscodeRun;

// How the pictures of an output are timed: with the input's times as they
// are, at the output's constant rate (pictures duplicated or dropped to
// keep it), or with the input's times where they run ahead (never a
// duplicate).
enum class TVideoSync { vsPassthrough = 0, vsConstantRate = 1, vsVariableRate = 2 };

// The field an interlaced output picture is coded with first.
enum class TFieldOrder { foAsInput = -1, foBottomFirst = 0, foTopFirst = 1 };

// Every option field of a session with its default; ResetOptions assigns a
// default-made record, so a new field gets reset by being declared here.
struct TSessionOptions {
  // Consumed by the next input open or output creation.
  const AVInputFormat* ForcedInputFormat = nullptr;
  const AVOutputFormat* ForcedOutputFormat = nullptr;

  // Picture
  int FrameWidth = 0;
  int FrameHeight = 0;
  float FrameAspectRatio = 0;
  int FramePixFmt = -1;
  int PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
  std::array<int, 3> PadColor{16, 128, 128};
  // The picture keeps the shape it is shown with: fitted inside a frame of
  // another shape with the rest padded, the frame flagged with the nearest
  // shape its format can flag. Off, a picture is stretched to the frame.
  bool KeepPictureShape = false;
  float SourceAspectRatio = 0; // the input picture's shape as shown (width / height); 0 unknown
  float ChosenAspectRatio = 0; // the shape asked for by SetAspect; 0 none
  bool FrameSizeChosen = false; // SetFrameSize gave the next output its frame size
  // The frame shapes the target's format can flag (4:3, 16:9); empty: any.
  std::vector<float> TargetFrameShapes;
  uint32_t VideoCodecTag = 0; // the video stream's four-character code; 0: the container's choice
  int CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;
  // By media type: video, audio, data, subtitle.
  std::array<int, 4> MaxFrames{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  AVRational FrameRate{0, 0};
  float VideoQScale = 0;
  int VideoQDiff = 3;
  std::vector<uint16_t> IntraMatrix; // empty: the encoder's default
  std::vector<uint16_t> InterMatrix;
  std::string VideoRcOverride;
  bool VideoDisable = false;
  int VideoDiscard = 0;
  std::string VideoCodecName; // empty: the format's default
  int SameQuality = 0;
  int DoDeinterlace = 0;
  int Strict = 0;
  TFieldOrder TopFieldFirst = TFieldOrder::foAsInput;
  int MeThreshold = 0;
  int IntraDcPrecision = 8;
  int LoopInput = 0;
  int LoopOutput = -1;
  int QpHist = 0;
  int IntraOnly = 0;

  // Audio
  int AudioSampleRate = 44100;
  float AudioQScale = -99999.0f; // not set
  bool AudioDisable = false;
  int AudioChannels = 2;
  std::string AudioCodecName;
  std::string AudioLanguage;

  // Subtitles
  bool SubtitleDisable = false;
  std::string SubtitleCodecName;
  std::string SubtitleLanguage;

  // Muxing and timing
  float MuxPreload = 0.5f;   // seconds
  float MuxMaxDelay = 0.7f;  // seconds
  int64_t RecordingTime = 0; // µs, 0 = no limit
  int64_t StartTime = 0;     // µs
  std::chrono::sys_seconds RecTimestamp{}; // the epoch itself: none
  int64_t InputTsOffset = 0; // µs

  // Metadata written into every output file
  std::string Title, Author, Copyright, Comment, Genre, Album;
  int Year = 0;
  int Track = 0;

  int PgmyuvCompat = 0; // the option layer's own flag: "pgmyuv" was asked for
  int DoHexDump = 0;
  int DoPktDump = 0;
  int DoPsnr = 0;
  int DoPass = 0;
  std::string PassLogFileName;
  int AudioStreamCopy = 0;
  int VideoStreamCopy = 0;
  int SubtitleStreamCopy = 0;
  TVideoSync VideoSyncMethod = TVideoSync::vsConstantRate;
  int AudioSyncMethod = 0;
  float AudioDriftThreshold = 0.1f; // seconds
  bool CopyTs = false;
  int Shortest = 0;
  int VideoGlobalHeader = 0;
  std::string VStatsFileName;
  bool VStatsNamed = false; // the user gave the name (else the program chose it)
  int ProgramId = 0;
  int RateEmu = 0;
  int VideoChannel = 0;
  std::string VideoStandard;
  int AudioVolume = 256;
  int UsingVhook = 0;
  int Verbose = 1;
  int ThreadCount = 1;

  // Counters of a run
  int64_t VideoSize = 0;
  int64_t AudioSize = 0;
  int64_t ExtraSize = 0;
  int FramesDup = 0;
  int FramesDrop = 0;

  int InputSync = 0;
  int64_t LimitFileSize = 0;       // bytes, 0 = no limit
  float DtsDeltaThreshold = 10.0f; // seconds
  int SwsFlags = SWS_BICUBIC;

  // Library options set so far, in order (names as the library spells them).
  std::vector<std::string> OptionNames;
  // Options that no generic context knows, kept for the codec or muxer that
  // is chosen later (private options such as x264's "preset").
  std::array<medialib::TDictionary, kMediaTypeCount> PrivateCodecOptions;
  medialib::TDictionary PrivateFormatOptions;
};

class TCustomFFmpegHlpr : public TSessionOptions {
public:
  // codecLock: the converter's lock, shared by all its sessions; held around
  // every codec open and close and the stream probe.
  explicit TCustomFFmpegHlpr(std::mutex& codecLock);
  // Destroy: stops a run and waits, without a time limit, until the worker can
  // no longer touch the session before anything is freed (a stop request ends
  // a run at its next packet). Must not be called from the session's own
  // events on its worker thread.
  virtual ~TCustomFFmpegHlpr();
  TCustomFFmpegHlpr(const TCustomFFmpegHlpr&) = delete;
  TCustomFFmpegHlpr& operator=(const TCustomFFmpegHlpr&) = delete;

  // ---- Lifecycle (engine/session.cpp) ----------------------------------
  void Prepare();
  void ResetOptions();
  // Returns the worker, created suspended, for a threaded start; nullptr for
  // a run on the caller's thread or a refused start. The session owns the
  // worker (borrowed pointer, valid until the session's next run, JoinWorker
  // or its end): the caller takes its ThreadID and calls its Resume, and nothing
  // else lets it begin before that, so the hand-over cannot race a stop or
  // the run's end. The worker of the run before is joined first (it has
  // ended its run and only has to exit), so Start must not be called from
  // the session's own events on its worker.
  TFFmpegThread* Start(bool threaded, platform::TConvertPriority priority);
  // Asks the run to end at its next packet; lifts a pause and ends a pacing
  // wait.
  void Stop();
  // The stop request alone, for a signal handler: a lock-free store and a
  // wake-up of a read that waits for a pipe's data (async-signal-safe). It
  // does not wake a paused or pacing worker (Stop does).
  void RequestStop() noexcept {
    FStopRequested = true;
    StopWake.Raise();
  }
  void Pause();
  void Resume();
  // Stop, then join the worker (one that never began runs to its end
  // first). The destructor does this; a subclass whose fields the events read
  // calls it first in its own destructor.
  void StopAndWait();
  // Joins the worker of the last run, if there is one; a run still on is
  // waited for. A thread that has ended keeps its stack until it is joined,
  // so an owner of many sessions joins each as soon as it has the run's end
  // (never from the session's own events on its worker).
  void JoinWorker();
  // Waits until a paused worker stands at its pause gate; false when it is
  // not there within `bound` or the pause was lifted.
  bool WaitForPause(std::chrono::milliseconds bound);
  void FreeAll();

  // ---- Run state (engine/session.cpp) -------------------------------------
  bool Running() const { return FRunning; }
  bool StopRequested() const { return FStopRequested; }
  // The worker of the current run; nullptr when no threaded run is on.
  const TFFmpegThread* WorkerThread() const;
  // Blocks while the worker is paused; the packet loop calls it at its top.
  // `settle` runs first when a pause is found (without the worker lock), so
  // that the run's other threads come to rest before the worker says it
  // stands at the gate.
  void WaitWhilePaused(const std::function<void()>& settle = {});
  // Rate emulation: waits `duration`, or less when a stop or a pause comes.
  void WaitForPacing(std::chrono::microseconds duration);
  // The codecs the current run opened and has not closed; whatever a failed
  // run leaves there is closed at its end. The caller of Add... holds
  // CodecLock; `slot` is the context's owner in OutputFiles / InputFiles.
  void AddOpenEncoder(medialib::TCodecContextPtr* slot);
  void AddOpenDecoder(medialib::TCodecContextPtr* slot);
  // Frees a codec of the run under CodecLock and forgets it.
  void CloseOpenCodec(medialib::TCodecContextPtr* slot);
  int OpenEncoderCount() const { return static_cast<int>(OpenEncoders.size()); }
  int OpenDecoderCount() const { return static_cast<int>(OpenDecoders.size()); }

  // ---- Logging (engine/session_log.cpp) ------------------------------------
  // Verbose, the library's log level and the program-wide threshold.
  void SetVerbosity(int level);
  // Logs through OnLog when one is assigned.
  void Log(int level, const std::string& text);
  bool HasLogHandler() const { return static_cast<bool>(OnLog); }

  // ---- Option values (engine/options/) -----------------------------------
  void SetInputFormat(const std::string& name);
  void SetOutputFormat(const std::string& name);
  void SetFormat(const std::string& name);
  bool SetLibraryOption(const std::string& name, const std::string& value);
  bool SetLibraryOptionInt(const std::string& name, int64_t value);
  bool SetBitRateOption(const std::string& name, const std::string& value);
  void SetFrameRate(const std::string& text);
  void SetFrameSize(const std::string& text);
  void SetAspect(const std::string& text);
  void SetPixFmt(const std::string& name);
  void SetCropTop(int n);
  void SetCropBottom(int n);
  void SetCropLeft(int n);
  void SetCropRight(int n);
  void SetPadTop(int n);
  void SetPadBottom(int n);
  void SetPadLeft(int n);
  void SetPadRight(int n);
  void SetPadColor(uint32_t packedBgr);
  void SetQScale(double q);
  void SetQDiff(int n);
  void SetPass(int n);
  void SetSampleRate(int rate);
  void SetChannels(int channels);
  std::vector<uint16_t> ParseMatrix(const std::string& text);
  void SetVideoCodec(const std::string& name);
  void SetAudioCodec(const std::string& name);
  void SetSubtitleCodec(const std::string& name);
  // Codec id for a name (0 for an empty name); false with ErrorText set.
  bool FindCodec(const std::string& name, AVMediaType type, bool encoder, AVCodecID& id);
  enum class TTimeSpec { tsDuration, tsDate };
  int64_t ParseTimeSpec(const std::string& optionName, const std::string& text, TTimeSpec kind);
  void SetRecordingTime(std::chrono::milliseconds length);
  void SetVStatsFile(const std::string& name);
  void OpenVStats();

  // ---- Option table (engine/options/option_table.cpp) ---------------------
  void SetOption(const std::string& name, const std::string& value);
  void ApplyOptionLines(const std::string& text);

  // ---- Target presets (engine/options/target_presets.cpp) -----------------
  void SetTarget(const std::string& text);
  void ApplyTargetPreset(const std::string& type, const std::string& norm,
                         const std::string& fallbackNorm);

  // ---- Input files (engine/options/input_file.cpp) ------------------------
  // With `io`, the input is read from that byte stream (bytes in memory, say)
  // rather than opened by name; the caller keeps it alive until the session
  // has freed its inputs, and the name only names it in messages.
  bool OpenInputFile(const std::string& fileName, AVIOContext* io = nullptr);
  void SetStartPosition(std::chrono::milliseconds position);

  // ---- Output files (engine/options/output_file.cpp) ----------------------
  bool CreateOutputFile(const std::string& fileName);
  // Whether the next output's picture keeps its shape: asked for, with a
  // known shape, and no crop or pad bands given by hand.
  bool KeepsPictureShape() const;
  struct TInputMediaTypes {
    bool HasVideo = false;
    bool HasAudio = false;
    bool HasSubtitle = false;
  };
  TInputMediaTypes CheckInputMediaTypes();
  void NewVideoStream(TOutputFile& output);
  void NewAudioStream(TOutputFile& output);
  void NewSubtitleStream(TOutputFile& output);

  // ---- Transcode (engine/transcode.cpp; its stages: transcode_state.h) -----
  // Runs the whole conversion of the opened files; raises FFMpegException.
  void Transcode();

  // ---- Files and run state -------------------------------------------------
  // Files
  std::array<TInputFile, kMaxFiles> InputFiles;
  std::array<int64_t, kMaxFiles> InputTsOffsets{};
  int InputFileCount = 0;
  std::array<TOutputFile, kMaxFiles> OutputFiles;
  int OutputFileCount = 0;
  std::array<TStreamMap, kMaxStreamMaps> StreamMaps{};
  int StreamMapCount = 0;
  std::array<TMetaDataMap, kMaxStreamMaps> MetaDataMaps{};
  int MetaDataMapCount = 0;
  TFilePtr VStatsFile;
  // Per media type (AVMEDIA_TYPE_VIDEO .. AVMEDIA_TYPE_ATTACHMENT).
  std::array<medialib::TCodecContextPtr, kMediaTypeCount> CodecDefaults;
  medialib::TFormatContextPtr FormatDefaults;
  medialib::TScalerPtr ScalerDefaults;
  // Quantiser histogram of the report; zero at creation, never reset.
  std::array<int, 52> QpHistogram{};
  int64_t TimerStart = 0; // µs clock

  // The converter's lock around codec opening and closing.
  std::mutex& CodecLock;
  // The result of the last run, for the owner's OnTerminate: true when it
  // ended by reaching the end of its inputs or a limit, false after a stop
  // or an error. Written by the run's thread before OnTerminate.
  bool FinishedOk = false;
  // How the last run ended besides that, for the same reader: a stop was
  // asked for before it ended, and its outputs were put in place (a stopped
  // run keeps what it converted once it wrote a packet).
  bool EndedByStop = false;
  bool OutputsInPlace = false;
  // The name the last run put its first output in place under when that
  // was not the name asked for (a file took it meanwhile); empty otherwise.
  // Written by the run's thread before OnTerminate.
  std::string PlacedOutputName;
  // What putting an output in place does with a file that took its name
  // after it was chosen: replaced, or kept (the result takes the next name).
  TCreatedOutputFile::TNameTaken OutputNameTaken = TCreatedOutputFile::TNameTaken::ntReplace;
  // Raised with the stop request: wakes a read that waits for a pipe's data.
  platform::TWakeSignal StopWake;
  int TotalOutputDuration = -1; // ms
  // The option layer's refusal, or the message of the error that ended the
  // last run (set before OnTerminate).
  std::string ErrorText;

  TSessionLogEvent OnLog;
  TSessionProgressEvent OnProgress;
  TSessionTerminateEvent OnTerminate;
  std::chrono::microseconds ProgressInterval = std::chrono::milliseconds(500);
  // Threads the run's codecs may keep busy (decoder threads, encoder
  // threads, an encoder's thread of its own; engine/codec_threads.h), at
  // least 1. The converter gives each task its share of the cores; a session
  // on its own uses them all. Read when the run opens its codecs.
  int CodecThreads() const { return FCodecThreads; }
  void SetCodecThreads(int threads) { FCodecThreads = threads > 0 ? threads : 1; }

private:
  friend class TFFmpegThread;
  std::atomic<int> FCodecThreads{platform::AvailableCores()};
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FStopRequested{false};
  // Codecs opened by the current run and not closed yet (the run's thread).
  std::vector<medialib::TCodecContextPtr*> OpenEncoders;
  std::vector<medialib::TCodecContextPtr*> OpenDecoders;

  // Transcode, then the clean-up that follows whatever happened; returns the
  // exception that ended the run, if any.
  std::exception_ptr TranscodeAndCleanUp();
  // The run on the worker thread. Nothing may leave the thread: an exception
  // that ends the run (or comes from an event handler) is logged at level 0
  // (the owner has no other way to learn it) and kept in ErrorText.
  void RunOnWorker() noexcept;
  void LogFromWorker(int level, const std::string& text) noexcept;
  void CloseOpenCodecs();
  void EndOfRun();
  // Lifts a pause; the caller holds WorkerLock.
  void OpenPauseGate();

  // The workers and the pause gate.
  mutable std::mutex WorkerLock;
  std::condition_variable WorkerChanged;
  bool Paused = false;            // guarded by WorkerLock
  bool WorkerAtPauseGate = false; // guarded by WorkerLock
  // Guarded by WorkerLock: the worker of the current or the last run until
  // it is joined, and the same worker while its run is on.
  std::unique_ptr<TFFmpegThread> Worker;
  TFFmpegThread* CurrentWorker = nullptr;
};

} // namespace engine
