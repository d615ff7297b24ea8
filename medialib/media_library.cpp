#include "medialib/media_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdio>

namespace medialib {

TEntryPoints Entries;

namespace {

struct TLibraryFile {
  TLibraryId Id;
  const char* BaseName;
  int Major;
};

// The load order. libswresample comes last: libswscale's successor for audio.
constexpr std::array<TLibraryFile, 5> kLibraries{{
    {TLibraryId::avcodec, "libavcodec", LIBAVCODEC_VERSION_MAJOR},
    {TLibraryId::avformat, "libavformat", LIBAVFORMAT_VERSION_MAJOR},
    {TLibraryId::avutil, "libavutil", LIBAVUTIL_VERSION_MAJOR},
    {TLibraryId::swscale, "libswscale", LIBSWSCALE_VERSION_MAJOR},
    {TLibraryId::swresample, "libswresample", LIBSWRESAMPLE_VERSION_MAJOR},
}};

struct TEntrySlot {
  TLibraryId Library;
  const char* Name;
  void (*Store)(void* address);
};

// Function pointers are stored from dlsym's object pointer, as POSIX allows.
constexpr TEntrySlot kEntrySlots[] = {
#define MEDIALIB_ENTRY(library, name)                                                              \
  {TLibraryId::library, #name,                                                                     \
   [](void* address) { Entries.name = reinterpret_cast<decltype(Entries.name)>(address); }},
#include "medialib/entry_points.def"
#undef MEDIALIB_ENTRY
};

// One binding record per library.
struct TLibraryBinding {
  void* Handle = nullptr;
  bool Resolved = false;
  std::string FileName;
  std::string LastError;
};

std::array<TLibraryBinding, kLibraries.size()> Bindings;
bool Loaded = false;
std::string FirstError;
std::atomic<int> Threshold{1};

std::string SystemMessage() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string Format(const char* format, const std::string& a, const std::string& b,
                   const std::string& c = {}) {
  char buffer[2048];
  std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str(), c.c_str());
  return buffer;
}

bool LoadAndResolve(const TLibraryFile& file, TLibraryBinding& binding, const std::string& folder,
                    bool versionedNames, TLibrarySearch search) {
  if (!binding.Handle) {
    binding.FileName = LibraryFileName(file.Id, versionedNames);
    std::string path = binding.FileName;
    if (!folder.empty()) {
      std::string inFolder = folder + (folder.back() == '/' ? "" : "/") + binding.FileName;
      if (FileExists(inFolder) || search == TLibrarySearch::lsFolderOnly)
        path = inFolder;
    }
    dlerror();
    binding.Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!binding.Handle) {
      binding.LastError = Format("Load libraray %s error: %s", binding.FileName, SystemMessage());
      return false;
    }
  }
  if (binding.Resolved)
    return true;
  for (const TEntrySlot& slot : kEntrySlots) {
    if (slot.Library != file.Id)
      continue;
    dlerror();
    void* address = dlsym(binding.Handle, slot.Name);
    if (!address) {
      binding.LastError =
          Format("Load function %s@%s error: %s", slot.Name, binding.FileName, SystemMessage());
      return false;
    }
    slot.Store(address);
  }
  binding.Resolved = true;
  return true;
}

} // namespace

std::string LibraryFileName(TLibraryId library, bool versionedNames) {
  for (const TLibraryFile& file : kLibraries) {
    if (file.Id == library)
      return std::string(file.BaseName) + ".so" +
             (versionedNames ? "." + std::to_string(file.Major) : "");
  }
  return {};
}

bool LoadMediaLibraries(const std::string& folder, bool versionedNames, TLibrarySearch search) {
  if (Loaded)
    return true;
  FirstError.clear();
  bool ok = true;
  for (std::size_t i = 0; i < kLibraries.size() && ok; ++i) {
    ok = LoadAndResolve(kLibraries[i], Bindings[i], folder, versionedNames, search);
    if (!ok)
      FirstError = Bindings[i].LastError;
  }
  Loaded = ok;
  if (!ok) {
    UnloadMediaLibraries();
    return false;
  }
  SetLogThreshold(EngineLogLevel(Entries.av_log_get_level()));
  return true;
}

void UnloadMediaLibraries() {
  Loaded = false;
  for (TLibraryBinding& binding : Bindings) {
    if (binding.Handle)
      dlclose(binding.Handle);
    binding.Handle = nullptr;
    binding.Resolved = false;
  }
}

bool LibrariesLoaded() { return Loaded; }
std::string LoadError() { return FirstError; }

int LogThreshold() { return Threshold.load(std::memory_order_relaxed); }
void SetLogThreshold(int level) { Threshold.store(level, std::memory_order_relaxed); }

int EngineLogLevel(int libraryLevel) {
  if (libraryLevel < AV_LOG_PANIC)
    return -1;
  if (libraryLevel <= AV_LOG_ERROR)
    return 0;
  if (libraryLevel <= AV_LOG_INFO)
    return 1;
  return 2;
}

int LibraryLogLevel(int engineLevel) {
  if (engineLevel < 0)
    return AV_LOG_QUIET;
  if (engineLevel == 0)
    return AV_LOG_ERROR;
  if (engineLevel == 1)
    return AV_LOG_INFO;
  return AV_LOG_DEBUG;
}

} // namespace medialib
