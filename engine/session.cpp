// The session's lifecycle: creation, Prepare and ResetOptions, Start on the
// caller's thread or a worker, Stop, Pause and Resume with the worker's
// pause gate, the clean-up that follows every run and FreeAll. Logging is in
// session_log.cpp, the conversion itself in transcode.cpp.
#include "engine/session.h"
#include "platform/exception_text.h"

#include "engine/worker_thread.h"
#include "medialib/ff.h"

#include <algorithm>
#include <system_error>

namespace engine {

namespace {

std::string MessageOf(const std::exception_ptr& failure) {
  return platform::ExceptionText(failure, "The conversion ended with an unknown error");
}

} // namespace

TCustomFFmpegHlpr::TCustomFFmpegHlpr(std::mutex& codecLock) : CodecLock(codecLock) {
  ResetOptions();
}

TCustomFFmpegHlpr::~TCustomFFmpegHlpr() {
  StopAndWait();
  FreeAll();
}

void TCustomFFmpegHlpr::Prepare() {
  // While a run is on, its thread owns the files and contexts this would free.
  if (!medialib::LibrariesLoaded() || FRunning)
    return;
  FreeAll();
  ResetOptions();
  FRunning = false;
  FStopRequested = false;
  StopWake.Reset();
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
  if (FRunning || FStopRequested)
    return nullptr;
  // The owner reads FinishedOk when OnTerminate fires; a run that ends before
  // it begins must not report the success of an earlier one.
  FinishedOk = false;
  EndedByStop = false;
  OutputsInPlace = false;
  ErrorText.clear();
  const char* refusal = nullptr;
  if (OutputFileCount <= 0)
    refusal = "Must supply at least one output file";
  else if (InputFileCount == 0)
    refusal = "Must supply at least one input file";
  if (refusal) {
    ErrorText = refusal;
    FreeAll();
    EndOfRun();
    throw FFMpegException(refusal);
  }
  FRunning = true;
  if (!threaded) {
    std::exception_ptr failure = TranscodeAndCleanUp();
    if (failure)
      ErrorText = MessageOf(failure);
    EndOfRun();
    if (failure)
      std::rethrow_exception(failure);
    return nullptr;
  }
  JoinWorker();
  std::unique_ptr<TFFmpegThread> worker;
  try {
    worker = TFFmpegThread::CreateSuspended(this, priority);
  } catch (const std::system_error& error) {
    ErrorText = std::string("Could not start a worker thread: ") + error.what();
    FreeAll();
    EndOfRun();
    throw FFMpegException(ErrorText);
  }
  std::lock_guard lock(WorkerLock);
  Paused = false;
  Worker = std::move(worker);
  CurrentWorker = Worker.get();
  return CurrentWorker;
}

void TCustomFFmpegHlpr::JoinWorker() {
  std::unique_ptr<TFFmpegThread> last;
  {
    std::lock_guard lock(WorkerLock);
    last = std::move(Worker);
  }
  // Outside the lock: a worker that never began runs its session first.
}

const TFFmpegThread* TCustomFFmpegHlpr::WorkerThread() const {
  std::lock_guard lock(WorkerLock);
  return CurrentWorker;
}

void TCustomFFmpegHlpr::Stop() {
  RequestStop();
  std::lock_guard lock(WorkerLock);
  OpenPauseGate();
}

void TCustomFFmpegHlpr::Pause() {
  std::lock_guard lock(WorkerLock);
  if (CurrentWorker && !FStopRequested) {
    Paused = true;
    WorkerChanged.notify_all(); // ends a pacing wait
  }
}

void TCustomFFmpegHlpr::Resume() {
  std::lock_guard lock(WorkerLock);
  if (CurrentWorker)
    OpenPauseGate();
}

void TCustomFFmpegHlpr::OpenPauseGate() {
  Paused = false;
  WorkerAtPauseGate = false;
  WorkerChanged.notify_all();
}

void TCustomFFmpegHlpr::StopAndWait() {
  Stop();
  JoinWorker();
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

void TCustomFFmpegHlpr::WaitForPacing(std::chrono::microseconds duration) {
  std::unique_lock lock(WorkerLock);
  WorkerChanged.wait_for(lock, duration, [this] { return FStopRequested || Paused; });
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
}

void TCustomFFmpegHlpr::AddOpenEncoder(medialib::TCodecContextPtr* slot) {
  OpenEncoders.push_back(slot);
}

void TCustomFFmpegHlpr::AddOpenDecoder(medialib::TCodecContextPtr* slot) {
  OpenDecoders.push_back(slot);
}

void TCustomFFmpegHlpr::CloseOpenCodec(medialib::TCodecContextPtr* slot) {
  std::lock_guard lock(CodecLock);
  for (auto* list : {&OpenEncoders, &OpenDecoders}) {
    const auto entry = std::find(list->begin(), list->end(), slot);
    if (entry == list->end())
      continue;
    list->erase(entry);
    if (*slot)
      (*slot)->stats_in = nullptr; // the run's statistics buffer, freed with the run
    slot->reset();
    return;
  }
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
  EndedByStop = !FinishedOk && FStopRequested;
  FRunning = false;
  FStopRequested = true;
  {
    std::lock_guard lock(WorkerLock);
    CurrentWorker = nullptr;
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
    output.WrittenFiles = {};
    output.Context.reset(); // closes its byte stream
    // What no successful run put in place (a run that failed, or none at
    // all) goes, and leaves what was there before.
    output.CreatedFile.Discard();
  }
  OutputFileCount = 0;
  for (int i = 0; i < InputFileCount; ++i) {
    InputFiles[i].Codecs.clear();
    InputFiles[i].Context.reset();
    InputFiles[i].Pipe.reset();
    InputFiles[i].ReadFiles = {};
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
