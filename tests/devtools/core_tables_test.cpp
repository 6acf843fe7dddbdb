/*
 * Exercises PurgePageState, FreeCoreTables and the connection slots on a core started by CoreTest,
 * whose last start argument asks for 101 slots. FillTables puts rows of pages 1, 2 and 1 into
 * every table that a purge touches. PageKeysOfEveryTable turns each table's page keys into one
 * text, so "2" means only the page 2 row is left. Slots are handed out first free first, and a
 * page key of 0 marks a slot as free.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "core_fixture.h"
#include "devtools/core.h"

namespace devtools {
namespace {

using testing::CoreTest;
using Guard = std::lock_guard<platform::RecursiveLock>;

// Two rows of page 1 around one of page 2 in every purged table.
void FillTables() {
  // Page 1 rows on both sides of page 2 check that a purge removes rows that are not next to each
  // other.
  for (int32_t page : {1, 2, 1}) {
    const std::string tag = std::to_string(page);
    // Reply ids are page times 100, so 100 and 200; each row owns its reply block.
    gPendingReplies.push_back({page * 100, std::make_unique<HeapBlock>("reply"), page, nullptr});
    gContextRows.push_back({"ctx" + tag, "frame" + tag, page});
    gFrameLoadRows.push_back({"frame" + tag, 0, page});
    gInterceptionHandlers.push_back({nullptr, "u" + tag, page});
    gInterceptionPatterns.push_back({"*" + tag, "", 1, page});
    gDebuggerPausedHandlers.push_back({nullptr, "u" + tag, page});
    gWebSocketHandlers.push_back({{}, {}, {}, {}, {}, {}, {}, "u" + tag, page});
    gBreakpointRows.push_back({"bp" + tag, "n", "u", 1, 2, page, "", 0, ""});
    gFileChooserHandlers.push_back({nullptr, "u" + tag, page});
    gDownloadHandlers.push_back({nullptr, "u" + tag, page});
    gDialogOpeningHandlers.push_back({nullptr, "u" + tag, page});
    gDialogClosedHandlers.push_back({nullptr, "u" + tag, page});
    gConsoleHandlers.push_back({nullptr, "u" + tag, page});
    gFrameStoppedHandlers.push_back({nullptr, "u" + tag, page});
    OverrideRecord record;
    record.kind = 3;
    record.pageKey = page;
    gOverrideRecords.push_back(record);
    gFrameStopRows.push_back({"frame" + tag + "+-*/", 5, page});
    NetworkHandlerRow network;
    network.pageKey = page;
    gNetworkHandlers.push_back(network);
  }
}

// Page keys of every purged table's rows, in order, one text per table.
std::vector<std::string> PageKeysOfEveryTable() {
  std::vector<std::string> out;
  // Generic lambda: it works for any table whose rows have a pageKey field.
  auto keys = [&](const auto& table) {
    std::string text;
    for (const auto& row : table) text += std::to_string(row.pageKey);
    out.push_back(text);
  };
  keys(gPendingReplies);
  keys(gContextRows);
  keys(gFrameLoadRows);
  keys(gInterceptionHandlers);
  keys(gInterceptionPatterns);
  keys(gDebuggerPausedHandlers);
  keys(gWebSocketHandlers);
  keys(gBreakpointRows);
  keys(gFileChooserHandlers);
  keys(gDownloadHandlers);
  keys(gDialogOpeningHandlers);
  keys(gDialogClosedHandlers);
  keys(gConsoleHandlers);
  keys(gFrameStoppedHandlers);
  keys(gOverrideRecords);
  keys(gFrameStopRows);
  keys(gNetworkHandlers);
  return out;
}

int32_t SlotOwnerCount(int32_t pageKey) {
  Guard guard(gSlotLock);
  int32_t count = 0;
  for (const auto& slot : gConnectionSlots) count += slot.pageKey == pageKey;
  return count;
}

TEST_F(CoreTest, PurgeRemovesEveryRowOfOnePageAndLeavesTheOther) {
  FillTables();
  ASSERT_TRUE(ClaimConnectionSlot(1));
  ASSERT_TRUE(ClaimConnectionSlot(2));
  PurgePageState(1);
  // Each table must keep exactly its single page 2 row.
  for (const auto& keys : PageKeysOfEveryTable()) EXPECT_EQ(keys, "2");
  EXPECT_EQ(SlotOwnerCount(1), 0);
  EXPECT_EQ(SlotOwnerCount(2), 1);

  // Purging a page that has no rows, or an unknown page, leaves everything unchanged.
  PurgePageState(1);  // a second purge finds nothing
  PurgePageState(99);
  for (const auto& keys : PageKeysOfEveryTable()) EXPECT_EQ(keys, "2");

  // Frees every table and the slot table itself.
  FreeCoreTables();
  for (const auto& keys : PageKeysOfEveryTable()) EXPECT_EQ(keys, "");
  Guard guard(gSlotLock);
  EXPECT_TRUE(gConnectionSlots.empty());
}

TEST_F(CoreTest, SlotsAreClaimedFirstFreeFirstAndNeverRunOut) {
  // The 101 pages fill all 101 slots, so page 500 gets none.
  for (int32_t page = 1; page <= 101; ++page) ASSERT_TRUE(ClaimConnectionSlot(page));
  EXPECT_FALSE(ClaimConnectionSlot(500));  // every slot taken: the page goes without
  // A page without a slot cannot send, and the command returns kCommandNotSent rather than
  // waiting.
  EXPECT_EQ(SendCommandAndWait(nullptr, 500, "{\"method\":\"Page.enable\"}", 500), kCommandNotSent);
  // Page 40 was the 40th claim, so it held index 39.
  PurgePageState(40);
  ASSERT_TRUE(ClaimConnectionSlot(500));
  {
    Guard guard(gSlotLock);
    EXPECT_EQ(gConnectionSlots[39].pageKey, 500);  // the freed place is reused
  }
  // For 2000 rounds, purging the previous page and then claiming one new page keeps exactly one
  // slot free. The first round purges 500, the claimer before 1000.
  for (int32_t page = 1000; page < 3000; ++page) {
    PurgePageState(page - 1 == 999 ? 500 : page - 1);
    ASSERT_TRUE(ClaimConnectionSlot(page)) << page;
  }
  EXPECT_FALSE(ClaimConnectionSlot(0));  // page key 0 means free
}

// The slot's event pool is held through a shared_ptr, so a holder's copy stays valid after
// PurgePageState frees the slot.
TEST_F(CoreTest, ReleasedSlotResourcesOutliveTheirUsers) {
  ASSERT_TRUE(ClaimConnectionSlot(5));
  std::shared_ptr<foundation::EventPool> events;
  {
    Guard guard(gSlotLock);
    events = gConnectionSlots[0].events;
  }
  foundation::EventHandle event = events->Acquire();
  ASSERT_TRUE(event);
  PurgePageState(5);
  EXPECT_EQ(SlotOwnerCount(5), 0);
  // The holder's event still works and goes back to its pool without harm.
  foundation::EventPool::Set(event);
  // A wait with time-out 0 returns at once; the event was set just before, so it reports
  // signalled.
  EXPECT_EQ(foundation::EventPool::Wait(event, 0), platform::kWaitSignalled);
  events->Release(event);
  EXPECT_TRUE(ClaimConnectionSlot(6));  // the place is free for the next page
}

}  // namespace
}  // namespace devtools
