/*
 * Drives TimerThread through its lifecycle against the real clock. It covers ticks, Stop with and
 * without waiting, restarts, Suspend and Resume, SetInterval from inside a tick, overlapping
 * spawned ticks, Terminate and destruction. Start takes the routine, interval, first delay,
 * parameter and an inline flag. TickLog is shared with each routine through shared_ptr and
 * records, under one mutex, each tick's time and parameter, waking WaitFor through a condition
 * variable. Timing checks let ticks be up to kLate late but only kEarly early.
 */
#include "foundation/timer_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"

namespace foundation {
namespace {

using std::chrono::milliseconds;
using std::this_thread::sleep_for;

// Collects the times of the ticks (ms after construction) and wakes a waiter
// once a given number has arrived.
class TickLog : public std::enable_shared_from_this<TickLog> {
 public:
  // Each test makes the log just before calling Start, so the recorded times count from roughly
  // when the timer began.
  TickLog() : start_(platform::MonotonicMs()) {}

  // The routine records under the lock, notifies, and only then sleeps for work. A long tick is
  // therefore visible to WaitFor while it is still running.
  ThreadRoutine Routine(milliseconds work = milliseconds(0)) {
    // Spawned ticks may outlive the test's frame, so they keep the log alive.
    return [self = shared_from_this(), work](std::uintptr_t parameter) {
      {
        std::lock_guard guard(self->mutex_);
        self->times_.push_back(platform::MonotonicMs() - self->start_);
        self->parameters_.push_back(parameter);
      }
      self->changed_.notify_all();
      if (work.count() > 0) sleep_for(work);
    };
  }

  // Returns false if fewer than count ticks arrive within limit. The predicate also covers ticks
  // that landed before the wait began.
  bool WaitFor(std::size_t count, milliseconds limit = milliseconds(5000)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return times_.size() >= count; });
  }

  // Copies under the lock, since the timer's thread may still be appending.
  std::vector<int64_t> Times() {
    std::lock_guard guard(mutex_);
    return times_;
  }
  std::size_t Count() {
    std::lock_guard guard(mutex_);
    return times_.size();
  }
  std::vector<std::uintptr_t> Parameters() {
    std::lock_guard guard(mutex_);
    return parameters_;
  }

 private:
  const int64_t start_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int64_t> times_;
  std::vector<std::uintptr_t> parameters_;
};

// Generous on the late side: a loaded machine delays ticks, never advances them.
constexpr int64_t kEarly = 15;
constexpr int64_t kLate = 600;

TEST(TimerThread, TicksAtFirstDelayThenAtInterval) {
  for (bool runInline : {true, false}) {
    SCOPED_TRACE(runInline ? "inline" : "spawning");
    auto log = std::make_shared<TickLog>();
    TimerThread timer;
    ASSERT_NE(timer.Start(log->Routine(), 200, 300, 7, runInline), 0u);
    ASSERT_TRUE(log->WaitFor(3));
    EXPECT_EQ(timer.Stop(), platform::kWaitSignalled);
    auto times = log->Times();
    // Interval 200 with first delay 300 puts ticks due at 300, 500 and 700 ms. The first must land
    // between 285 and 900.
    EXPECT_GE(times[0], 300 - kEarly);
    EXPECT_LE(times[0], 300 + kLate);
    for (std::size_t i = 1; i < 3; ++i) {
      // Measured from the start: a late previous tick shortens one gap but
      // never brings a tick before its due time.
      EXPECT_GE(times[i], 300 + 200 * static_cast<int64_t>(i) - kEarly) << i;
      EXPECT_LE(times[i] - times[i - 1], 200 + kLate) << i;
    }
    // The parameter 7 given to Start reaches the routine unchanged.
    EXPECT_EQ(log->Parameters()[0], 7u);
  }
}

