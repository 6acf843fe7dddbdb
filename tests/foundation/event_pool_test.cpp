#include "foundation/event_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace foundation {
namespace {

TEST(EventPool, ThirtyOneAcquiresGiveThirtyPooledAndOneUnpooled) {
  EventPool pool;
  pool.Init(30);
  std::vector<EventHandle> events;
  for (int i = 0; i < 31; ++i) events.push_back(pool.Acquire());
  std::set<platform::Event*> distinct;
  for (auto& e : events) {
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->IsSet());
    distinct.insert(e.get());
  }
  EXPECT_EQ(distinct.size(), 31u);

  // The pool keeps its own reference to a pooled event only.
  std::vector<std::weak_ptr<platform::Event>> watched(events.begin(), events.end());
  EventPool::Set(events[0]);
  pool.Release(events[0]);
  pool.Release(events[30]);
  events[0].reset();
  events[30].reset();
  EXPECT_FALSE(watched[30].lock()) << "an unpooled event is closed on release";
  auto pooled = watched[0].lock();
  ASSERT_TRUE(pooled) << "a pooled event stays open";
  EXPECT_FALSE(pooled->IsSet()) << "and is reset";

  // The freed slot gives the same event again.
  EXPECT_EQ(pool.Acquire(), pooled);
  // Every slot taken again: the next one is unpooled.
  auto extra = pool.Acquire();
  EXPECT_EQ(distinct.count(extra.get()), 0u);
}

TEST(EventPool, WithoutSlotsEveryAcquireIsUnpooled) {
  EventPool pool;
  EXPECT_EQ(pool.Count(), 0);
  auto a = pool.Acquire();
  auto b = pool.Acquire();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  std::weak_ptr<platform::Event> watched = a;
  pool.Release(a);
  a.reset();
  EXPECT_TRUE(watched.expired());
  pool.Release(nullptr);  // ignored
}

TEST(EventPool, AfterCloseAllOnlyUnpooledUntilInit) {
  EventPool pool;
  pool.Init(2);
  auto first = pool.Acquire();
  std::weak_ptr<platform::Event> firstWatched = first;
  pool.Release(first);
  first.reset();
  ASSERT_FALSE(firstWatched.expired());

  pool.CloseAll();
  EXPECT_TRUE(firstWatched.expired()) << "CloseAll drops the pooled events";
  auto a = pool.Acquire();
  auto b = pool.Acquire();
  auto c = pool.Acquire();
  std::weak_ptr<platform::Event> aWatched = a;
  pool.Release(a);
  a.reset();
  EXPECT_TRUE(aWatched.expired()) << "handed out unpooled";

  pool.Init(2);
  EXPECT_EQ(pool.Count(), 2);
  auto d = pool.Acquire();
  std::weak_ptr<platform::Event> dWatched = d;
  pool.Release(d);
  d.reset();
  EXPECT_FALSE(dWatched.expired()) << "pooled again after Init";
}

TEST(EventPool, SetResetWait) {
  EventPool pool;
  pool.Init(1);
  auto e = pool.Acquire();
  EXPECT_EQ(EventPool::Wait(e, 0), platform::kWaitTimeout);
  EXPECT_TRUE(EventPool::Set(e));
  EXPECT_EQ(EventPool::Wait(e, 0), platform::kWaitSignalled);
  EXPECT_EQ(EventPool::Wait(e, 0), platform::kWaitSignalled) << "manual reset";
  EXPECT_TRUE(EventPool::Reset(e));
  EXPECT_EQ(EventPool::Wait(e, 0), platform::kWaitTimeout);
  EXPECT_FALSE(EventPool::Set(nullptr));
  EXPECT_FALSE(EventPool::Reset(nullptr));
  EXPECT_EQ(EventPool::Wait(nullptr, 0), kWaitFailed);
}

// A set meant for the former holder of a pooled event, coming after the event
// went back, is lost: the next holder is not woken by it.
TEST(EventPool, SetOfAFormerGenerationIsLost) {
  EventPool pool;
  pool.Init(1);
  auto first = pool.Acquire();
  const uint64_t firstGeneration = EventPool::Generation(first);
  pool.Release(first);
  auto second = pool.Acquire();
  ASSERT_EQ(second, first);
  EXPECT_FALSE(EventPool::SetIfGeneration(second, firstGeneration));
  EXPECT_FALSE(second->IsSet());
  EXPECT_TRUE(EventPool::SetIfGeneration(second, EventPool::Generation(second)));
  EXPECT_TRUE(second->IsSet());
  EXPECT_FALSE(EventPool::SetIfGeneration(nullptr, 0));
}

// A time-out too long for the clock's arithmetic still waits for the event
// instead of ending at once.
TEST(EventPool, HugeTimeOutWaitsForTheSet) {
  EventPool pool;
  pool.Init(1);
  auto e = pool.Acquire();
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EventPool::Set(e);
  });
  EXPECT_EQ(EventPool::Wait(e, std::numeric_limits<int64_t>::max()), platform::kWaitSignalled);
  setter.join();
  EXPECT_TRUE(e->IsSet());
}

// A page closes while its senders wait on their events: each waiter keeps its
// event alive, wakes by its time-out and gives the event back safely, also
// after the slot has been started over for another page.
TEST(EventPool, CloseAllWhileSendersWait) {
  EventPool pool;
  pool.Init(30);
  constexpr int kSenders = 40;  // more than the slots: some unpooled too
  std::atomic<int> waiting{0};
  std::atomic<int> timedOut{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.emplace_back([&] {
      EventHandle event = pool.Acquire();
      if (!event) return;
      ++waiting;
      if (EventPool::Wait(event, 300) == platform::kWaitTimeout) ++timedOut;
      pool.Release(event);
    });
  }
  while (waiting.load() < kSenders) std::this_thread::yield();
  pool.CloseAll();
  pool.Init(30);
  for (auto& t : senders) t.join();
  EXPECT_EQ(timedOut.load(), kSenders);
  // The new slots were untouched by the late releases.
  std::set<platform::Event*> fresh;
  for (int i = 0; i < 30; ++i) fresh.insert(pool.Acquire().get());
  EXPECT_EQ(fresh.size(), 30u);
}

TEST(EventPool, ConcurrentAcquireNeverSharesASlot) {
  EventPool pool;
  pool.Init(30);
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<bool> shared{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        EventHandle e = pool.Acquire();
        // A signalled event on acquire means another holder used it.
        if (e->IsSet()) shared = true;
        e->Set();
        e->Reset();
        pool.Release(e);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(shared.load());
}

}  // namespace
}  // namespace foundation
