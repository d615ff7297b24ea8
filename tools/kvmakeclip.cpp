// kvmakeclip: writes a synthetic test clip (moving pattern with a frame
// counter, a tone, optional subtitles) with the project's clip generator.

#include "medialib/ff.h"
#include "tools/clipgen/clip_generator.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ParseCommand sets no defaults, so the defaults this text names must match what the clip spec and
// the generator use when an option is absent.
constexpr char kUsage[] =
    "Usage: kvmakeclip [options] OUTPUT\n"
    "Writes a synthetic test clip: a moving pattern with the frame number, a tone\n"
    "per channel (440 Hz, 550 Hz, ...), optionally subtitles. The same options\n"
    "always give the same bytes.\n"
    "\n"
    "  --container NAME      mp4 (H.264+AAC, default), mov (H.264+AAC),\n"
    "                        mkv (H.264+AAC), mpeg (MPEG-2+MP2, program stream),\n"
    "                        avi (MPEG-4+MP3), ogg (Theora+Vorbis)\n"
    "  --video-codec NAME    video encoder instead of the container's own\n"
    "  --audio-codec NAME    audio encoder instead of the container's own\n"
    "  --subtitle-codec NAME subtitle encoder instead of the container's own\n"
    "  --size WxH            picture size (default 320x240)\n"
    "  --rate RATE           frame rate: 25, 30000/1001, 29.97, ntsc... (default 25)\n"
    "  --duration SECONDS    length of the clip (default 2)\n"
    "  --channels N          audio channels (default 2)\n"
    "  --sample-rate HZ      audio sample rate (default 44100)\n"
    "  --audio-start SECONDS the audio starts this much later than the video\n"
    "  --gop N               frames between key frames (default 12)\n"
    "  --natural             a natural scene (textured landscape, panning camera,\n"
    "                        grain) instead of the test pattern: costs an encoder\n"
    "                        what camera footage costs\n"
    "  --interlaced          interlaced pattern, top field first\n"
    "  --subtitles           add a subtitle stream (mp4, mov, mkv, mpeg)\n"
    "  --no-video            no video stream\n"
    "  --no-audio            no audio stream\n"
    "  --overwrite           replace OUTPUT if it exists\n"
    "  --help                show this text\n";

// Thrown only for a malformed command line; main turns it into exit status 2 with a pointer to
// --help. Errors from writing the clip are other exceptions and give status 1.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int ParseInt(const std::string& option, const std::string& text) {
  int value = 0;
  // from_chars takes an optional '-' but no '+' or spaces. Together with the end check, this means
  // "12x" fails and so does " 12". A value beyond int range comes back as an error rather than
  // wrapping.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Zero is refused here as well, so "--gop 0" fails just as "--gop -3" does.
  if (error != std::errc() || end != text.data() + text.size() || value <= 0)
    throw TUsageError(option + ": '" + text + "' is not a positive whole number");
  return value;
}

double ParseSeconds(const std::string& option, const std::string& text) {
  char* end = nullptr;
  // strtod also skips leading spaces and accepts forms such as "1e1", "inf" and "nan", so the
  // range test below does the real filtering.
  double value = std::strtod(text.c_str(), &end);
  // The empty check matters because strtod("") leaves end at the start, where *end is '\0' and the
  // value is 0, which would pass. The test !(value >= 0) rejects NaN and negatives, and the
  // one-day cap of 86400 also rejects "inf".
  if (text.empty() || *end != '\0' || !(value >= 0) || value > 86400)
    throw TUsageError(option + ": '" + text + "' is not a number of seconds");
  return value;
}

// "29.97" and the like mean the NTSC-family rate (30000/1001), which
// encoders such as MPEG-2 accept where they refuse 2997/100.
AVRational ParseRate(const std::string& option, const std::string& text) {
  // av_parse_video_rate accepts a fraction, a decimal or a name such as "ntsc", and gives an exact
  // rational.
  AVRational rate{0, 1};
  if (ff::av_parse_video_rate(&rate, text.c_str()) < 0)
    throw TUsageError(option + ": '" + text + "' is not a frame rate");
  for (int base : {24000, 30000, 60000}) {
    // For "29.97" the parsed value is 29.97, while 30000/1001 is about 29.97003. The gap is under
    // 0.01, so the NTSC rate is used. A plain "30" is 0.03 away and is kept as 30/1.
    const double ntsc = base / 1001.0, value = static_cast<double>(rate.num) / rate.den;
    if (std::abs(value - ntsc) < 0.01)
      return {base, 1001};
  }
  // Rates that are not near one of the three NTSC-family values pass through exactly as the
  // library parsed them.
  return rate;
}

// Spec collects the option values on top of its own defaults. When Help is set, the output file
// may be left out.
struct TCommand {
  clipgen::TClipSpec Spec;
  std::string Output;
  bool Overwrite = false;
  bool Help = false;
};

// One row per option: whether it takes a value, and what it does.
struct TOption {
  const char* Name;
  // A value option takes the next word whatever it looks like, so "--container --help" sets the
  // container to "--help".
  bool TakesValue;
  // The option name is passed along so that parse errors can name the option that failed.
  std::function<void(TCommand&, const std::string& name, const std::string& value)> Apply;
};

