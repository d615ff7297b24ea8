#include "medialib/media_library.h"

#include <dlfcn.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_LEAK_CHECKED 1
#endif
#endif
#ifdef KV_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

namespace medialib {

TEntryPoints Entries;

namespace {

struct TLibraryFile {
  TLibraryId Id;
  const char* BaseName;
  int Major;
};

// The load order; the first failure in it is the one reported.
constexpr std::array<TLibraryFile, 5> kLibraries{{
    {TLibraryId::avcodec, "libavcodec", LIBAVCODEC_VERSION_MAJOR},
    {TLibraryId::avformat, "libavformat", LIBAVFORMAT_VERSION_MAJOR},
    {TLibraryId::avutil, "libavutil", LIBAVUTIL_VERSION_MAJOR},
    {TLibraryId::swscale, "libswscale", LIBSWSCALE_VERSION_MAJOR},
    {TLibraryId::swresample, "libswresample", LIBSWRESAMPLE_VERSION_MAJOR},
}};

// The same libraries, each after those it depends on.
constexpr std::array<TLibraryId, 5> kDependencyOrder{TLibraryId::avutil, TLibraryId::swresample,
                                                     TLibraryId::swscale, TLibraryId::avcodec,
                                                     TLibraryId::avformat};

struct TEntrySlot {
  TLibraryId Library;
  const char* Name;
  void (*Store)(void* address);
};

// Every entry point in table order. Function pointers are stored from
// dlsym's object pointer, as POSIX allows.
constexpr TEntrySlot kEntrySlots[] = {
#define MEDIALIB_ENTRY(library, name)                                                              \
  {TLibraryId::library, #name,                                                                     \
   [](void* address) { Entries.name = reinterpret_cast<decltype(Entries.name)>(address); }},
#include "medialib/entry_points.def"
#undef MEDIALIB_ENTRY
};

// One binding record per library, in the order of kLibraries.
struct TLibraryBinding {
  void* Handle = nullptr;
  bool Resolved = false;
  std::string FileName;
  std::string LastError;
};

std::array<TLibraryBinding, kLibraries.size()> Bindings;
// Written on the main thread only; sessions read it on their worker threads.
std::atomic<bool> Loaded{false};
std::string FirstError;
std::atomic<int> Threshold{1};

// The start-up code of the libraries (and of the many libraries they pull
// in) allocates tables that only their own globals point at; unloading unmaps
// those pointers, so a leak checker would count every load as a leak of the
// program's. What is allocated while a library loads is therefore left out
// of leak checking; everything allocated through the libraries later is not.
void* OpenLibrary(const std::string& path) {
#ifdef KV_LEAK_CHECKED
  __lsan::ScopedDisabler startUpTables;
#endif
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string SystemMessage() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

// The messages are fixed three-argument printf formats; the texts they take
// are file names, entry names and the dynamic linker's messages.
std::string Format(const char* format, const std::string& a, const std::string& b,
                   const std::string& c = {}) {
  char buffer[4096];
  std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str(), c.c_str());
  return buffer;
}

// What dlopen is asked for: the file in the folder when it is there (or when
// only the folder may be searched), else the bare name for the system's
// library search.
std::string LibraryPath(const std::string& fileName, const std::string& folder,
                        TLibrarySearch search) {
  if (folder.empty())
    return fileName;
  std::string inFolder = folder + (folder.back() == '/' ? "" : "/") + fileName;
  if (search == TLibrarySearch::lsFolderOnly || access(inFolder.c_str(), F_OK) == 0)
    return inFolder;
  return fileName;
}

// The dynamic linker finds a library's own dependencies through the system's
// search, not in the folder it was loaded from. Opening the folder's
// libraries first, each after those it depends on, makes the later ones bind
// to the folder's copies (a loaded library satisfies a dependency by its
// soname), so a set dropped into the folder is used as a whole. Failures are
// left to the ordered load, which reports them.
std::vector<void*> OpenFolderLibraries(const std::string& folder, bool versionedNames) {
  std::vector<void*> handles;
  for (TLibraryId id : kDependencyOrder) {
    std::string path =
        LibraryPath(LibraryFileName(id, versionedNames), folder, TLibrarySearch::lsFolderOnly);
    if (void* handle = OpenLibrary(path))
      handles.push_back(handle);
  }
  dlerror();
  return handles;
}

bool LoadAndResolve(const TLibraryFile& file, TLibraryBinding& binding, const std::string& folder,
                    bool versionedNames, TLibrarySearch search) {
  if (!binding.Handle) {
    binding.FileName = LibraryFileName(file.Id, versionedNames);
    const std::string path = LibraryPath(binding.FileName, folder, search);
    dlerror();
    binding.Handle = OpenLibrary(path);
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
  const std::vector<void*> folderHandles =
      folder.empty() ? std::vector<void*>{} : OpenFolderLibraries(folder, versionedNames);
  bool ok = true;
  for (std::size_t i = 0; i < kLibraries.size() && ok; ++i) {
    ok = LoadAndResolve(kLibraries[i], Bindings[i], folder, versionedNames, search);
    if (!ok)
      FirstError = Bindings[i].LastError;
  }
  // The ordered load holds its own references to whatever it uses.
  for (void* handle : folderHandles)
    dlclose(handle);
  if (!ok) {
    UnloadMediaLibraries();
    return false;
  }
  Loaded = true;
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
  // A call through a stale entry now faults at once instead of running
  // whatever the unloaded library's pages have become.
  Entries = TEntryPoints{};
}

bool LibrariesLoaded() {
  return Loaded;
}
std::string LoadError() {
  return FirstError;
}

int LogThreshold() {
  return Threshold.load(std::memory_order_relaxed);
}
void SetLogThreshold(int level) {
  Threshold.store(level, std::memory_order_relaxed);
}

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
