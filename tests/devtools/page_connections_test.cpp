#include "devtools/page_connections.h"

#include <gtest/gtest.h>

namespace devtools {
namespace {

TEST(PageConnections, LookupsTakeTheFirstRecordRemovalTheLast) {
  PageConnectionTable table;
  table.Init();
  table.Add(5, 5, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
  table.Add(5, 6, "/devtools/page/B", "ws://127.0.0.1:9/devtools/page/B");
  table.Add(7, 7, "/devtools/page/C", "ws://127.0.0.1:9/devtools/page/C");

  EXPECT_EQ(table.IndexOf(5), 2);
  EXPECT_EQ(table.IndexOf(99), 0);
  EXPECT_EQ(table.PathOf(5), "/devtools/page/A");
  EXPECT_EQ(table.WebSocketUrlOf(7), "ws://127.0.0.1:9/devtools/page/C");
  EXPECT_EQ(table.PathOfPageKey(6), "/devtools/page/B");
  EXPECT_TRUE(table.SetSingleTab(5, 1));
  EXPECT_EQ(table.IsSingleTab(5), 1);
  EXPECT_FALSE(table.SetSingleTab(99, 1));
  EXPECT_EQ(table.IsSingleTab(99), 0);

  EXPECT_TRUE(table.RemoveByConnection(5));  // the later record, page B
  EXPECT_EQ(table.PathOf(5), "/devtools/page/A");
  EXPECT_EQ(table.PathOfPageKey(6), "");
  EXPECT_TRUE(table.RemoveByConnection(5));
  EXPECT_EQ(table.PathOf(5), "");  // a later close report purges nothing
  EXPECT_FALSE(table.RemoveByConnection(5));
  EXPECT_EQ(table.Count(), 1);
}

TEST(PageConnections, FindByPathFillsBothOrLeavesThem) {
  PageConnectionTable table;
  table.Add(11, 11, "/devtools/page/A", "ws://127.0.0.1:9/devtools/page/A");
  int32_t pageKey = -3, connectionId = -4;
  table.FindByPath("/devtools/page/a", pageKey, connectionId);  // case matters
  EXPECT_EQ(pageKey, -3);
  EXPECT_EQ(connectionId, -4);
  table.FindByPath("/devtools/page/A", pageKey, connectionId);
  EXPECT_EQ(pageKey, 11);
  EXPECT_EQ(connectionId, 11);
}

TEST(PageConnections, SnapshotIsACopy) {
  PageConnectionTable table;
  table.Add(1, 1, "/p", "ws://x/p");
  auto copy = table.Snapshot();
  ASSERT_EQ(copy.size(), 1u);
  copy[0].pagePath = "changed";
  EXPECT_EQ(table.PathOf(1), "/p");
  table.DisconnectAll();  // no agent: nothing is connected, the table empties
  EXPECT_EQ(table.Count(), 0);
}

}  // namespace
}  // namespace devtools
