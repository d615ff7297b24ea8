// The media library's log output, routed to the converters' OnLog.
//
// Program-wide state: AllConverters (every live converter, with its own lock)
// and PendingLogLines (per thread, the text after the last line feed the
// library logged on that thread). Lock order: the AllConverters lock, then a
// converter's EventLock; nothing takes them the other way round.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

namespace converter {

class TCustomAVConverter;

// The library's log callback (installed by LoadLibraries; any thread). A
// message above the program-wide threshold is dropped. Otherwise the text is
// added to the thread's pending text (an object's message that starts a line
// gets the prefix "[name @ 0x<address>]"), and every complete line goes to
// every live converter, with the index of the task that converter runs on the
// calling thread (or -1). The text of one call is cut at 2048 bytes. The
// library calls it from C, so nothing is thrown out of it: a line that cannot
// be delivered (no memory, a handler that raises) is dropped.
void LibraryLogHook(void* object, int level, const char* format, va_list args) noexcept;

// One thread's unfinished line.
struct TLogItem {
  uint32_t ThreadID = 0; // 0: the item is free
  std::string Pending;
  std::unique_ptr<TLogItem> Next;
};

// The first item is held inline, further ones in a chain behind it. Only
// the threads with an unfinished line hold an item: a batch of thousands of
// files runs each on threads of its own, and a list of every thread that
// ever logged would grow with the batch and be searched at every message.
class TLogList {
public:
  // The item of thread `threadId`, taking a free item (the inline one first)
  // when the thread has none and adding one when none is free.
  TLogItem& ItemFor(uint32_t threadId);
  // The item's line is complete: it is free for the next thread.
  void Release(TLogItem& item);
  void Clear();

private:
  TLogItem First;
};

// Called by the converter's constructor and destructor.
void RegisterConverter(TCustomAVConverter& converter);
void UnregisterConverter(TCustomAVConverter& converter);

// Forgets every thread's unfinished line (at the start and the end of a run).
// Takes the AllConverters lock: never call it while holding an EventLock.
void ClearPendingLogLines();

} // namespace converter
