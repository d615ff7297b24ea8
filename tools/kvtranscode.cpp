// kvtranscode: converts one file with the engine, the way the converter sets
// up a session (option lines for the input, the input, option lines for the
// output, the output, a run on the calling thread). For development, tests
// and benchmarks.

#include "engine/session.h"
#include "medialib/media_library.h"
#include "platform/program_folder.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "Usage: kvtranscode [--in NAME=VALUE]... INPUT OUTPUT [NAME=VALUE]...\n"
    "Converts INPUT into OUTPUT with the engine's option names: each --in line\n"
    "applies before the input is opened, each NAME=VALUE after OUTPUT before the\n"
    "output is created (for example: vcodec=copy acodec=copy, f=matroska, t=5).\n"
    "Log lines and progress go to standard error, a summary to standard output.\n"
    "Ctrl-C stops the conversion; the output is still finished properly.\n"
    "Exit status: 0 done, 1 failed or stopped, 2 wrong arguments.\n";

// InputLines are applied before the input is opened; OutputLines are applied after that and before
// the output is created.
struct TArguments {
  std::vector<std::string> InputLines;
  std::string Input;
  std::string Output;
  std::vector<std::string> OutputLines;
};

// False on a usage error.
bool ParseArguments(int argc, char** argv, TArguments& args) {
  int i = 1;
  // Only --in forms may come before INPUT. Any other "--name" is a usage error. The first other
  // word ends the options, and that includes "--" itself, because its size is not above 2.
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--in") {
      // A trailing "--in" with no value is a usage error.
      if (++i == argc)
        return false;
      args.InputLines.push_back(argv[i]);
    } else if (arg.rfind("--in=", 0) == 0) {
      args.InputLines.push_back(arg.substr(5));
    } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
      return false;
    } else {
      break;
    }
  }
  // Everything after OUTPUT becomes an output line, even a word that starts with "--".
  if (argc - i < 2)
    return false;
  args.Input = argv[i++];
  args.Output = argv[i++];
  args.OutputLines.assign(argv + i, argv + argc);
  // An empty INPUT or OUTPUT word, such as "", is refused.
  return !args.Input.empty() && !args.Output.empty();
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  // The lines are joined with newlines and no trailing one: {"f=matroska", "t=5"} gives
  // "f=matroska\nt=5", and an empty list gives "".
  for (const std::string& line : lines)
    text += (text.empty() ? "" : "\n") + line;
  return text;
}

const char* LevelName(int level) {
  // Level 0 or below is ERROR, 1 is INFO and anything higher is DEBUG.
  if (level <= 0)
    return "ERROR";
  return level == 1 ? "INFO" : "DEBUG";
}

std::string WithoutLineEnd(std::string text) {
  // The strip is needed because fprintf adds its own newline.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// The handler may only touch a lock-free atomic (RequestStop): the run reads
// the stop request at the top of its loop and then finishes the output as
// after a Stop.
static_assert(std::atomic<bool>::is_always_lock_free);
// Non-null only while a TInterruptGuard lives. The handler reads it once and does nothing when it
// is null.
std::atomic<engine::TCustomFFmpegHlpr*> StoppingSession{nullptr};
extern "C" void OnInterrupt(int) {
  if (engine::TCustomFFmpegHlpr* session = StoppingSession.load())
    session->RequestStop();
}

// Routes Ctrl-C to one session's stop request while the guard lives.
class TInterruptGuard {
public:
  explicit TInterruptGuard(engine::TCustomFFmpegHlpr& session) {
    StoppingSession = &session;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // The mask and flags are left empty, and the old disposition is kept in Previous for the
    // destructor.
    sigaction(SIGINT, &action, &Previous);
  }
  ~TInterruptGuard() {
    // The old handler is restored before the pointer is cleared, so a late Ctrl-C falls to the old
    // disposition and is not swallowed by a handler that sees null.
    sigaction(SIGINT, &Previous, nullptr);
    StoppingSession = nullptr;
  }
  // A copy would restore the handler and clear the pointer a second time.
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;

private:
  struct sigaction Previous {};
};

// Holds the figures from the latest progress report for the summary; they stay zero if no report
// arrives.
struct TLastProgress {
  int Frames = 0;
  int DurationMs = 0;
  int64_t SizeBytes = 0;
};

int Convert(const TArguments& args) {
  if (!medialib::LoadMediaLibraries(platform::ProgramFolder() + "LibAV", true)) {
    std::fprintf(stderr, "%s\n", medialib::LoadError().c_str());
    return 1;
  }
  // Declared before the session so that it is destroyed after it, which lets the session keep
  // using the lock.
  std::mutex codecLock;
  engine::TCustomFFmpegHlpr session(codecLock);
  TLastProgress last;
  session.Prepare();
  session.SetVerbosity(0);
  session.OnLog = [](engine::TCustomFFmpegHlpr&, int level, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", LevelName(level), WithoutLineEnd(text).c_str());
  };
  session.OnProgress = [&last](engine::TCustomFFmpegHlpr&, const engine::TProgressRecord& p) {
    // A negative frame number is stored as 0 for the summary but printed unchanged in the progress
    // line.
    last = {p.FrameNumber < 0 ? 0 : p.FrameNumber, p.ConvertedMs, p.WrittenBytes};
    std::fprintf(stderr,
                 "progress: frame=%d fps=%d q=%.1f time=%.2fs size=%lld bitrate=%.1fkbits/s\n",
                 p.FrameNumber, p.FramesPerSecond, p.Quality, p.ConvertedMs / 1000.0,
                 static_cast<long long>(p.WrittenBytes), static_cast<float>(p.BitRateKbps));
  };
  try {
    session.ApplyOptionLines(JoinLines(args.InputLines));
    if (!session.OpenInputFile(args.Input)) {
      std::fprintf(stderr, "%s\n", session.ErrorText.c_str());
      return 1;
    }
    session.ApplyOptionLines(JoinLines(args.OutputLines));
    if (!session.CreateOutputFile(args.Output)) {
      std::fprintf(stderr, "%s\n", session.ErrorText.c_str());
      return 1;
    }
    // The guard covers only the run. Ctrl-C while the files are opened keeps the default
    // behaviour, and the guard ends at the close of the try block.
    TInterruptGuard interrupt(session);
    session.Start(false, platform::TConvertPriority::tpNormal);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", WithoutLineEnd(error.what()).c_str());
    return 1;
  }
  // A run stopped by Ctrl-C still finishes the output, but it ends here with status 1.
  if (!session.FinishedOk) {
    std::fprintf(stderr, "Stopped before the end of the input\n");
    return 1;
  }
  // Only this summary goes to standard output; the log and progress lines go to standard error.
  std::printf("frames=%d duration=%.2fs size=%lld bytes\n", last.Frames, last.DurationMs / 1000.0,
              static_cast<long long>(last.SizeBytes));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  TArguments args;
  if (!ParseArguments(argc, argv, args)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return Convert(args);
}
