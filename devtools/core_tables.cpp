// The per-page tables: their storage, the purge of one page and the freeing of
// everything at shut-down, and the claim and release of receive slots.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "devtools/core.h"
#include "devtools/transport.h"
#include "foundation/byte_buffer.h"
#include "foundation/event_pool.h"

namespace devtools {

platform::RecursiveLock gContextLock;
platform::RecursiveLock gFrameLoadLock;
platform::RecursiveLock gMessageIdLock;
platform::RecursiveLock gPendingLock;
platform::RecursiveLock gInterceptionHandlerLock;
platform::RecursiveLock gPatternLock;
platform::RecursiveLock gDebuggerPausedLock;
platform::RecursiveLock gWebSocketHandlerLock;
platform::RecursiveLock gBreakpointLock;
platform::RecursiveLock gOptionsLock;
platform::RecursiveLock gSlotLock;
platform::RecursiveLock gOverrideLock;
platform::RecursiveLock gLocalScriptLock;
platform::RecursiveLock gNetworkHandlerLock;

int64_t gNextMessageId = 0;
std::vector<PendingReply> gPendingReplies;
std::vector<ContextRow> gContextRows;
std::vector<FrameLoadRow> gFrameLoadRows;
std::vector<HandlerRow<InterceptionRoutine>> gInterceptionHandlers;
std::vector<InterceptionPattern> gInterceptionPatterns;
std::vector<HandlerRow<DebuggerPausedRoutine>> gDebuggerPausedHandlers;
std::vector<WebSocketHandlerRow> gWebSocketHandlers;
std::vector<BreakpointRow> gBreakpointRows;
std::vector<HandlerRow<FileChooserRoutine>> gFileChooserHandlers;
std::vector<HandlerRow<DownloadWillBeginRoutine>> gDownloadHandlers;
std::vector<HandlerRow<DialogOpeningRoutine>> gDialogOpeningHandlers;
std::vector<HandlerRow<DialogClosedRoutine>> gDialogClosedHandlers;
std::vector<HandlerRow<ConsoleRoutine>> gConsoleHandlers;
std::vector<HandlerRow<FrameStoppedRoutine>> gFrameStoppedHandlers;
std::vector<OverrideRecord> gOverrideRecords;
std::vector<std::string> gWebSocketHookList;
std::vector<FrameStopRow> gFrameStopRows;
std::vector<NetworkHandlerRow> gNetworkHandlers;
std::vector<ConnectionSlot> gConnectionSlots;
int32_t gSlotCount = 0;

namespace {

// Page key → index of its first slot, so that the lookups every command and
// every message make do not scan a thousand slots. Kept with the slots under
// gSlotLock.
std::unordered_map<int32_t, size_t> gSlotIndex;

// With gSlotLock held: the page's first slot, or null.
ConnectionSlot* FirstSlotOf(int32_t pageKey) {
  if (pageKey == 0) return nullptr;
  const auto found = gSlotIndex.find(pageKey);
  if (found == gSlotIndex.end() || found->second >= gConnectionSlots.size()) return nullptr;
  ConnectionSlot& slot = gConnectionSlots[found->second];
  return slot.pageKey == pageKey ? &slot : nullptr;
}

using Guard = std::lock_guard<platform::RecursiveLock>;

// Removed rows are destroyed outside the lock: a row may hold a routine whose
// destruction should not run under a table lock.
template <typename Row>
void RemovePageRows(std::vector<Row>& table, platform::RecursiveLock& lock, int32_t pageKey) {
  std::vector<Row> removed;
  {
    Guard guard(lock);
    auto kept = std::stable_partition(table.begin(), table.end(),
                                      [&](const Row& row) { return row.pageKey != pageKey; });
    removed.assign(std::make_move_iterator(kept), std::make_move_iterator(table.end()));
    table.erase(kept, table.end());
  }
}

template <typename Row>
void EmptyTable(std::vector<Row>& table, platform::RecursiveLock& lock) {
  std::vector<Row> removed;
  {
    Guard guard(lock);
    removed.swap(table);
  }
}

// The last user of a released slot's pool closes its events; the last user of
// its buffer frees the storage.
std::shared_ptr<foundation::EventPool> NewSlotEvents() {
  auto* pool = new foundation::EventPool();
  pool->Init(30);
  return std::shared_ptr<foundation::EventPool>(pool, [](foundation::EventPool* p) {
    p->CloseAll();
    delete p;
  });
}

std::shared_ptr<foundation::ByteBuffer> NewSlotBuffer() {
  auto* buffer = new foundation::ByteBuffer();
  buffer->Create();
  return std::shared_ptr<foundation::ByteBuffer>(buffer, [](foundation::ByteBuffer* b) {
    b->Destroy();
    delete b;
  });
}

// A sender whose row goes is woken at once: it finds no row and returns 1
// instead of waiting out its reply time-out. The events are set under the
// lock, while no sender of a removed row can have given its event back yet.
void RemovePendingRows(int32_t pageKey, bool allPages) {
  std::vector<PendingReply> removed;
  {
    Guard guard(gPendingLock);
    auto kept = std::stable_partition(
        gPendingReplies.begin(), gPendingReplies.end(),
        [&](const PendingReply& row) { return !allPages && row.pageKey != pageKey; });
    for (auto it = kept; it != gPendingReplies.end(); ++it) foundation::EventPool::Set(it->event);
    removed.assign(std::make_move_iterator(kept), std::make_move_iterator(gPendingReplies.end()));
    gPendingReplies.erase(kept, gPendingReplies.end());
  }
  // A sender reading its connection itself waits on the socket, not the event.
  if (!removed.empty()) WakeConnectionReceivers();
}

}  // namespace

void WakePendingSenders() {
  {
    Guard guard(gPendingLock);
    for (const auto& row : gPendingReplies) foundation::EventPool::Set(row.event);
  }
  WakeConnectionReceivers();
}

bool ClaimConnectionSlot(int32_t pageKey) {
  if (pageKey == 0) return false;
  // Made before the lock: the claim itself stays brief.
  auto events = NewSlotEvents();
  auto buffer = NewSlotBuffer();
  Guard guard(gSlotLock);
  for (size_t i = 0; i < gConnectionSlots.size(); ++i) {
    ConnectionSlot& slot = gConnectionSlots[i];
    if (slot.pageKey != 0) continue;
    slot.pageKey = pageKey;
    slot.events = std::move(events);
    slot.receiveBuffer = std::move(buffer);
    // Slots are taken from the first free one on: a page's first slot keeps its place.
    if (!FirstSlotOf(pageKey)) gSlotIndex[pageKey] = i;
    return true;
  }
  return false;
}

ConnectionSlot FindConnectionSlot(int32_t pageKey) {
  Guard guard(gSlotLock);
  const ConnectionSlot* slot = FirstSlotOf(pageKey);
  return slot ? *slot : ConnectionSlot{};
}

bool HasConnectionSlot(int32_t pageKey) {
  Guard guard(gSlotLock);
  return FirstSlotOf(pageKey) != nullptr;
}

void ReleaseConnectionSlots(int32_t pageKey) {
  if (pageKey == 0) return;
  std::vector<std::shared_ptr<void>> released;
  {
    Guard guard(gSlotLock);
    gSlotIndex.erase(pageKey);
    for (auto& slot : gConnectionSlots) {
      if (slot.pageKey != pageKey) continue;
      slot.pageKey = 0;
      released.push_back(std::move(slot.events));
      released.push_back(std::move(slot.receiveBuffer));
    }
  }
}

bool IsTextOfPage(std::string_view text, int32_t pageKey) {
  const size_t separator = text.find(kKeySeparator);
  if (separator == std::string_view::npos) return false;
  const std::string_view second = text.substr(separator + kKeySeparator.size());
  if (second.find(kKeySeparator) != std::string_view::npos) return false;
  // Read as the C library reads a number: leading blanks, a sign, digits.
  return std::atoi(std::string(second).c_str()) == pageKey;
}

void PurgePageState(int32_t pageKey) {
  RemovePendingRows(pageKey, false);
  RemovePageRows(gContextRows, gContextLock, pageKey);
  RemovePageRows(gFrameLoadRows, gFrameLoadLock, pageKey);
  RemovePageRows(gInterceptionHandlers, gInterceptionHandlerLock, pageKey);
  RemovePageRows(gInterceptionPatterns, gPatternLock, pageKey);
  RemovePageRows(gDebuggerPausedHandlers, gDebuggerPausedLock, pageKey);
  RemovePageRows(gWebSocketHandlers, gWebSocketHandlerLock, pageKey);
  RemovePageRows(gBreakpointRows, gBreakpointLock, pageKey);
  RemovePageRows(gFileChooserHandlers, gOptionsLock, pageKey);
  RemovePageRows(gDownloadHandlers, gOptionsLock, pageKey);
  RemovePageRows(gDialogOpeningHandlers, gOptionsLock, pageKey);
  RemovePageRows(gDialogClosedHandlers, gOptionsLock, pageKey);
  RemovePageRows(gConsoleHandlers, gOptionsLock, pageKey);
  RemovePageRows(gFrameStoppedHandlers, gOptionsLock, pageKey);
  RemovePageRows(gOverrideRecords, gOverrideLock, pageKey);
  {
    Guard guard(gOverrideLock);
    std::erase_if(gWebSocketHookList,
                  [&](const std::string& id) { return IsTextOfPage(id, pageKey); });
  }
  RemovePageRows(gFrameStopRows, gOptionsLock, pageKey);
  RemovePageRows(gNetworkHandlers, gNetworkHandlerLock, pageKey);
  // Last, so that a page without slots is a page whose purge is complete.
  ReleaseConnectionSlots(pageKey);
}

void FreeCoreTables() {
  EmptyTable(gFrameLoadRows, gFrameLoadLock);
  EmptyTable(gContextRows, gContextLock);
  RemovePendingRows(0, true);
  EmptyTable(gInterceptionHandlers, gInterceptionHandlerLock);
  EmptyTable(gInterceptionPatterns, gPatternLock);
  EmptyTable(gDebuggerPausedHandlers, gDebuggerPausedLock);
  EmptyTable(gWebSocketHandlers, gWebSocketHandlerLock);
  EmptyTable(gBreakpointRows, gBreakpointLock);
  EmptyTable(gFileChooserHandlers, gOptionsLock);
  EmptyTable(gDownloadHandlers, gOptionsLock);
  EmptyTable(gDialogOpeningHandlers, gOptionsLock);
  EmptyTable(gDialogClosedHandlers, gOptionsLock);
  EmptyTable(gConsoleHandlers, gOptionsLock);
  EmptyTable(gFrameStoppedHandlers, gOptionsLock);
  {
    std::vector<ConnectionSlot> slots;
    {
      Guard guard(gSlotLock);
      slots.swap(gConnectionSlots);
      gSlotIndex.clear();
      gSlotCount = 0;
    }
  }
  EmptyTable(gOverrideRecords, gOverrideLock);
  EmptyTable(gWebSocketHookList, gOverrideLock);
  EmptyTable(gFrameStopRows, gOptionsLock);
  EmptyTable(gNetworkHandlers, gNetworkHandlerLock);
}

}  // namespace devtools
