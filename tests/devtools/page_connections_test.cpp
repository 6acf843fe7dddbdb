/*
 * Exercises PageConnectionTable, the list of page-connection records looked up by connection id,
 * page key and page path. The tests cover duplicate connection ids and the closing mark that hides
 * a record from path lookups. They also cover the opening, ready and closing states that
 * AwaitOpened blocks on until one of them settles. Init empties the table between cases, and
 * Snapshot hands out an independent copy.
 */
#include "devtools/page_connections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace devtools {
namespace {

TEST(PageConnections, LookupsTakeTheFirstRecordRemovalTheLast) {
  PageConnectionTable table;
  // Connection 5 gets two records, so first-match and last-match lookups can be told apart.
  table.Init();
  table.Add(5, 5, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
  table.Add(5, 6, "/devtools/page/B", "ws://127.0.0.1:9/devtools/page/B");
  table.Add(7, 7, "/devtools/page/C", "ws://127.0.0.1:9/devtools/page/C");

  // IndexOf reports 2 for connection 5 and 0 for an unknown connection, so 0 means no record.
  EXPECT_EQ(table.IndexOf(5), 2);
  EXPECT_EQ(table.IndexOf(99), 0);
  EXPECT_EQ(table.PathOf(5), "/devtools/page/A");
  EXPECT_EQ(table.WebSocketUrlOf(7), "ws://127.0.0.1:9/devtools/page/C");
  // PathOfPageKey searches by page key, not connection id. Page key 6 belongs to the second record
  // of connection 5.
  EXPECT_EQ(table.PathOfPageKey(6), "/devtools/page/B");
  EXPECT_TRUE(table.SetSingleTab(5, 1));
  EXPECT_EQ(table.IsSingleTab(5), 1);
  // Setting the flag on an unknown connection fails and creates no record, so reading it back
  // gives 0.
  EXPECT_FALSE(table.SetSingleTab(99, 1));
  EXPECT_EQ(table.IsSingleTab(99), 0);

  EXPECT_TRUE(table.RemoveByConnection(5));  // the later record, page B
  EXPECT_EQ(table.PathOf(5), "/devtools/page/A");
  EXPECT_EQ(table.PathOfPageKey(6), "");
  EXPECT_TRUE(table.RemoveByConnection(5));
  EXPECT_EQ(table.PathOf(5), "");  // a later close report purges nothing
  EXPECT_FALSE(table.RemoveByConnection(5));
  // Only the page-7 record survives the two removals.
  EXPECT_EQ(table.Count(), 1);
}

TEST(PageConnections, FindByPathFillsBothOrLeavesThem) {
  PageConnectionTable table;
  // This table is used without Init, so Add alone is enough to start recording.
  table.Add(11, 11, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
  int32_t pageKey = -3, connectionId = -4;
  // Paths are compared case-sensitively. On no match both out-parameters keep their prior values,
  // which is why they start at sentinel values.
  table.FindByPath("/devtools/page/a", pageKey, connectionId);  // case matters
  EXPECT_EQ(pageKey, -3);
  EXPECT_EQ(connectionId, -4);
  table.FindByPath("/devtools/page/A", pageKey, connectionId);
  EXPECT_EQ(pageKey, 11);
  EXPECT_EQ(connectionId, 11);
}

// A closing connection is found by the close handling, never for adoption.
TEST(PageConnections, ClosingRecordsAreNotFoundByPath) {
  PageConnectionTable table;
  table.Add(11, 11, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
  table.Add(12, 12, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
  EXPECT_FALSE(table.IsClosing(11));
  EXPECT_TRUE(table.MarkClosing(11));
  EXPECT_FALSE(table.MarkClosing(99));
  EXPECT_TRUE(table.IsClosing(11));
  EXPECT_FALSE(table.IsClosing(12));
  int32_t pageKey = 0, connectionId = 0;
  // The closing record 11 is skipped, so the path resolves to record 12. PathOf still sees record
  // 11.
  table.FindByPath("/devtools/page/A", pageKey, connectionId);
  EXPECT_EQ(connectionId, 12);
  EXPECT_EQ(table.PathOf(11), "/devtools/page/A");

  EXPECT_TRUE(table.MarkClosing(12));
  pageKey = connectionId = -1;
  table.FindByPath("/devtools/page/A", pageKey, connectionId);
  // Once every record with the path is closing, the out-parameters stay untouched.
  EXPECT_EQ(connectionId, -1);
  EXPECT_TRUE(table.RemoveByConnection(11));
  EXPECT_TRUE(table.RemoveByConnection(12));
  // A new connection of the same id, once the old one is gone, is not closing.
  table.Add(11, 11, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
  // The closing mark lives on the removed record, so a re-added record with the same id starts
  // fresh.
  EXPECT_FALSE(table.IsClosing(11));
  table.FindByPath("/devtools/page/A", pageKey, connectionId);
  EXPECT_EQ(connectionId, 11);
}

// A connection is offered for sharing only once its opener made it ready;
// until then another controller waits, and every way out of opening wakes it.
TEST(PageConnections, OpeningRecordsSettleReadyClosingOrGone) {
  using State = PageConnectionState;
  using std::chrono::milliseconds;
  PageConnectionTable table;
  table.Add(11, 11, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
  int32_t pageKey = 0;
  // A freshly added record is in the opening state, and the optional out-parameter receives its
  // page key.
  EXPECT_EQ(table.StateOf(11, &pageKey), State::kOpening);
  EXPECT_EQ(pageKey, 11);
  EXPECT_EQ(table.StateOf(99), State::kNone);
  // With nothing settling the record, AwaitOpened returns the still-opening state once its timeout
  // lapses.
  EXPECT_EQ(table.AwaitOpened(11, milliseconds(20)), State::kOpening);  // not in time
  EXPECT_FALSE(table.MarkReady(99));

  struct Case {
    const char* name;
    void (*settle)(PageConnectionTable&);
    State settled;
  };
  const Case cases[] = {
      {"ready", [](PageConnectionTable& t) { EXPECT_TRUE(t.MarkReady(11)); }, State::kReady},
      {"closing", [](PageConnectionTable& t) { t.MarkClosing(11); }, State::kClosing},
      {"gone", [](PageConnectionTable& t) { t.RemoveByConnection(11); }, State::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Init resets the table so each case starts from a single opening record.
    table.Init();
    table.Add(11, 11, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
    std::future<State> awaited = std::async(
        std::launch::async, [&] { return table.AwaitOpened(11, std::chrono::seconds(30)); });
    // The 50 ms timeout shows the waiter is blocked before the settle step runs.
    EXPECT_EQ(awaited.wait_for(milliseconds(50)), std::future_status::timeout);
    c.settle(table);
    // Each way out of opening must wake the waiter well before its 30 s limit.
    ASSERT_EQ(awaited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(awaited.get(), c.settled);
  }
  // Asked to close before it was ready: never offered.
  table.Init();
  table.Add(11, 11, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
  table.MarkClosing(11);
  // A record marked closing cannot be promoted to ready, so it is never offered for sharing.
  EXPECT_FALSE(table.MarkReady(11));
  EXPECT_EQ(table.StateOf(11), State::kClosing);
}

TEST(PageConnections, SnapshotIsACopy) {
  PageConnectionTable table;
  table.Add(1, 1, "/p", "ws://x/p");
  auto copy = table.Snapshot();
  ASSERT_EQ(copy.size(), 1u);
  // Changing the copy leaves the table's own record as it was.
  copy[0].pagePath = "changed";
  EXPECT_EQ(table.PathOf(1), "/p");
  table.DisconnectAll();  // no agent: nothing is connected, the table empties
  EXPECT_EQ(table.Count(), 0);
}

}  // namespace
}  // namespace devtools
