// Which agent connection carries which page: one record per open page
// WebSocket. Controllers of the same page share a connection through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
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
};

// Every operation holds the table's lock for its whole run; the lock is
// re-entrant. Lookups take the first match, except IndexOf and
// RemoveByConnection, which take the last; FindByPath passes over closing
// records.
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
  std::string PathOfPageKey(int32_t pageKey);
  std::string PathOf(int32_t connectionId);
  bool SetSingleTab(int32_t connectionId, int32_t flag);
  int32_t IsSingleTab(int32_t connectionId);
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

  platform::RecursiveLock lock_;
  std::vector<PageConnection> records_;
  std::atomic<int> closingRecords_{0};  // changed under lock_
};

}  // namespace devtools
