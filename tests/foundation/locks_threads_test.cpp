/*
 * Covers the re-entrant Lock with its EnterLock, LeaveLock and LockGuard wrappers, and StartThread
 * with the ThreadHandle it returns. The lock tests check that a null lock is ignored, that each
 * entry needs its own leave, and that four threads counting under the guard lose no increments.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/locks.h"
#include "foundation/threads.h"
#include "platform/event.h"

namespace foundation {
namespace {

TEST(Locks, NullLockDoesNothing) {
  EnterLock(nullptr);
  LeaveLock(nullptr);
  LockGuard none(nullptr);
}

TEST(Locks, AHolderMayEnterAgain) {
  Lock* lock = NewLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_NE(NewLock(), lock);
  EnterLock(lock);
  // This thread enters twice, so the second thread blocks until both entries are left.
  EnterLock(lock);
  std::atomic<bool> taken{false};
  std::thread other([&] {
    EnterLock(lock);
    taken = true;
    LeaveLock(lock);
  });
  LeaveLock(lock);
  // The pause gives the other thread time to take the lock, which it could do only if one
  // LeaveLock had released it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken.load()) << "still held once";
  LeaveLock(lock);
  other.join();
  EXPECT_TRUE(taken.load());
}

TEST(Locks, ExcludeOtherThreads) {
  Lock* lock = NewLock();
  int counter = 0;  // unguarded but for the lock: the sanitizers see any slip
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        LockGuard hold(lock);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  // Four threads of 10000 guarded increments each give 40000.
  EXPECT_EQ(counter, 40000);
}

TEST(Threads, StartThreadRunsTheRoutineAtOnceWithItsParameter) {
  platform::Event release;
  std::atomic<std::uintptr_t> seen{0};
  std::atomic<std::uint64_t> idInside{0};
  std::uint64_t id = 0;
  // StartThread passes 42 to the routine and writes the new thread's id, the same value
  // pthread_self gives inside it.
  ThreadHandle handle = StartThread(
      [&](std::uintptr_t parameter) {
        seen = parameter;
        idInside = static_cast<std::uint64_t>(pthread_self());
        release.Wait();
      },
      42, &id);
  ASSERT_TRUE(handle);
  EXPECT_NE(id, 0u);
  // The routine is blocked on release, so a zero timeout reports a timeout until Set lets the
  // routine finish.
  EXPECT_EQ(handle.Wait(0), platform::kWaitTimeout);
  release.Set();
  EXPECT_EQ(handle.Wait(platform::kInfinite), platform::kWaitSignalled);
  EXPECT_TRUE(handle.HasEnded());
  EXPECT_EQ(seen.load(), 42u);
  EXPECT_EQ(idInside.load(), id);
}

TEST(Threads, DroppingTheHandleLeavesTheThreadRunning) {
  auto done = std::make_shared<platform::Event>();
  auto go = std::make_shared<platform::Event>();
  // The lambda holds its own copies of the shared events, so they stay alive for the thread even
  // without a handle.
  StartThread([done, go](std::uintptr_t) {
    go->Wait();
    done->Set();
  });
  go->Set();
  EXPECT_EQ(done->Wait(5000), platform::kWaitSignalled);
  // A null routine gives an empty handle.
  EXPECT_FALSE(StartThread(nullptr));
}

}  // namespace
}  // namespace foundation
