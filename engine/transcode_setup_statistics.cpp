// The statistics files of a run (per-frame video statistics, two-pass
// logs): claimed for the run, checked against its inputs and outputs, and
// created with care (statistics_file.h).
#include "engine/statistics_file.h"
#include "engine/transcode_setup_steps.h"

#include "platform/text_format.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace engine {

namespace {

using platform::FormatText;

// Writing `path` would destroy an input or an output of the run: the
// message that says which; "" when it would not.
std::string ClashWithRunFiles(const TCustomFFmpegHlpr& session, const std::string& path) {
  // The clash is judged on the set of files the name resolves to for writing, tested for overlap
  // with each input's read files and each output's written files, not on the text of the path.
  const TFileSet files = FilesOfName(ResolveMediaName(path, TNameUse::nuWrite), false);
  for (int i = 0; i < session.InputFileCount; ++i)
    if (files.Overlaps(session.InputFiles[i].ReadFiles))
      return FormatText("The statistics file '%s' is the input file '%s'", path.c_str(),
                        session.InputFiles[i].Name.c_str());
  for (int i = 0; i < session.OutputFileCount; ++i)
    if (files.Overlaps(session.OutputFiles[i].WrittenFiles))
      return FormatText("The statistics file '%s' is the output file '%s'", path.c_str(),
                        session.OutputFiles[i].Name.c_str());
  // An empty string means no clash; inputs are tested before outputs, so a name that is both is
  // reported as the input.
  return {};
}

// The four named codes are given as the refusals of the careful creation and check; any other code
// falls back to the system's own text.
std::string RefusalReason(int error) {
  switch (error) {
  case ELOOP:
    return "it is a symbolic link";
  case EMLINK:
    return "it has other names (hard links)";
  case EPERM:
    return "it belongs to another user";
  case EINVAL:
    return "it is not a plain file";
  default:
    return std::strerror(error);
  }
}

// "vstats_123456.log" -> "vstats_123456-2.log".
std::string NumberedName(const std::string& path, int number) {
  // Only a dot after the last slash starts an extension: "run.d/vstats" becomes "run.d/vstats-2",
  // while "a/b.log" becomes "a/b-2.log".
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  return stem + "-" + std::to_string(number) + (hasExtension ? path.substr(dot) : "");
}

} // namespace

void ClaimStatisticsFile(TTranscodeRun& run, const std::string& path, TClaimUse use,
                         TFileClaim claim) {
  // The clash test runs even for a claim the caller already holds.
  if (const std::string clash = ClashWithRunFiles(run.Session, path); !clash.empty())
    throw FFMpegException(clash);
  // A held claim is kept as given; otherwise it is taken here for `use`. Pushed into
  // run.FileClaims, it lasts as long as the run.
  if (!claim.Held() && !claim.Claim(path, use))
    throw FFMpegException(FormatText("The statistics file '%s' is in use by another conversion "
                                     "running now; give this one a name of its own",
                                     path.c_str()));
  run.FileClaims.push_back(std::move(claim));
}

TFilePtr CreateRunStatisticsFile(TTranscodeRun& run, const std::string& path,
                                 const std::string& failure) {
  TFilePtr file = CreateStatisticsFile(path);
  if (!file) {
    // errno is saved first so that the log call cannot overwrite it.
    const int error = errno;
    run.Session.Log(0, path + ": " + RefusalReason(error));
    throw FFMpegException(failure + path);
  }
  return file;
}

void CheckLibraryStatisticsFiles(TTranscodeRun& run, const std::string& path) {
  // The empty suffix tests the statistics file itself; the first name refused stops the run.
  for (const char* suffix : {"", ".temp", ".mbtree", ".mbtree.temp"}) {
    const std::string name = path + suffix;
    if (const int error = RefusalOfExistingFile(name); error != 0) {
      run.Session.Log(0, name + ": " + RefusalReason(error));
      throw FFMpegException("creat file fail: " + name);
    }
  }
}

void OpenVideoStatistics(TTranscodeRun& run) {
  TCustomFFmpegHlpr& session = run.Session;
  if (session.VStatsFileName.empty())
    return;
  bool encodesVideo = false;
  for (const TOutputStreamState& ost : run.OutputStreams)
    encodesVideo = encodesVideo || (ost.EncodingNeeded && ost.Encoder &&
                                    ost.Encoder->codec_type == AVMEDIA_TYPE_VIDEO);
  // A run that copies every stream, or encodes only sound, opens no per-frame file.
  if (!encodesVideo)
    return;
  std::string name = session.VStatsFileName;
  // A name the program chose (from the clock) is made unique among the
  // conversions running at once; a name the user gave is theirs.
  TFileClaim claim;
  // The loop claims the plain name, then "-2" up to "-98"; "-99" is built last but first tried by
  // ClaimStatisticsFile below, which raises if that one is taken too.
  if (!session.VStatsNamed)
    for (int number = 2; number < 100 && !claim.Claim(name, TClaimUse::cuWrite); ++number)
      name = NumberedName(session.VStatsFileName, number);
  ClaimStatisticsFile(run, name, TClaimUse::cuWrite, std::move(claim));
  session.VStatsFile = CreateRunStatisticsFile(run, name, "fopen fail: ");
  // The name actually opened is stored back, so later steps write to and report the numbered file.
  session.VStatsFileName = name;
}

} // namespace engine