TEST(TimerThread, StopDuringFirstDelayNeverTicksAndAllowsARestart) {
  auto log = std::make_shared<TickLog>();
  TimerThread timer;
  // Stop must cut the 3000 ms first delay short rather than sleep it out, hence the 2000 ms bound
  // below.
  ASSERT_NE(timer.Start(log->Routine(), 50, 3000, 0, true), 0u);
  const int64_t before = platform::MonotonicMs();
  EXPECT_EQ(timer.Stop(), platform::kWaitSignalled);
  EXPECT_LT(platform::MonotonicMs() - before, 2000);  // woken, not slept out
  EXPECT_FALSE(timer.IsRunning());
  // Half a second more shows that no tick slipped out after Stop returned.
  sleep_for(milliseconds(500));
  EXPECT_EQ(log->Count(), 0u);

  // The same object restarts; with first delay 0 the ticks come at once and then every 50 ms.
  ASSERT_NE(timer.Start(log->Routine(), 50, 0, 0, true), 0u);
  EXPECT_TRUE(log->WaitFor(2));
  EXPECT_EQ(timer.Stop(), platform::kWaitSignalled);
}

TEST(TimerThread, StopResults) {
  auto log = std::make_shared<TickLog>();
  TimerThread timer;
  // With nothing started, Stop reports kNoTimer whether or not it is told to wait.
  EXPECT_EQ(timer.Stop(), TimerThread::kNoTimer);
  EXPECT_EQ(timer.Stop(10, true), TimerThread::kNoTimer);

  ASSERT_NE(timer.Start(log->Routine(), 1000, 1000, 0, true), 0u);
  // Passing true asks Stop not to wait, so it returns 0 at once despite the 1000 ms limit.
  EXPECT_EQ(timer.Stop(1000, true), 0);
  // The no-wait stop still ends the thread; it is forgotten once it has.
  for (int i = 0; i < 200 && timer.IsRunning(); ++i) sleep_for(milliseconds(10));
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(timer.Stop(), TimerThread::kNoTimer);
}

TEST(TimerThread, StopTimesOutWhileAnInlineTickRunsAndCanBeRepeated) {
  auto log = std::make_shared<TickLog>();
  TimerThread timer;
  // Each inline tick sleeps 800 ms, so Stop(50) gives up with kWaitTimeout while the routine still
  // holds the timer thread.
  ASSERT_NE(timer.Start(log->Routine(milliseconds(800)), 50, 0, 0, true), 0u);
  ASSERT_TRUE(log->WaitFor(1));
  EXPECT_EQ(timer.Stop(50), platform::kWaitTimeout);
  EXPECT_TRUE(timer.IsRunning());
  // A longer Stop waits out the tick. A count of 1 shows that no second tick began after the first
  // Stop.
  EXPECT_EQ(timer.Stop(5000), platform::kWaitSignalled);
  EXPECT_EQ(log->Count(), 1u);
}

TEST(TimerThread, StartWhileRunningKeepsTheRunningTimer) {
  auto first = std::make_shared<TickLog>();
  auto second = std::make_shared<TickLog>();
  TimerThread timer;
  const auto handle = timer.Start(first->Routine(), 100, 0, 1, true);
  ASSERT_NE(handle, 0u);
  // A second Start while running returns the existing handle and keeps the first routine,
  // parameter and interval.
  EXPECT_EQ(timer.Start(second->Routine(), 5, 0, 2, true), handle);
  ASSERT_TRUE(first->WaitFor(3));
  EXPECT_EQ(timer.Stop(), platform::kWaitSignalled);
  EXPECT_EQ(second->Count(), 0u);
  auto times = first->Times();
  // The third tick is due at 200 ms (first delay 0, interval 100), so it must not come before 185;
  // the 5 ms interval would have been far earlier.
  EXPECT_GE(times[2], 200 - kEarly);  // the interval stayed too
}

