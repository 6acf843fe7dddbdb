/*
 * Checks the wait helpers in foundation/waits.h against FakeUi, which is installed as the
 * message-pump hook. The test thread counts as the UI thread, and there a delay or a message wait
 * must keep handling FakeUi's timer and posted events. Any other thread, and every thread when no
 * hook is installed, must simply sleep. The parameterised fixture runs each case twice: once with
 * a hook that has a blocking waitForEvents, once with only polling through processPending. The
 * EndableWaits cases show that a Scope ties a thread's waits to one EndableWaits, whose End cuts
 * them short and whose Renew restores them.
 */
#include "foundation/waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/message_pump.h"

namespace foundation {
namespace {

using Clock = std::chrono::steady_clock;

// duration_cast truncates to whole milliseconds, so EXPECT_GE(elapsed, 150) only passes once a
// full 150 ms have gone by.
int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A stand-in for the window layer: the test's thread is the UI thread, and
// its event queue holds one timer that falls due at a given time and events
// that other threads post.
struct FakeUi {
  static inline std::thread::id uiThread;
  static inline std::mutex mutex;
  static inline std::condition_variable posted;
  // Process clears every pending post at once, so several posts made before one Process call
  // record a single handling time.
  static inline int pendingPosts = 0;
  // max() means no timer is armed; Process puts it back to max() after firing, so each armed timer
  // is handled once.
  static inline Clock::time_point timerDue = Clock::time_point::max();
  // A default time_point means "not handled yet"; the tests compare against {} to tell whether
  // Process ran the event.
  static inline Clock::time_point timerHandledAt{};
  static inline Clock::time_point postHandledAt{};
  // These are atomic because a wait on a worker could call Process while the test thread reads the
  // counts.
  static inline std::atomic<int> processCalls{0};
  static inline std::atomic<int> inputOnlyCalls{0};

  static bool IsUi() { return std::this_thread::get_id() == uiThread; }
  // An input-only call only counts itself and handles nothing. A full call fires the timer if it
  // is due and drains the posts, both under the mutex that Post and WaitForEvents also take.
  static void Process(bool inputOnly) {
    ++processCalls;
    if (inputOnly) {
      ++inputOnlyCalls;
      return;
    }
    std::lock_guard lock(mutex);
    if (Clock::now() >= timerDue) {
      timerDue = Clock::time_point::max();
      timerHandledAt = Clock::now();
    }
    if (pendingPosts > 0) {
      pendingPosts = 0;
      postHandledAt = Clock::now();
    }
  }
  static void WaitForEvents(int64_t maxMs) {
    std::unique_lock lock(mutex);
    // The deadline is whichever comes first, the timer or maxMs. With the timer due at 30 ms and
    // maxMs 100, it wakes at 30 ms. The predicate rechecks under the lock, so a spurious wakeup
    // does not end the wait early. It only blocks; handling the event is left to the following
    // Process call.
    posted.wait_until(lock, std::min(timerDue, Clock::now() + std::chrono::milliseconds(maxMs)),
                      [] { return pendingPosts > 0 || Clock::now() >= timerDue; });
  }
  static void Post() {
    {
      std::lock_guard lock(mutex);
      ++pendingPosts;
    }
    // Notifying after the lock is released lets the woken waiter take the mutex at once and see
    // pendingPosts > 0.
    posted.notify_all();
  }
};

class WaitsTest : public ::testing::TestWithParam<bool> {
 protected:
  // FakeUi's members are static and outlive each test, so every field is reset before the hook is
  // installed.
  void SetUp() override {
    FakeUi::uiThread = std::this_thread::get_id();
    FakeUi::timerDue = Clock::time_point::max();
    FakeUi::timerHandledAt = FakeUi::postHandledAt = {};
    FakeUi::pendingPosts = 0;
    FakeUi::processCalls = FakeUi::inputOnlyCalls = 0;
    platform::MessagePumpHook hook;
    hook.isUiThread = &FakeUi::IsUi;
    hook.processPending = &FakeUi::Process;
    // The parameter decides whether the hook can block. Without waitForEvents, only isUiThread and
    // processPending are set.
    if (GetParam()) hook.waitForEvents = &FakeUi::WaitForEvents;
    platform::SetMessagePumpHook(hook);
  }
  void TearDown() override { platform::ClearMessagePumpHook(); }

  // Runs fn on a fresh thread and joins it, so IsGuiThread is false inside fn. gtest still records
  // EXPECT failures made there.
  template <typename Fn>
  static void OnWorker(Fn fn) {
    std::thread(fn).join();
  }
};

TEST_P(WaitsTest, OnTheUiThreadADelayKeepsTheEventsRunning) {
  ASSERT_TRUE(IsGuiThread());
  const auto start = Clock::now();
  // The timer falls due well inside the 150 ms delay, so it is handled only if DelayMs runs events
  // instead of sleeping.
  FakeUi::timerDue = start + std::chrono::milliseconds(30);
  DelayMs(150);
  const int64_t elapsed = MsSince(start);
  EXPECT_GE(elapsed, 150);
  EXPECT_LT(elapsed, 5000);
  ASSERT_NE(FakeUi::timerHandledAt, Clock::time_point{}) << "the timer fell due during the wait";
  EXPECT_GE(FakeUi::timerHandledAt, start + std::chrono::milliseconds(30));
}

TEST_P(WaitsTest, AnEventPostedFromAnotherThreadIsHandledDuringTheWait) {
  const auto start = Clock::now();
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    FakeUi::Post();
  });
  // Long enough that the poster runs within it even on a loaded machine.
  EXPECT_TRUE(WaitWithMessages(1500, kUnitMilliseconds));
  poster.join();
  // The post arrives at about 40 ms, yet the wait must still last its full 1500 ms.
  EXPECT_GE(MsSince(start), 1500) << "an event does not end the wait";
  EXPECT_NE(FakeUi::postHandledAt, Clock::time_point{});
}

