/*
 * Keeps the table of page connections under one recursive lock. Each record ties a connection id
 * to its page key, page path and WebSocket URL, and carries ready, closing and single-tab flags.
 * MarkReady marks records ready and MarkClosing marks them closing; each change that can settle a
 * state notifies settled_, which AwaitOpened waits on. closingRecords_ counts closing records, so
 * IsClosing can answer without the lock when there are none. upgradesAwaitingRecord_ holds ids
 * whose upgrade was asked for before their record existed, and Add sends those upgrades after
 * leaving the lock.
 */
#include "devtools/page_connections.h"

#include <mutex>

#include "devtools/transport.h"

namespace devtools {

using Guard = std::lock_guard<platform::RecursiveLock>;

void PageConnectionTable::Init() {
  Guard guard(lock_);
  records_.clear();
  closingRecords_ = 0;
  upgradesAwaitingRecord_.clear();
  settled_.notify_all();
}

// Takes no lock: callers hold lock_, and the pointer is only good while they do.
PageConnection* PageConnectionTable::FirstWith(int32_t connectionId) {
  for (auto& record : records_) {
    if (record.connectionId == connectionId) return &record;
  }
  return nullptr;
}

// Returns the 1-based index of the last record with the id, or 0 for none. With duplicates this
// differs from FirstWith, which finds the first.
int PageConnectionTable::IndexOf(int32_t connectionId) {
  Guard guard(lock_);
  for (size_t i = records_.size(); i > 0; --i) {
    if (records_[i - 1].connectionId == connectionId) return static_cast<int>(i);
  }
  return 0;
}

std::string PageConnectionTable::WebSocketUrlOf(int32_t connectionId) {
  Guard guard(lock_);
  const PageConnection* record = FirstWith(connectionId);
  return record ? record->webSocketUrl : std::string();
}

bool PageConnectionTable::RemoveByConnection(int32_t connectionId) {
  Guard guard(lock_);
  // The recursive lock lets IndexOf lock again while lock_ is already held here.
  const int index = IndexOf(connectionId);
  if (index == 0) return false;
  const auto record = records_.begin() + (index - 1);
  // Lowering the count when the removed record was closing keeps closingRecords_ equal to the
  // number of closing records.
  if (record->closing) --closingRecords_;
  records_.erase(record);
  settled_.notify_all();
  return true;
}

// The first open record with the path wins; with none, the outputs keep the values they came in
// with.
void PageConnectionTable::FindByPath(std::string_view pagePath, int32_t& pageKey,
                                     int32_t& connectionId) {
  Guard guard(lock_);
  for (const auto& record : records_) {
    if (record.pagePath == pagePath && !record.closing) {
      pageKey = record.pageKey;
      connectionId = record.connectionId;
      return;
    }
  }
}

bool PageConnectionTable::MarkClosing(int32_t connectionId) {
  Guard guard(lock_);
  bool found = false;
  for (auto& record : records_) {
    if (record.connectionId != connectionId) continue;
    found = true;
    // Each record is counted once, so repeated calls do not grow closingRecords_.
    if (record.closing) continue;
    record.closing = true;
    ++closingRecords_;
  }
  if (found) settled_.notify_all();
  return found;
}

bool PageConnectionTable::IsClosing(int32_t connectionId) {
  // Every command asks; nearly always nothing is closing.
  if (closingRecords_.load() == 0) return false;
  Guard guard(lock_);
  const PageConnection* record = FirstWith(connectionId);
  return record && record->closing;
}

// Returns true if at least one matching record is not closing; wakes waiters even when nothing
// matched.
bool PageConnectionTable::MarkReady(int32_t connectionId) {
  Guard guard(lock_);
  bool open = false;
  for (auto& record : records_) {
    if (record.connectionId != connectionId) continue;
    record.ready = true;
    open = open || !record.closing;
  }
  settled_.notify_all();
  return open;
}

// The first record decides, and closing is tested before ready, so a record that is ready and
// closing reports kClosing. pageKey is written whenever a record exists.
PageConnectionState PageConnectionTable::StateLocked(int32_t connectionId, int32_t* pageKey) {
  const PageConnection* record = FirstWith(connectionId);
  if (!record) return PageConnectionState::kNone;
  if (pageKey) *pageKey = record->pageKey;
  if (record->closing) return PageConnectionState::kClosing;
  return record->ready ? PageConnectionState::kReady : PageConnectionState::kOpening;
}

PageConnectionState PageConnectionTable::StateOf(int32_t connectionId, int32_t* pageKey) {
  Guard guard(lock_);
  return StateLocked(connectionId, pageKey);
}

PageConnectionState PageConnectionTable::AwaitOpened(int32_t connectionId,
                                                     std::chrono::milliseconds timeout,
                                                     int32_t* pageKey) {
  std::unique_lock lock(lock_);
  PageConnectionState state = PageConnectionState::kNone;
  // The predicate runs under the lock at the start and after each wake: with no record it returns
  // kNone at once, and after the time-out it returns kOpening.
  settled_.wait_for(lock, timeout, [&] {
    state = StateLocked(connectionId, pageKey);
    return state != PageConnectionState::kOpening;
  });
  return state;
}

// The first record with the page key decides; the text is empty when there is none.
std::string PageConnectionTable::PathOfPageKey(int32_t pageKey) {
  Guard guard(lock_);
  for (const auto& record : records_) {
    if (record.pageKey == pageKey) return record.pagePath;
  }
  return {};
}

std::string PageConnectionTable::PathOf(int32_t connectionId) {
  Guard guard(lock_);
  const PageConnection* record = FirstWith(connectionId);
  return record ? record->pagePath : std::string();
}

// Without lastAsk, a missing record leaves no note, so the caller can ask again.
std::string PageConnectionTable::PathForUpgrade(int32_t connectionId, bool lastAsk) {
  Guard guard(lock_);
  const PageConnection* record = FirstWith(connectionId);
  if (record) return record->pagePath;
  // Under the lock with the look: either the record is here now or its Add
  // finds the note.
  if (lastAsk) upgradesAwaitingRecord_.insert(connectionId);
  return {};
}

void PageConnectionTable::ForgetUnsentUpgrade(int32_t connectionId) {
  Guard guard(lock_);
  upgradesAwaitingRecord_.erase(connectionId);
}

// Only the first record with the id is changed.
bool PageConnectionTable::SetSingleTab(int32_t connectionId, int32_t flag) {
  Guard guard(lock_);
  PageConnection* record = FirstWith(connectionId);
  if (!record) return false;
  record->singleTab = flag;
  return true;
}

int32_t PageConnectionTable::IsSingleTab(int32_t connectionId) {
  Guard guard(lock_);
  const PageConnection* record = FirstWith(connectionId);
  return record ? record->singleTab : 0;
}

void PageConnectionTable::Add(int32_t connectionId, int32_t pageKey, std::string_view pagePath,
                              std::string_view webSocketUrl) {
  bool sendUpgrade = false;
  {
    Guard guard(lock_);
    records_.push_back(
        {connectionId, std::string(pagePath), std::string(webSocketUrl), 0, pageKey});
    // The note is taken under the same lock PathForUpgrade holds, so exactly one side handles the
    // upgrade.
    sendUpgrade = upgradesAwaitingRecord_.erase(connectionId) > 0;
  }
  // The note is taken: nobody else sends this request.
  if (sendUpgrade) AgentSendUpgradeRequest(connectionId, pagePath);
}

int PageConnectionTable::Count() {
  Guard guard(lock_);
  return static_cast<int>(records_.size());
}

std::vector<PageConnection> PageConnectionTable::Snapshot() {
  Guard guard(lock_);
  return records_;
}

// Disconnects each connected record while holding lock_, then clears everything as Init does;
// woken waiters then see kNone.
void PageConnectionTable::DisconnectAll() {
  Guard guard(lock_);
  for (const auto& record : records_) {
    if (AgentIsConnected(record.connectionId)) AgentDisconnect(record.connectionId);
  }
  records_.clear();
  closingRecords_ = 0;
  upgradesAwaitingRecord_.clear();
  settled_.notify_all();
}

}  // namespace devtools
