/*
 * Prepares a fuzzing process once and supplies the pieces each run needs. SetUpOnce makes path
 * arguments absolute, loads the media libraries, silences their log, then creates and enters a
 * temporary folder that is removed at exit. Folder keeps that folder's path, and a nonempty path
 * also marks setup as done. TMemoryInput feeds a byte buffer to the libraries through a custom I/O
 * context whose Read and Seek callbacks move Position within Data. TQuietSession, ApplyLine and
 * RunQuietly give a silent session and swallow the engine's exceptions from options and runs.
 */
#include "fuzz/fuzz_support.h"

#include "medialib/ff.h"
#include "medialib/media_library.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace fuzz {

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

// libFuzzer reads its arguments after the target's initialisation, which
// moves into the work folder: corpus folders and the file arguments of its
// flags are made absolute first, so relative ones still name what the
// caller meant.
void MakePathsAbsolute(int* argc, char*** argv) {
  // Static because argv points into these after the call returns, so they must live until the
  // process ends.
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  constexpr std::array<std::string_view, 3> kPathFlags = {
      "-artifact_prefix=", "-dict=", "-exact_artifact_path="};
  for (int i = 0; i < *argc; ++i) {
    std::string text = (*argv)[i];
    std::size_t path = std::string::npos;
    // Arguments after the program name that do not start with '-' are corpus folders, so the whole
    // text is a path.
    if (i > 0 && !text.empty() && text[0] != '-')
      path = 0;
    // Only a flag with a nonempty value counts; "-dict=words.txt" gives path 6 and becomes
    // "-dict=" followed by the current folder joined with "words.txt".
    for (std::string_view flag : kPathFlags)
      if (text.starts_with(flag) && text.size() > flag.size())
        path = flag.size();
    if (path != std::string::npos && text[path] != '/')
      text = text.substr(0, path) + (std::filesystem::current_path() / text.substr(path)).string();
    texts.push_back(std::move(text));
  }
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  *argv = pointers.data();
}

} // namespace

void SetUpOnce(int* argc, char*** argv) {
  if (!Folder().empty())
    return;
  MakePathsAbsolute(argc, argv);
  if (!medialib::LoadMediaLibraries("", true)) {
    std::fprintf(stderr, "%s\n", medialib::LoadError().c_str());
    std::abort();
  }
  // Whatever level a fuzzed option sets, the libraries' lines go nowhere:
  // printing them would cost more than the work they describe.
  ff::av_log_set_level(AV_LOG_QUIET);
  ff::av_log_set_callback([](void*, int, const char*, va_list) {});
  std::string pattern = (std::filesystem::temp_directory_path() / "kvfuzz-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so pattern then names the folder it made.
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
    std::perror("kvfuzz work folder");
    std::abort();
  }
  Folder() = pattern + "/";
  std::atexit([] {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during exit.
    std::filesystem::remove_all(Folder(), ignored);
  });
}

const std::string& WorkFolder() {
  return Folder();
}

TMemoryInput::TMemoryInput(const uint8_t* data, std::size_t size) : Data(data), Size(size) {
  constexpr int kBufferSize = 4096;
  auto* buffer = static_cast<unsigned char*>(ff::av_malloc(kBufferSize));
  if (buffer)
    Stream.reset(ff::avio_alloc_context(buffer, kBufferSize, 0, this, &Read, nullptr, &Seek));
  if (!Stream) {
    // No context took the buffer, so it is freed here.
    ff::av_free(buffer);
    std::fputs("kvfuzz: out of memory for the input stream\n", stderr);
    std::abort();
  }
}

int TMemoryInput::Read(void* opaque, uint8_t* buffer, int size) {
  auto& self = *static_cast<TMemoryInput*>(opaque);
  // With Size 10000 and Position 8192, a 4096-byte request copies 1808 bytes, and the next call
  // gets AVERROR_EOF.
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(size), self.Size - self.Position);
  if (count == 0)
    return AVERROR_EOF;
  std::memcpy(buffer, self.Data + self.Position, count);
  self.Position += count;
  return static_cast<int>(count);
}

int64_t TMemoryInput::Seek(void* opaque, int64_t offset, int whence) {
  auto& self = *static_cast<TMemoryInput*>(opaque);
  const auto size = static_cast<int64_t>(self.Size);
  int64_t target = 0;
  // The force bit is masked off so forced seeks take the same cases.
  switch (whence & ~AVSEEK_FORCE) {
  case AVSEEK_SIZE:
    return size;
  case SEEK_SET:
    target = offset;
    break;
  case SEEK_CUR:
    target = static_cast<int64_t>(self.Position) + offset;
    break;
  case SEEK_END:
    target = size + offset;
    break;
  default:
    return AVERROR(EINVAL);
  }
  // A target outside 0 to Size is refused and Position stays as it was; Size itself is allowed,
  // after which Read reports end of file.
  if (target < 0 || target > size)
    return AVERROR(EINVAL);
  self.Position = static_cast<std::size_t>(target);
  return target;
}

TQuietSession::TQuietSession() {
  Session.Prepare();
  Session.SetVerbosity(-1);
  ff::av_log_set_level(AV_LOG_QUIET);
}

void ApplyLine(engine::TCustomFFmpegHlpr& session, const std::string& line) {
  // The split is at the first '=', so "vf=a=b" gives the name "vf" and the value "a=b"; a line
  // without '=' is applied with an empty value.
  const std::size_t equals = line.find('=');
  try {
    if (equals == std::string::npos)
      session.SetOption(line, "");
    else
      session.SetOption(line.substr(0, equals), line.substr(equals + 1));
  } catch (const engine::FFMpegException&) {
  }
}

void RunQuietly(engine::TCustomFFmpegHlpr& session) {
  try {
    session.Start(false, platform::TConvertPriority::tpNormal);
  } catch (const engine::FFMpegException&) {
  }
}

} // namespace fuzz