const std::vector<TOption>& Options() {
  using S = const std::string&;
  // Built once, on the first call. Options are matched by exact name, so the row order does not
  // matter. An option given twice keeps its last value, because each Apply overwrites the field.
  static const std::vector<TOption> options{
      {"--container", true, [](TCommand& c, S, S v) { c.Spec.Container = v; }},
      {"--video-codec", true, [](TCommand& c, S, S v) { c.Spec.VideoCodec = v; }},
      {"--audio-codec", true, [](TCommand& c, S, S v) { c.Spec.AudioCodec = v; }},
      {"--subtitle-codec", true, [](TCommand& c, S, S v) { c.Spec.SubtitleCodec = v; }},
      {"--size", true,
       [](TCommand& c, S n, S v) {
         // av_parse_video_size also takes names such as "vga" and writes both fields only on
         // success. Whether the size is positive is checked only when the video track is built.
         if (ff::av_parse_video_size(&c.Spec.Width, &c.Spec.Height, v.c_str()) < 0)
           throw TUsageError(n + ": '" + v + "' is not a picture size (WIDTHxHEIGHT)");
       }},
      {"--rate", true, [](TCommand& c, S n, S v) { c.Spec.FrameRate = ParseRate(n, v); }},
      {"--duration", true,
       [](TCommand& c, S n, S v) {
         c.Spec.DurationSeconds = ParseSeconds(n, v);
         // ParseSeconds allows 0 because "--audio-start 0" is valid, so a zero length has to be
         // refused here.
         if (c.Spec.DurationSeconds <= 0)
           throw TUsageError(n + ": the clip must last longer than 0 seconds");
       }},
      {"--channels", true, [](TCommand& c, S n, S v) { c.Spec.Channels = ParseInt(n, v); }},
      {"--sample-rate", true, [](TCommand& c, S n, S v) { c.Spec.SampleRate = ParseInt(n, v); }},
      {"--audio-start", true,
       [](TCommand& c, S n, S v) { c.Spec.AudioStartSeconds = ParseSeconds(n, v); }},
      {"--gop", true, [](TCommand& c, S n, S v) { c.Spec.GopSize = ParseInt(n, v); }},
      {"--natural", false,
       [](TCommand& c, S, S) { c.Spec.Picture = clipgen::TPicture::pcNaturalScene; }},
      {"--interlaced", false, [](TCommand& c, S, S) { c.Spec.Interlaced = true; }},
      {"--subtitles", false, [](TCommand& c, S, S) { c.Spec.Subtitles = true; }},
      {"--no-video", false, [](TCommand& c, S, S) { c.Spec.Video = false; }},
      {"--no-audio", false, [](TCommand& c, S, S) { c.Spec.Audio = false; }},
      {"--overwrite", false, [](TCommand& c, S, S) { c.Overwrite = true; }},
      {"--help", false, [](TCommand& c, S, S) { c.Help = true; }},
  };
  return options;
}

TCommand ParseCommand(int argc, char** argv) {
  TCommand command;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Any word that does not start with "--", including "-" or "-x", is taken as the output file.
    // Options may therefore come before or after it.
    if (argument.size() < 2 || argument.rfind("--", 0) != 0) {
      if (!command.Output.empty())
        throw TUsageError("more than one output file: '" + command.Output + "' and '" + argument +
                          "'");
      command.Output = argument;
      continue;
    }
    const TOption* option = nullptr;
    // The match is exact, so "--size=320x240" is reported as an unknown option; a value must be
    // the next word.
    for (const TOption& row : Options())
      if (argument == row.Name)
        option = &row;
    if (!option)
      throw TUsageError("unknown option '" + argument + "'");
    std::string value;
    if (option->TakesValue) {
      if (i + 1 >= argc)
        throw TUsageError(argument + " needs a value");
      value = argv[++i];
    }
    // Flags receive an empty value, which their Apply ignores.
    option->Apply(command, argument, value);
  }
  // This check runs after every argument has been read, so "--help" anywhere on the line removes
  // the need for an output.
  if (!command.Help && command.Output.empty())
    throw TUsageError("no output file given");
  return command;
}

// The libraries come from the program's LibAV folder when it holds them,
// otherwise from the system.
std::string LibraryFolder() {
  std::error_code error;
  // /proc/self/exe resolves to the running binary. If that fails, the relative "LibAV" is resolved
  // against the current directory.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("LibAV") : (program.parent_path() / "LibAV").string();
}

} // namespace

int main(int argc, char** argv) {
  // Sizes and rates are parsed by the libraries, so they load first.
  if (!medialib::LoadMediaLibraries(LibraryFolder(), true)) {
    std::fprintf(stderr, "kvmakeclip: %s\n", medialib::LoadError().c_str());
    return 1;
  }
  // Only the libraries' errors; their notes on muxing would drown ours.
  ff::av_log_set_level(AV_LOG_ERROR);
  TCommand command;
  try {
    command = ParseCommand(argc, argv);
  } catch (const TUsageError& error) {
    std::fprintf(stderr, "kvmakeclip: %s\nTry 'kvmakeclip --help'.\n", error.what());
    return 2;
  }
  // Help is checked only after parsing succeeds, so "--help --bogus" still ends in a usage error
  // with status 2.
  if (command.Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Refusing here, before any writing starts, leaves an existing file untouched unless --overwrite
  // is given.
  if (!command.Overwrite && std::filesystem::exists(command.Output)) {
    std::fprintf(stderr, "kvmakeclip: '%s' already exists (--overwrite replaces it)\n",
                 command.Output.c_str());
    return 1;
  }
  try {
    // Any std::exception from building or writing the clip is reported with status 1, and nothing
    // is printed to standard output.
    clipgen::WriteClip(command.Output, command.Spec);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kvmakeclip: %s\n", error.what());
    return 1;
  }
  std::printf("Wrote %s\n", command.Output.c_str());
  return 0;
}
