// Option lines applied to a session: the lines up to one that reads "--" go
// before a small clip is opened, the rest before its output is created, and
// the clip is converted. Any value of any option must end in a clear error
// or a finished run, never in a crash, a hang or unbounded output.
//
// The first byte picks the output container. A "/" in a value becomes "_"
// (a rate keeps it), so that no fuzzed name reaches outside the work folder.
#include "fuzz/fuzz_support.h"
#include "medialib/ff.h"
#include "tools/clipgen/clip_generator.h"

#include <array>
#include <string>
#include <string_view>

namespace {

constexpr std::array<const char*, 8> kOutputs = {"out.avi", "out.mp4", "out.mkv", "out.mpg",
                                                 "out.wav", "out.flv", "out.ogg", "out%d.jpg"};

// Options whose values hold a "/" that names no file.
bool KeepsSlashes(std::string_view name) {
  return name == "r" || name == "aspect" || name == "rc_override" || name == "target";
}

std::string Confined(std::string line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos || KeepsSlashes(std::string_view(line).substr(0, equals)))
    return line;
  for (std::size_t i = equals + 1; i < line.size(); ++i)
    if (line[i] == '/')
      line[i] = '_';
  return line;
}

const std::string& SmallClip() {
  static const std::string path = [] {
    clipgen::TClipSpec spec;
    spec.Container = "mkv";
    spec.Width = 32;
    spec.Height = 32;
    spec.DurationSeconds = 0.2;
    spec.SampleRate = 8000;
    spec.Channels = 1;
    const std::string name = fuzz::WorkFolder() + "clip.mkv";
    clipgen::WriteClip(name, spec);
    return name;
  }();
  return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::SetUpOnce(argc, argv);
  SmallClip();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const std::string output = fuzz::WorkFolder() + kOutputs[data[0] % kOutputs.size()];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::TQuietSession session;
  bool inputDone = false;
  std::size_t begin = 0;
  auto openInput = [&] {
    inputDone = true;
    ff::av_log_set_level(AV_LOG_QUIET);
    return session->OpenInputFile(SmallClip());
  };
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    if (!inputDone && line == "--") {
      if (!openInput())
        return 0;
      continue;
    }
    fuzz::ApplyLine(*session, Confined(line));
  }
  if (!inputDone && !openInput())
    return 0;
  ff::av_log_set_level(AV_LOG_QUIET);
  if (session->CreateOutputFile(output))
    fuzz::RunQuietly(*session);
  return 0;
}
