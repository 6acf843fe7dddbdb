/*
 * Checks how the core starts and shuts down. It covers the defaults for the reply time-out and
 * slot count, a second start that changes nothing, a shutdown that can be repeated, and how the
 * first start argument sets gSkipDebuggerEnable.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "core_fixture.h"
#include "devtools/core.h"

namespace devtools {
namespace {

struct StartCase {
  int32_t replyTimeoutMs;
  int32_t slotCount;
  int32_t expectedTimeoutMs;
  int32_t expectedSlots;
};

TEST(CoreState, StartSettingsAndTheirDefaults) {
  // A time-out of 0 or below becomes 10000, while 1 is kept. Slot counts 0, 50 and 100 become
  // 1000, while 101 and 2000 are kept.
  const StartCase cases[] = {
      {0, 0, 10000, 1000}, {-5, 50, 10000, 1000},      {250, 100, 250, 1000},
      {1, 101, 1, 101},    {10000, 2000, 10000, 2000},
  };
  for (const auto& c : cases) {
    // -1 as the first argument leaves the skip flag as it was.
    InitDevToolsCore(-1, c.replyTimeoutMs, 2, 2, c.slotCount);
    EXPECT_TRUE(gCoreStarted);
    EXPECT_EQ(ReadReplyTimeout(), c.expectedTimeoutMs) << c.replyTimeoutMs;
    {
      std::lock_guard<platform::RecursiveLock> lock(gSlotLock);
      EXPECT_EQ(gSlotCount, c.expectedSlots) << c.slotCount;
      EXPECT_EQ(gConnectionSlots.size(), static_cast<size_t>(c.expectedSlots));
    }
    ShutdownDevToolsCore();
    EXPECT_FALSE(gCoreStarted);
    std::lock_guard<platform::RecursiveLock> lock(gSlotLock);
    // Shutdown frees the slot table itself, not only its owners.
    EXPECT_TRUE(gConnectionSlots.empty());
  }
}

TEST(CoreState, SecondStartChangesNothingAndShutDownIsIdempotent) {
  ShutdownDevToolsCore();  // without a start: nothing
  InitDevToolsCore(1, 400, 2, 2, 150);
  // Ignored because the core is running: the time-out stays 400 and the skip flag stays 1 from the
  // first call.
  InitDevToolsCore(0, 900, 2, 2, 300);
  EXPECT_EQ(ReadReplyTimeout(), 400);
  {
    std::lock_guard<platform::RecursiveLock> lock(gOptionsLock);
    EXPECT_EQ(gSkipDebuggerEnable, 1);
  }
  ShutdownDevToolsCore();
  ShutdownDevToolsCore();
  EXPECT_FALSE(gCoreStarted);

  // A skip value left out keeps the flag; a restart builds the slots again.
  InitDevToolsCore(-1, 0, 2, 2, 120);
  {
    std::lock_guard<platform::RecursiveLock> lock(gOptionsLock);
    EXPECT_EQ(gSkipDebuggerEnable, 1);
  }
  // This claim must not survive the restart below, which builds every slot anew with page key 0.
  EXPECT_TRUE(ClaimConnectionSlot(77));
  ShutdownDevToolsCore();
  // 0 clears the skip flag that -1 left at 1.
  InitDevToolsCore(0, 0, 2, 2, 120);
  {
    std::lock_guard<platform::RecursiveLock> lock(gOptionsLock);
    EXPECT_EQ(gSkipDebuggerEnable, 0);
  }
  {
    std::lock_guard<platform::RecursiveLock> lock(gSlotLock);
    for (const auto& slot : gConnectionSlots) EXPECT_EQ(slot.pageKey, 0);
  }
  ShutdownDevToolsCore();
}

}  // namespace
}  // namespace devtools
