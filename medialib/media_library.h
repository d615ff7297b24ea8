// Run-time binding of the media libraries: loads libavcodec, libavformat,
// libavutil, libswscale and libswresample with dlopen and resolves the entry
// points of medialib/entry_points.def into typed pointers. The C-runtime text
// and file functions the engine needs come from the C library it is linked
// with; there is no helper library to load.
//
// Loading and unloading happen on the main thread while no session runs; the
// entry points are read-only afterwards, so any thread may call through them.
#pragma once

#include "medialib/av_headers.h"

#include <string>

namespace medialib {

enum class TLibraryId { avcodec, avformat, avutil, swscale, swresample };

// Where a library file is looked for when a folder is given.
enum class TLibrarySearch {
  lsFolderThenSystem, // the folder first, then the system's library search
  lsFolderOnly,       // only the folder (no fallback)
};

// Every resolved entry point, one typed pointer per name of the table.
struct TEntryPoints {
#define MEDIALIB_ENTRY(library, name) decltype(&::name) name = nullptr;
#include "medialib/entry_points.def"
#undef MEDIALIB_ENTRY
};

// Written only by LoadMediaLibraries; cleared by UnloadMediaLibraries.
extern TEntryPoints Entries;

// The file name the loader asks for: "libavcodec.so.59" with versioned names
// (the number is the header's major version), "libavcodec.so" without.
std::string LibraryFileName(TLibraryId library, bool versionedNames);

// Loads and resolves all five libraries in the order avcodec, avformat,
// avutil, swscale, swresample, stopping at the first failure; after a failure
// everything is unloaded again and LoadError() holds the one message:
//   "Load libraray <file> error: <dlerror text>" when a file does not load,
//   "Load function <entry>@<file> error: <dlerror text>" when one lacks an entry.
// With a folder (the program's LibAV/ folder), each file is taken from it
// when it is there, and the folder's libraries also serve each other's
// dependencies; missing files come from the system's library search unless
// `search` is lsFolderOnly. Once loaded, further calls return true at once and
// ignore their arguments.
bool LoadMediaLibraries(const std::string& folder, bool versionedNames,
                        TLibrarySearch search = TLibrarySearch::lsFolderThenSystem);
void UnloadMediaLibraries();
bool LibrariesLoaded();
std::string LoadError();

// The program-wide log threshold on the engine's scale (-1 quiet, 0 error,
// 1 info, 2 debug). Set from the library's level after loading, changed by
// the sessions' verbosity; read by the library log hook on any thread.
int LogThreshold();
void SetLogThreshold(int level);

// Library log levels to the engine's scale and back.
int EngineLogLevel(int libraryLevel);
int LibraryLogLevel(int engineLevel);

} // namespace medialib
