// A short conversion of a mutated small clip: the bytes are the input (held
// in memory), the first byte picks one of a few conversions, and the run
// must end with a finished output or a clear error, never a crash, a hang
// or an output that grows without bound.
#include "fuzz/fuzz_support.h"

#include <array>
#include <initializer_list>
#include <string>

namespace {

struct TConversion {
  const char* Output;
  std::initializer_list<const char*> Lines;
};

const std::array<TConversion, 4> kConversions = {{
    {"out.mkv", {"vcodec=copy", "acodec=copy", "t=2"}},
    {"out.avi", {"vcodec=mpeg4", "acodec=mp2", "s=64x48", "r=10", "ar=22050", "t=2"}},
    {"out.wav", {"vn", "ar=8000", "ac=1", "t=2"}},
    {"out.mp4", {"vcodec=mpeg4", "an", "s=32x32", "vframes=10", "async=1"}},
}};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::SetUpOnce(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const TConversion& conversion = kConversions[data[0] % kConversions.size()];
  fuzz::TMemoryInput input(data + 1, size - 1);
  fuzz::TQuietSession session;
  if (!session->OpenInputFile("memory input", input.Io()))
    return 0;
  for (const char* line : conversion.Lines)
    fuzz::ApplyLine(*session, line);
  if (session->CreateOutputFile(fuzz::WorkFolder() + conversion.Output))
    fuzz::RunQuietly(*session);
  return 0;
}
