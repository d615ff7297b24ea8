// The settings file reader: whatever bytes the settings file holds, loading
// it must give values the program can act on (each within its range), never
// crash or hang, and a second start must read back exactly what the first
// one used (the defaults it wrote for missing or unusable values included).
#include "app/settings_store.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

std::string SettingsFile;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "settings file reader: %s\n", what);
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Qt's own warnings about values it cannot read (an unknown serialised
  // type) are what fuzzed files mostly give; they are not findings.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // In memory where the system has such a folder: every save flushes the
  // file to disk, which would make the disk the fuzzer's pace.
  const bool inMemory = std::filesystem::is_directory("/dev/shm");
  std::string pattern = std::string(inMemory ? "/dev/shm" : "/tmp") + "/kv-settings-fuzz-XXXXXX";
  char* folder = pattern.data();
  if (!mkdtemp(folder))
    std::abort();
  SettingsFile = std::string(folder) + "/settings.conf";
  std::atexit(
      [] { std::filesystem::remove_all(std::filesystem::path(SettingsFile).parent_path()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream file(SettingsFile, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const app::TSettingsStore store(QString::fromStdString(SettingsFile));
  app::TMyRegistryInfo first;
  // A file the store refuses (a value it never writes) gives the defaults,
  // and nothing is read from it later either.
  if (!store.LoadSettings(first).isEmpty())
    Check(first == app::DefaultSettings(), "a refused file gave other values than the defaults");
  Check(first.ThreadCount <= app::kMaxThreadCount, "thread count past the limit");
  using converter::TLogLevel;
  using platform::TConvertPriority;
  Check(first.LogLevel >= TLogLevel::llQuiet && first.LogLevel <= TLogLevel::llAll,
        "log level out of range");
  Check(first.ThreadPriority >= TConvertPriority::tpIdle &&
            first.ThreadPriority <= TConvertPriority::tpNormal,
        "priority out of range");
  Check(first.RealVideo_Decoder >= app::TRealVideoDecoder::rdFFmpeg &&
            first.RealVideo_Decoder <= app::TRealVideoDecoder::rdRealVideoDll,
        "decoder out of range");

  // Qt writes back escaped key names, escapes and control bytes in its own
  // way, and does not always read them back as they were; a file of plain
  // lines must.
  const bool plain = std::all_of(data, data + size, [](uint8_t byte) {
    return byte != '%' && byte != '\\' && (byte >= 0x20 || byte == '\n' || byte == '\r');
  });
  if (plain) {
    app::TMyRegistryInfo second;
    store.LoadSettings(second);
    Check(second == first, "the next start reads other values than this one used");
  }
  // The update check reads the file afresh: the version in use, or nothing
  // when the file could not take the defaults (a key Qt cannot write back).
  const QString version = store.ReadVersion();
  Check(version == first.Version || version.isEmpty(), "the update check reads another version");
  return 0;
}
