// Waits that never freeze the window: on the UI thread (the one the window
// layer's message-pump hook names) a wait keeps running that thread's events
// until its time is up, so timers, clicks and requests from other threads are
// handled meanwhile, and code that waits there must tolerate re-entry.
// Elsewhere a wait is a plain sleep. Once the user has closed the window
// (platform/process_halt.h) the UI thread's waits return at once, and its
// loops that wait for a condition stop (WaitsEnded), so that the program ends.
// The same holds for a thread whose waits were ended (EndableWaits): a
// pool's tasks once the pool stops.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace foundation {

// Unit codes of the waits: 0 milliseconds, 1 seconds, 2 minutes, 3 hours; any
// other value is itself the number of milliseconds per count.
inline constexpr int32_t kUnitMilliseconds = 0;
inline constexpr int32_t kUnitSeconds = 1;
inline constexpr int32_t kUnitMinutes = 2;
inline constexpr int32_t kUnitHours = 3;

// Waits count × unit; 0 or less returns at once.
void DelayMs(int32_t count, int32_t unit = kUnitMilliseconds);

// Waits count × unit, running the UI thread's events meanwhile when called on
// it; 0 or less returns at once without running any. Always true.
bool WaitWithMessages(int64_t count, int32_t unit);

// True on a thread whose events the window layer runs.
bool IsGuiThread();

// True once the calling thread's waits have ended: on the window thread once
// the user has closed the window, on a thread under ended EndableWaits once
// they ended. Its waits then return at once, and a loop that polls for a
// condition with them must stop there: it would only spin.
bool WaitsEnded();

// The waits of the threads that run under it, which one call ends: a pool's
// tasks, whose polls and sleeps must not hold up the pool's stop.
class EndableWaits {
 public:
  // From now on the waits of every thread under it return at once, the ones
  // under way too.
  void End();
  // Its threads wait again: what they serve has started anew.
  void Renew();
  bool Ended() const { return ended_.load(std::memory_order_acquire); }

  // Puts the calling thread under `waits` while it lives.
  class Scope {
   public:
    explicit Scope(EndableWaits& waits);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    EndableWaits* outer_;
  };

  // Sleeps until `due` or the end, whichever comes first.
  void SleepUntil(std::chrono::steady_clock::time_point due);

 private:
  std::atomic<bool> ended_{false};
  std::mutex lock_;
  std::condition_variable endedChanged_;
};

// For a wait that cannot run the window's events as the waits above do (a
// browser's reply, an HTTP exchange, a name lookup). On the window thread it
// looks at the window every 50 ms, so that the user's close is seen and ends
// the wait. A look runs the window's events (a close, a repaint, typing) but
// none of the program's handlers: queued work, timer ticks and clicks wait for
// the thread's next wait, as they would have without the look. Elsewhere it
// never looks and only tells whether the thread's waits have ended.
class WaitWatch {
 public:
  WaitWatch();
  // How long to wait, out of `leftMs` (above 0), before it is time to look.
  int64_t Stretch(int64_t leftMs) const;
  // Looks when it is time; true once the thread's waits have ended.
  bool Ended();

 private:
  bool onWindowThread_;
  int64_t nextLookMs_;
};

// Runs the calling thread's pending events when user input waits among them;
// long loops on the UI thread call it to stay responsive.
void PumpMessagesIfInput();

// Milliseconds of a steady clock, from an arbitrary origin.
int64_t PerfCounterMs();

}  // namespace foundation
