// Which agent connection carries which page: one record per open page
// WebSocket. Controllers of the same page share a connection through it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/event.h"

namespace devtools {

struct PageConnection {
  int32_t connectionId = 0;
  std::string pagePath;      // "/devtools/page/" + target id
  std::string webSocketUrl;  // "ws://127.0.0.1:" + port + page path
  int32_t singleTab = 0;
  int32_t pageKey = 0;
  // Asked to close: kept until the agent reports the close, so that the close
  // handling still finds the page, but never offered to another controller.
  bool closing = false;
  // Its opener has it upgraded, its slot claimed and its domains enabled: only
  // now may another controller send on it.
  bool ready = false;
};

// Where a connection's record stands, as another controller sees it.
enum class PageConnectionState {
  kNone,     // no record: never made, given up or closed
  kOpening,  // its opener is still upgrading or preparing it
  kReady,
  kClosing,
};

// Every operation holds the table's lock for its whole run (AwaitOpened lets
// it go while it waits); the lock is re-entrant. Lookups take the first
// match, except IndexOf and RemoveByConnection, which take the last;
// FindByPath passes over closing records, not over those still opening.
class PageConnectionTable {
 public:
  void Init();                        // empties the table; the lock stays
  int IndexOf(int32_t connectionId);  // 1-based; 0 when none
  std::string WebSocketUrlOf(int32_t connectionId);
  bool RemoveByConnection(int32_t connectionId);
  // Fills both outs from the first record with exactly this path that is not
  // closing; leaves them as they were when none is.
  void FindByPath(std::string_view pagePath, int32_t& pageKey, int32_t& connectionId);
  // Marks every record of the connection closing, before the agent is asked
  // to close it; false when it has none.
  bool MarkClosing(int32_t connectionId);
  // Whether the connection was asked to close; no lock while nothing is closing.
  bool IsClosing(int32_t connectionId);
  // Marks the connection's records ready once its opener has prepared it;
  // false when it has none left or it was asked to close meanwhile.
  bool MarkReady(int32_t connectionId);
  // The state of the connection's first record; `pageKey` gets its page key
  // when there is one.
  PageConnectionState StateOf(int32_t connectionId, int32_t* pageKey = nullptr);
  // Waits while the connection is opening, at most `timeout`; its state then.
  PageConnectionState AwaitOpened(int32_t connectionId, std::chrono::milliseconds timeout,
                                  int32_t* pageKey = nullptr);
  std::string PathOfPageKey(int32_t pageKey);
  std::string PathOf(int32_t connectionId);
  // The page path for the connection's upgrade request, asked by the agent's
  // handshake listener. On its last ask a connection still without a record
  // is noted, and the Add of its record sends the request instead: an opener
  // held up between its connect and the Add longer than the listener asks
  // still gets its connection upgraded.
  std::string PathForUpgrade(int32_t connectionId, bool lastAsk);
  // Drops the note of a connection that closed before its record was made.
  void ForgetUnsentUpgrade(int32_t connectionId);
  bool SetSingleTab(int32_t connectionId, int32_t flag);
  int32_t IsSingleTab(int32_t connectionId);
  // Also sends the connection's upgrade request when the handshake listener
  // gave up waiting for this record (PathForUpgrade).
  void Add(int32_t connectionId, int32_t pageKey, std::string_view pagePath,
           std::string_view webSocketUrl);
  int Count();
  std::vector<PageConnection> Snapshot();
  // Disconnects (forced) every recorded connection that the agent reports
  // connected, then empties the table.
  void DisconnectAll();
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

 private:
  PageConnection* FirstWith(int32_t connectionId);
  PageConnectionState StateLocked(int32_t connectionId, int32_t* pageKey);

  platform::RecursiveLock lock_;
  std::vector<PageConnection> records_;
  std::atomic<int> closingRecords_{0};  // changed under lock_
  // Connections whose upgrade request waits for their record; under lock_.
  std::unordered_set<int32_t> upgradesAwaitingRecord_;
  // Announces every record that became ready, closing or gone.
  std::condition_variable_any settled_;
};

}  // namespace devtools
