// The program's settings in memory: one record for the whole program, filled
// once at start-up by the settings store (settings_store.h) and changed only
// by the settings window. Every other part of the program reads its values
// here and never the settings file.
#pragma once

#include "converter/log_level.h"
#include "platform/thread_priority.h"

#include <QString>

#include <cstdint>

namespace app {

// The decoder the settings window offers for RealVideo 3 and 4.
enum class TRealVideoDecoder : int32_t { rdFFmpeg = 0, rdRealVideoDll = 1 };

// Fields named after the stored values, in their order; a choice is stored
// as its enumeration's number. Until the store has loaded them (and when the
// store cannot be created) every field is zero, false, empty or the first
// choice: the program then runs without the update check, with LogLevel
// llQuiet and without worker threads.
struct TMyRegistryInfo {
  bool CheckUpdate = false; // silent update check at start-up
  QString HelpURL;          // opened by Help when the local help file is missing
  QString HomePage;         // the product's web page
  QString Version;          // installed version, compared by the update check
  bool VerNumDLL = false;   // load the media libraries under their versioned names
  bool ThreadMode = false;  // run tasks on worker threads
  int32_t ThreadCount = 0;  // tasks at the same time when ThreadMode is on
  converter::TLogLevel LogLevel = converter::TLogLevel::llQuiet;
  platform::TConvertPriority ThreadPriority = platform::TConvertPriority::tpIdle;
  TRealVideoDecoder RealVideo_Decoder = TRealVideoDecoder::rdFFmpeg; // kept and edited only
  bool OverwriteExistingFile = false;                                // kept and edited only
  // The desktop's last output choices, kept from batch to batch and session
  // to session (empty: none yet; the option window's own initial state).
  QString LastFormat;   // format name; "other" for the OTHEN button's DVD job
  QString LastChoices;  // the page boxes' items: "box=index;box=index..."
  QString OutputFolder; // the folder the user chose; empty: beside the inputs

  bool operator==(const TMyRegistryInfo&) const = default;
};

// The most tasks run at the same time, from the command line or the
// settings file alike: each task holds its files, buffers and threads.
inline constexpr int32_t kMaxThreadCount = 64;

// The values a first start writes.
TMyRegistryInfo DefaultSettings();

} // namespace app
