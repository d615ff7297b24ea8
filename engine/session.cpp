#include "engine/session.h"

#include "engine/worker_thread.h"
#include "medialib/ff.h"

#include <sys/stat.h>
#include <unistd.h>

namespace engine {

TCustomFFmpegHlpr::TCustomFFmpegHlpr(std::mutex& codecLock) : CodecLock(codecLock) {
  ResetOptions();
}

TCustomFFmpegHlpr::~TCustomFFmpegHlpr() {
  Stop();
  // The session must outlive every access of its worker, so the wait has no
  // time limit: a stop request ends a run at its next packet.
  std::unique_lock lock(WorkerLock);
  WorkerChanged.wait(lock, [this] { return !WorkerActive; });
  lock.unlock();
  FreeAll();
}

void TCustomFFmpegHlpr::Prepare() {
  if (!medialib::LibrariesLoaded())
    return;
  FreeAll();
  ResetOptions();
  Running = false;
  StopRequested = false;
  TotalOutputDuration = -1;
  for (int type = 0; type < kMediaTypeCount; ++type) {
    CodecDefaults[type].reset(ff::avcodec_alloc_context3(nullptr));
    if (CodecDefaults[type])
      CodecDefaults[type]->codec_type = static_cast<AVMediaType>(type);
  }
  FormatDefaults.reset(ff::avformat_alloc_context());
  ScalerDefaults.reset(ff::sws_alloc_context());
  if (ScalerDefaults)
    ff::av_opt_set_int(ScalerDefaults.get(), "sws_flags", SwsFlags, 0);
}

void TCustomFFmpegHlpr::ResetOptions() {
  static_cast<TSessionOptions&>(*this) = TSessionOptions{};
  InputFileCount = 0;
  OutputFileCount = 0;
  StreamMapCount = 0;
  MetaDataMapCount = 0;
  TotalOutputDuration = -1;
}

TFFmpegThread* TCustomFFmpegHlpr::Start(bool threaded, platform::TConvertPriority priority) {
  if (Running || StopRequested)
    return nullptr;
  const char* refusal = nullptr;
  if (OutputFileCount <= 0)
    refusal = "Must supply at least one output file";
  else if (InputFileCount == 0)
    refusal = "Must supply at least one input file";
  if (refusal) {
    FreeAll();
    EndOfRun();
    throw FFMpegException(refusal);
  }
  Running = true;
  if (!threaded) {
    Run();
    return nullptr;
  }
  std::lock_guard lock(WorkerLock);
  WorkerActive = true;
  Paused = false;
  WorkerThread = TFFmpegThread::CreateSuspended(this, priority);
  return WorkerThread;
}

void TCustomFFmpegHlpr::Stop() {
  StopRequested = true;
  std::lock_guard lock(WorkerLock);
  if (WorkerThread)
    WorkerThread->Resume(); // a worker still waiting to begin must begin to end
  Paused = false;
  WorkerChanged.notify_all();
}

void TCustomFFmpegHlpr::Pause() {
  std::lock_guard lock(WorkerLock);
  if (WorkerThread && !StopRequested)
    Paused = true;
}

void TCustomFFmpegHlpr::Resume() {
  std::lock_guard lock(WorkerLock);
  if (WorkerThread && Paused) {
    Paused = false;
    WorkerChanged.notify_all();
  }
}

void TCustomFFmpegHlpr::WaitWhilePaused() {
  std::unique_lock lock(WorkerLock);
  WorkerChanged.wait(lock, [this] { return !Paused; });
}

void TCustomFFmpegHlpr::Log(int level, const std::string& text) {
  if (OnLog)
    OnLog(*this, level, text);
}

void TCustomFFmpegHlpr::SetVerbosity(int level) {
  Verbose = level;
  if (medialib::LibrariesLoaded())
    ff::av_log_set_level(medialib::LibraryLogLevel(level));
  medialib::SetLogThreshold(level);
}

void TCustomFFmpegHlpr::Run() {
  FinishedOk = false;
  try {
    Transcode();
  } catch (...) {
    CloseOpenCodecs();
    FreeAll();
    EndOfRun();
    throw;
  }
  CloseOpenCodecs();
  FreeAll();
  EndOfRun();
}

void TCustomFFmpegHlpr::RunOnWorker() {
  try {
    FinishedOk = false;
    Transcode();
  } catch (const std::exception& error) {
    ErrorText = error.what();
    Log(0, ErrorText);
  }
  CloseOpenCodecs();
  FreeAll();
  EndOfRun();
  std::lock_guard lock(WorkerLock);
  WorkerActive = false;
  WorkerChanged.notify_all();
}

void TCustomFFmpegHlpr::CloseOpenCodecs() {
  std::lock_guard lock(CodecLock);
  for (medialib::TCodecContextPtr* encoder : OpenEncoders) {
    if (*encoder)
      (*encoder)->stats_in = nullptr; // the run's statistics buffer is gone
    encoder->reset();
  }
  OpenEncoders.clear();
  for (medialib::TCodecContextPtr* decoder : OpenDecoders)
    decoder->reset();
  OpenDecoders.clear();
}

void TCustomFFmpegHlpr::EndOfRun() {
  Running = false;
  StopRequested = true;
  {
    std::lock_guard lock(WorkerLock);
    WorkerThread = nullptr;
    Paused = false;
  }
  if (OnTerminate)
    OnTerminate(*this);
}

namespace {

// An output that ends up empty (a run that failed before writing) is removed.
void RemoveIfEmpty(const char* fileName) {
  struct stat info {};
  if (fileName && *fileName && stat(fileName, &info) == 0 && S_ISREG(info.st_mode) &&
      info.st_size == 0)
    unlink(fileName);
}

} // namespace

void TCustomFFmpegHlpr::FreeAll() {
  if (!medialib::LibrariesLoaded())
    return;
  for (auto& defaults : CodecDefaults)
    defaults.reset();
  FormatDefaults.reset();
  ScalerDefaults.reset();
  for (int i = 0; i < OutputFileCount; ++i) {
    TOutputFile& output = OutputFiles[i];
    std::string fileName = output.Context && output.Context->url ? output.Context->url : "";
    const bool writesFile =
        output.Context && output.Context->oformat && !(output.Context->oformat->flags & AVFMT_NOFILE);
    output.Streams.clear();
    output.MuxerOptions.Clear();
    output.Context.reset(); // closes its byte stream
    if (writesFile)
      RemoveIfEmpty(fileName.c_str());
  }
  OutputFileCount = 0;
  for (int i = 0; i < InputFileCount; ++i) {
    InputFiles[i].Codecs.clear();
    InputFiles[i].Context.reset();
  }
  InputFileCount = 0;
  IntraMatrix.clear();
  InterMatrix.clear();
  VStatsFile.reset();
  VStatsFileName.clear();
  OptionNames.clear();
  VideoCodecName.clear();
  AudioCodecName.clear();
  SubtitleCodecName.clear();
  VideoStandard.clear();
  VideoRcOverride.clear();
  AudioLanguage.clear();
  SubtitleLanguage.clear();
}

} // namespace engine