TEST_P(WaitsTest, ElsewhereADelayIsAPlainSleep) {
  OnWorker([] {
    EXPECT_FALSE(IsGuiThread());
    const auto start = Clock::now();
    DelayMs(100);
    EXPECT_GE(MsSince(start), 100);
    EXPECT_TRUE(WaitWithMessages(50, kUnitMilliseconds));
    EXPECT_GE(MsSince(start), 150);
  });
  // Process was never called, so the worker's waits never touched the hook.
  EXPECT_EQ(FakeUi::processCalls.load(), 0);
}

TEST_P(WaitsTest, ZeroOrLessReturnsAtOnceOnEveryThread) {
  auto check = [] {
    const auto start = Clock::now();
    // Every unit code is tried, so a count of zero or less returns at once whatever the unit.
    for (int32_t unit : {0, 1, 2, 3, 250}) {
      DelayMs(0, unit);
      DelayMs(-5, unit);
      EXPECT_TRUE(WaitWithMessages(0, unit));
      EXPECT_TRUE(WaitWithMessages(-5, unit));
    }
    EXPECT_LT(MsSince(start), 1000);
  };
  check();
  OnWorker(check);
  EXPECT_EQ(FakeUi::processCalls.load(), 0) << "a wait due at once runs no events";
}

TEST_P(WaitsTest, PumpMessagesIfInputOnlyOnTheUiThread) {
  PumpMessagesIfInput();
  EXPECT_EQ(FakeUi::inputOnlyCalls.load(), 1);
  OnWorker([] { PumpMessagesIfInput(); });
  // The UI-thread call accounts for the only Process call, so the worker's call must not have
  // reached the hook.
  EXPECT_EQ(FakeUi::processCalls.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Hook, WaitsTest, ::testing::Bool(), [](const auto& info) {
  return info.param ? std::string("Blocking") : std::string("Polling");
});

TEST(Waits, WithoutAHookEveryThreadSleeps) {
  platform::ClearMessagePumpHook();
  // With no hook, even the test thread is not the GUI thread.
  EXPECT_FALSE(IsGuiThread());
  PumpMessagesIfInput();
  const auto start = Clock::now();
  DelayMs(20);
  EXPECT_GE(MsSince(start), 20);
}

TEST(Waits, UnitCodes) {
  struct Case {
    int32_t count, unit;
    int64_t ms;
  } cases[] = {{3, 250, 750}, {1, kUnitSeconds, 1000}, {2, 40, 80}};
  for (const Case& c : cases) {
    const auto start = Clock::now();
    DelayMs(c.count, c.unit);
    const int64_t elapsed = MsSince(start);
    EXPECT_GE(elapsed, c.ms) << c.count << " x unit " << c.unit;
    EXPECT_LT(elapsed, c.ms + 5000) << c.count << " x unit " << c.unit;
  }
}

// The end of endable waits cuts short the waits of the threads under them,
// the one under way and every later one; the ending thread, not under them,
// waits as before.
TEST(EndableWaits, TheEndCutsShortTheWaitsOfTheThreadsUnderThem) {
  struct Case {
    const char* name;
    void (*wait)();
  } cases[] = {
      {"DelayMs", [] { DelayMs(60000); }},
      {"WaitWithMessages", [] { WaitWithMessages(60, kUnitSeconds); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndableWaits waits;
    std::atomic<bool> waiting{false};
    std::thread task([&] {
      // For as long as the Scope lives, this thread's waits answer to `waits`.
      const EndableWaits::Scope scope(waits);
      EXPECT_FALSE(WaitsEnded());
      waiting = true;
      const auto start = Clock::now();
      c.wait();
      // 30 s is far below the 60 s wait, so passing means the wait was ended rather than served in
      // full.
      EXPECT_LT(MsSince(start), 30000);
      EXPECT_TRUE(WaitsEnded());
      EXPECT_TRUE(WaitWatch().Ended());
      const auto again = Clock::now();
      c.wait();
      EXPECT_LT(MsSince(again), 30000);
    });
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waits.End();
    task.join();
    // The main thread was never under the Scope, so End does not touch its waits.
    EXPECT_FALSE(WaitsEnded());
    EXPECT_FALSE(WaitWatch().Ended());
  }
}

// Renewed waits wait again; a thread out of the scope waits as its own.
TEST(EndableWaits, RenewedWaitsWaitAgainAndTheScopeEndsWithItsBlock) {
  EndableWaits waits;
  waits.End();
  // After Renew, waits under the Scope run in full again.
  waits.Renew();
  std::thread([&] {
    {
      const EndableWaits::Scope scope(waits);
      const auto start = Clock::now();
      DelayMs(50);
      EXPECT_GE(MsSince(start), 50);
      EXPECT_FALSE(WaitsEnded());
    }
    // By now the Scope has closed, so this End no longer reaches the thread's waits.
    waits.End();
    EXPECT_FALSE(WaitsEnded());
    const auto start = Clock::now();
    DelayMs(50);
    EXPECT_GE(MsSince(start), 50);
  }).join();
}

TEST(Waits, PerfCounterMsFollowsTheClock) {
  const int64_t first = PerfCounterMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int64_t second = PerfCounterMs();
  EXPECT_GE(second - first, 200);
  EXPECT_LT(second - first, 5000);
}

}  // namespace
}  // namespace foundation
