// HpThreadPool over the program's HPSocket4C.so, as the core uses it.
#include "devtools/hpsocket/hp_thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace devtools {
namespace {

std::mutex gCopiesMutex;
std::vector<HpSocketTask> gCopies;

void RecordTask(HpSocketTask* task) {
  HpSocketTask copy{};
  ASSERT_TRUE(HpThreadPool::CopyTask(task, copy));
  std::lock_guard lock(gCopiesMutex);
  gCopies.push_back(copy);
}

TEST(HpThreadPool, SocketTasksCarryTheirPointerSizedParameters) {
  gCopies.clear();
  HpThreadPool pool;
  ASSERT_TRUE(pool.Create());
  ASSERT_TRUE(pool.Start(100, 0, TRP_WAIT_FOR, 0));
  EXPECT_TRUE(pool.HasStarted());
  EXPECT_EQ(pool.GetThreadCount(), 100);
  int blocks[2];
  const auto first = reinterpret_cast<WPARAM>(&blocks[0]);
  const auto second = reinterpret_cast<LPARAM>(&blocks[1]);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pool.SubmitSocketTask(&RecordTask, &gCopiesMutex, 0x1234567890ull + i, nullptr, 0,
                                      TBT_COPY, first, second));
  }
  ASSERT_TRUE(pool.Stop());
  pool.Destroy();
  EXPECT_EQ(pool.Handle(), nullptr);
  ASSERT_EQ(gCopies.size(), 20u);
  for (const auto& task : gCopies) {
    EXPECT_EQ(task.fn, &RecordTask);
    EXPECT_EQ(task.sender, &gCopiesMutex);
    EXPECT_GE(task.connID, 0x1234567890ull);
    EXPECT_EQ(task.wparam, first);  // the full 64-bit address survives
    EXPECT_EQ(task.lparam, second);
  }
}

TEST(HpThreadPool, RefusedTaskIsDestroyedAndCallsGiveFailureWithoutAPool) {
  HpThreadPool pool;
  ASSERT_TRUE(pool.Create());
  // Not started: the task is refused and destroyed by the wrapper (ASan checks the leak).
  const uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_FALSE(pool.SubmitSocketTask(&RecordTask, nullptr, 1, bytes, 4, TBT_COPY, 0, 0));
  pool.Destroy();
  pool.Destroy();  // no handle: nothing happens
  EXPECT_FALSE(pool.Start(1, 0, TRP_CALL_FAIL, 0));
  EXPECT_FALSE(pool.HasStarted());
  EXPECT_FALSE(HpThreadPool::CopyTask(nullptr, gCopies.emplace_back()));
}

}  // namespace
}  // namespace devtools