TEST(TimerThread, SuspendHoldsTicksUntilResume) {
  auto log = std::make_shared<TickLog>();
  TimerThread timer;
  // Suspend and Resume both refuse when no timer is running.
  EXPECT_FALSE(timer.Suspend());
  EXPECT_FALSE(timer.Resume());
  ASSERT_NE(timer.Start(log->Routine(), 50, 0, 0, true), 0u);
  ASSERT_TRUE(log->WaitFor(1));
  ASSERT_TRUE(timer.Suspend());
  // A second Suspend in a row fails while the timer is already suspended.
  EXPECT_FALSE(timer.Suspend());
  sleep_for(milliseconds(100));  // a tick already under way may still land
  const std::size_t held = log->Count();
  sleep_for(milliseconds(300));
  EXPECT_EQ(log->Count(), held);
  EXPECT_TRUE(timer.Resume());
  EXPECT_FALSE(timer.Resume());
  EXPECT_TRUE(log->WaitFor(held + 2));
  EXPECT_TRUE(timer.Suspend());  // possible again after Resume
  // A suspended timer still stops.
  EXPECT_EQ(timer.Stop(), platform::kWaitSignalled);
  // After Stop there is no timer left for Resume to act on.
  EXPECT_FALSE(timer.Resume());
}

TEST(TimerThread, SetIntervalChangesTheSpacingFromTheNextTick) {
  auto log = std::make_shared<TickLog>();
  TimerThread timer;
  auto record = log->Routine();
  // Changed during the first tick, so it governs the very next sleep.
  ASSERT_NE(timer.Start(
                [&timer, record](std::uintptr_t parameter) {
                  record(parameter);
                  // Set inside the first tick, 50 ms already governs the sleep that follows
                  // instead of the 5000 ms given to Start.
                  timer.SetInterval(50);
                },
                5000, 0, 0, true),
            0u);
  ASSERT_TRUE(log->WaitFor(3));
  EXPECT_EQ(timer.Stop(), platform::kWaitSignalled);
  auto times = log->Times();
  // The gap between the first two ticks must lie between 35 and 650 ms, far below 5000.
  EXPECT_GE(times[1] - times[0], 50 - kEarly);
  EXPECT_LE(times[1] - times[0], 50 + kLate);
}

TEST(TimerThread, SpawningTicksMayOverlap) {
  struct Overlap {
    std::atomic<int> running{0};
    platform::Event twoAtOnce;
  };
  auto overlap = std::make_shared<Overlap>();
  TimerThread timer;
  // With no fifth argument each tick is spawned. A 30 ms interval with 300 ms ticks lets two run
  // at once, which sets the event.
  ASSERT_NE(timer.Start(
                [overlap](std::uintptr_t) {
                  if (++overlap->running >= 2) overlap->twoAtOnce.Set();
                  sleep_for(milliseconds(300));
                  --overlap->running;
                },
                30, 0, 0),
            0u);
  EXPECT_EQ(overlap->twoAtOnce.Wait(5000), platform::kWaitSignalled);
  EXPECT_EQ(timer.Stop(), platform::kWaitSignalled);
}

TEST(TimerThread, TerminateAndDestructionEndTheTicks) {
  auto log = std::make_shared<TickLog>();
  {
    TimerThread timer;
    // Terminate gives false when nothing runs, and true when it ends a running timer.
    EXPECT_FALSE(timer.Terminate());
    ASSERT_NE(timer.Start(log->Routine(), 20, 0, 0, true), 0u);
    ASSERT_TRUE(log->WaitFor(2));
    EXPECT_TRUE(timer.Terminate());
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(timer.Terminate());
    // The 100 ms pause lets a tick already under way land before counting; the next 200 ms must
    // add none.
    sleep_for(milliseconds(100));
    const std::size_t afterTerminate = log->Count();
    sleep_for(milliseconds(200));
    EXPECT_EQ(log->Count(), afterTerminate);

    // A terminated timer can be started again.
    ASSERT_NE(timer.Start(log->Routine(), 20, 0, 0, true), 0u);
    ASSERT_TRUE(log->WaitFor(afterTerminate + 2));
  }  // destroyed while running
  // Destroying a running timer must stop the ticks. The log outlives it because the test still
  // holds its own shared_ptr.
  sleep_for(milliseconds(100));
  const std::size_t afterDestruction = log->Count();
  sleep_for(milliseconds(200));
  EXPECT_EQ(log->Count(), afterDestruction);
}

}  // namespace
}  // namespace foundation
