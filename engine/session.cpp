// The session's lifecycle: creation, Prepare and ResetOptions, Start on the
// caller's thread or a worker, Stop, Pause and Resume with the worker's
// pause gate, the clean-up that follows every run and FreeAll. Logging is in
// session_log.cpp, the conversion itself in transcode.cpp.
#include "engine/session.h"

#include "engine/worker_thread.h"
#include "medialib/ff.h"

#include <system_error>

namespace engine {

TCustomFFmpegHlpr::TCustomFFmpegHlpr(std::mutex& codecLock) : CodecLock(codecLock) {
  ResetOptions();
}

TCustomFFmpegHlpr::~TCustomFFmpegHlpr() {
  StopAndWait();
  FreeAll();
}

void TCustomFFmpegHlpr::Prepare() {
  // While a run is on, its thread owns the files and contexts this would free.
  if (!medialib::LibrariesLoaded() || Running)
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

// The worker of a run is not an option: it stays known until the run ends.
void TCustomFFmpegHlpr::ResetOptions() {
  static_cast<TSessionOptions&>(*this) = TSessionOptions{};
  InputTsOffsets.fill(0);
  InputFileCount = 0;
  OutputFileCount = 0;
  StreamMapCount = 0;
  MetaDataMapCount = 0;
  TotalOutputDuration = -1;
}

TFFmpegThread* TCustomFFmpegHlpr::Start(bool threaded, platform::TConvertPriority priority) {
  if (Running || StopRequested)
    return nullptr;
  // The owner reads FinishedOk when OnTerminate fires; a run that ends before
  // it begins must not report the success of an earlier one.
  FinishedOk = false;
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
    std::exception_ptr failure = TranscodeAndCleanUp();
    EndOfRun();
    if (failure)
      std::rethrow_exception(failure);
    return nullptr;
  }
  TFFmpegThread* worker = nullptr;
  try {
    worker = TFFmpegThread::CreateSuspended(this, priority);
  } catch (const std::system_error& error) {
    FreeAll();
    EndOfRun();
    throw FFMpegException(std::string("Could not start a worker thread: ") + error.what());
  }
  std::lock_guard lock(WorkerLock);
  ++ActiveWorkers;
  Paused = false;
  WorkerThread = worker;
  return worker;
}

void TCustomFFmpegHlpr::Stop() {
  StopRequested = true;
  std::lock_guard lock(WorkerLock);
  if (WorkerThread)
    WorkerThread->Resume(); // a worker still waiting to begin must begin to end
  OpenPauseGate();
}

void TCustomFFmpegHlpr::Pause() {
  std::lock_guard lock(WorkerLock);
  if (WorkerThread && !StopRequested)
    Paused = true;
}

void TCustomFFmpegHlpr::Resume() {
  std::lock_guard lock(WorkerLock);
  if (!WorkerThread)
    return;
  WorkerThread->Resume();
  OpenPauseGate();
}

void TCustomFFmpegHlpr::OpenPauseGate() {
  Paused = false;
  WorkerAtPauseGate = false;
  WorkerChanged.notify_all();
}

void TCustomFFmpegHlpr::StopAndWait() {
  Stop();
  std::unique_lock lock(WorkerLock);
  WorkerChanged.wait(lock, [this] { return ActiveWorkers == 0; });
}

// The gate sits where the packet loop reads the stop flag, so a paused worker
// holds no codec lock and no half-written packet.
void TCustomFFmpegHlpr::WaitWhilePaused(const std::function<void()>& settle) {
  std::unique_lock lock(WorkerLock);
  if (Paused && settle) {
    lock.unlock();
    settle();
    lock.lock();
  }
  // A pause given again before this thread woke from the last resume holds it
  // here as well, and it says so again.
  while (Paused) {
    WorkerAtPauseGate = true;
    WorkerChanged.notify_all();
    WorkerChanged.wait(lock);
  }
  WorkerAtPauseGate = false;
}

bool TCustomFFmpegHlpr::WaitForPause(std::chrono::milliseconds bound) {
  std::unique_lock lock(WorkerLock);
  WorkerChanged.wait_for(lock, bound, [this] { return WorkerAtPauseGate || !Paused; });
  return WorkerAtPauseGate;
}

std::exception_ptr TCustomFFmpegHlpr::TranscodeAndCleanUp() {
  FinishedOk = false;
  std::exception_ptr failure;
  try {
    Transcode();
  } catch (...) {
    failure = std::current_exception();
  }
  CloseOpenCodecs();
  FreeAll();
  return failure;
}

namespace {

std::string MessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "The conversion ended with an unknown error";
  }
}

} // namespace

void TCustomFFmpegHlpr::RunOnWorker() noexcept {
  if (std::exception_ptr failure = TranscodeAndCleanUp()) {
    ErrorText = MessageOf(failure);
    LogFromWorker(0, ErrorText);
  }
  try {
    EndOfRun();
  } catch (...) {
    // OnTerminate raised (for example a next task refusing to start).
    LogFromWorker(0, MessageOf(std::current_exception()));
  }
  std::lock_guard lock(WorkerLock);
  --ActiveWorkers;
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
    OpenPauseGate();
  }
  if (OnTerminate)
    OnTerminate(*this);
}

void TCustomFFmpegHlpr::FreeAll() {
  if (!medialib::LibrariesLoaded())
    return;
  for (auto& defaults : CodecDefaults)
    defaults.reset();
  FormatDefaults.reset();
  ScalerDefaults.reset();
  for (int i = 0; i < OutputFileCount; ++i) {
    TOutputFile& output = OutputFiles[i];
    output.Streams.clear();
    output.MuxerOptions.Clear();
    output.Context.reset(); // closes its byte stream
    // What no successful run put in place (a run that failed, or none at
    // all) goes, and leaves what was there before.
    output.CreatedFile.Discard();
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
  for (auto& options : PrivateCodecOptions)
    options.Clear();
  PrivateFormatOptions.Clear();
  VideoCodecName.clear();
  AudioCodecName.clear();
  SubtitleCodecName.clear();
  VideoStandard.clear();
  VideoRcOverride.clear();
  AudioLanguage.clear();
  SubtitleLanguage.clear();
}

} // namespace engine
