#include "converter/library_log_hook.h"

#include "converter/av_converter.h"
#include "medialib/library_error_line.h"
#include "medialib/media_library.h"
#include "platform/thread_id.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace converter {
namespace {

constexpr std::size_t kLineBufferSize = 2048;
constexpr int kAddressDigits = static_cast<int>(sizeof(void*) * 2);

struct TLogState {
  std::mutex AllConvertersLock;
  std::vector<TCustomAVConverter*> AllConverters; // guarded by AllConvertersLock
  TLogList PendingLogLines;                       // guarded by AllConvertersLock
};

TLogState& State() {
  static TLogState state;
  return state;
}

// "[name @ 0x<address>]" for a library object: the name its class gives the
// object and the object's own address at full pointer width, so that two
// objects of one class (two decoders) can be told apart.
int WritePrefix(char* buffer, std::size_t size, void* object) {
  const AVClass* objectClass = *static_cast<const AVClass* const*>(object);
  if (!objectClass)
    return 0;
  const char* name =
      objectClass->item_name ? objectClass->item_name(object) : objectClass->class_name;
  const int written = std::snprintf(buffer, size, "[%s @ 0x%0*" PRIXPTR "]", name ? name : "",
                                    kAddressDigits, reinterpret_cast<uintptr_t>(object));
  return std::max(written, 0);
}

// The caller holds the AllConverters lock.
void Deliver(TLogState& state, uint32_t threadId, int level, const std::string& line) {
  for (TCustomAVConverter* converter : state.AllConverters) {
    // A handler that raises has nobody to tell, so its line is dropped; the
    // other converters still get theirs.
    try {
      converter->LogLibraryLine(threadId, level, line);
    } catch (...) {
    }
  }
}

void LogLibraryMessage(void* object, int level, const char* format, va_list args) {
  if (level <= AV_LOG_ERROR) {
    // The reason a failing call gives its user, whatever the log shows.
    char reason[kLineBufferSize] = {};
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(reason, sizeof reason, format, copy);
    va_end(copy);
    medialib::NoteLibraryMessage(level, reason);
  }
  const int engineLevel = medialib::EngineLogLevel(level);
  if (engineLevel < 0 || engineLevel > medialib::LogThreshold())
    return;
  TLogState& state = State();
  std::lock_guard lock(state.AllConvertersLock);
  const uint32_t threadId = platform::CurrentThreadId();
  TLogItem& item = state.PendingLogLines.ItemFor(threadId);

  char buffer[kLineBufferSize] = {};
  std::size_t used = 0;
  if (object && item.Pending.empty())
    used = WritePrefix(buffer, sizeof buffer, object);
  else if (!item.Pending.empty())
    used = item.Pending.copy(buffer, sizeof buffer - 1);
  used = std::min(used, sizeof buffer - 1);
  const int wanted = std::vsnprintf(buffer + used, sizeof buffer - used, format, args);
  // A cut message has lost its line feed: its kept part ends the line, or
  // the thread's pending text could never end and would swallow every later
  // message of that thread.
  const bool cut = wanted >= static_cast<int>(sizeof buffer - used);

  std::string text(buffer);
  std::size_t lineFeed;
  while ((lineFeed = text.find('\n')) != std::string::npos) {
    Deliver(state, threadId, engineLevel, text.substr(0, lineFeed));
    text.erase(0, lineFeed + 1);
  }
  if (cut && !text.empty())
    Deliver(state, threadId, engineLevel, std::exchange(text, {}));
  item.Pending = std::move(text);
  if (item.Pending.empty())
    state.PendingLogLines.Release(item);
}

} // namespace

TLogItem& TLogList::ItemFor(uint32_t threadId) {
  TLogItem* free = nullptr;
  for (TLogItem* item = &First; item; item = item->Next.get()) {
    if (item->ThreadID == threadId)
      return *item;
    if (!free && item->ThreadID == 0)
      free = item;
  }
  if (!free) {
    auto added = std::make_unique<TLogItem>();
    added->Next = std::move(First.Next);
    First.Next = std::move(added);
    free = First.Next.get();
  }
  free->ThreadID = threadId;
  return *free;
}

void TLogList::Release(TLogItem& item) {
  item.ThreadID = 0;
  item.Pending = std::string();
}

void TLogList::Clear() {
  First.ThreadID = 0;
  First.Pending.clear();
  // Unlinked one by one: a long chain must not recurse through destructors.
  while (First.Next)
    First.Next = std::move(First.Next->Next);
}

void RegisterConverter(TCustomAVConverter& converter) {
  std::lock_guard lock(State().AllConvertersLock);
  State().AllConverters.push_back(&converter);
}

void UnregisterConverter(TCustomAVConverter& converter) {
  std::lock_guard lock(State().AllConvertersLock);
  std::erase(State().AllConverters, &converter);
}

void ClearPendingLogLines() {
  std::lock_guard lock(State().AllConvertersLock);
  State().PendingLogLines.Clear();
}

void LibraryLogHook(void* object, int level, const char* format, va_list args) noexcept {
  // Called from C: an exception (no memory for a line, a lock that cannot
  // be taken) must not unwind through the library's frames.
  try {
    LogLibraryMessage(object, level, format, args);
  } catch (...) {
  }
}

} // namespace converter
