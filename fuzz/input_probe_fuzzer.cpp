// Arbitrary bytes opened and probed as an input, read from memory: the engine's
// whole input opening (name, format probe, stream probe, per-stream codec
// contexts, the facts copied into the session) must end in an error or an
// opened file, never in a crash or a leak.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::SetUpOnce(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::TMemoryInput input(data, size);
  fuzz::TQuietSession session;
  session->Verbose = 0; // a stream probe that fails ends the open
  if (session->OpenInputFile("memory input", input.Io()))
    session->CheckInputMediaTypes();
  return 0;
}
