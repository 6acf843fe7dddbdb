// A routine run periodically on a thread of its own: the first tick after a
// first delay, then one interval after the end of each tick, until stopped.
// Stop, pause and resume are flags the timer thread checks in its sleeps, so a
// tick that runs inline always finishes before the timer reacts.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/detached_thread.h"

namespace foundation {

class TimerThread {
 public:
  static constexpr int32_t kNoTimer = -1;

  TimerThread();
  // Asks a running timer to stop without waiting; the timer thread owns what
  // it still needs, so it may finish after this object is gone.
  ~TimerThread();
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // Starts the timer thread and returns its handle number. While a timer
  // thread is recorded, returns that one's number and changes nothing.
  // Inline runs the routine on the timer thread; otherwise every tick starts
  // a thread of its own for it, so ticks may overlap. 0 when no thread starts.
  std::uintptr_t Start(ThreadRoutine routine, uint32_t intervalMs, uint32_t firstDelayMs,
                       std::uintptr_t parameter, bool runInline = false);

  // kNoTimer without a timer; with noWait 0 at once; otherwise
  // platform::kWaitSignalled when the timer thread ended within the time-out,
  // platform::kWaitTimeout when it still runs (Stop may then be called again).
  int32_t Stop(int64_t timeoutMs = 1000, bool noWait = false);

  // Holds the ticks back until Resume; false when there is no timer or it is
  // already suspended (Resume: not suspended).
  bool Suspend();
  bool Resume();

  // Ends the timer without any further tick and forgets its thread at once;
  // a tick running inline still finishes. False without a timer.
  bool Terminate();

  // Takes effect from the next sleep on.
  void SetInterval(uint32_t intervalMs);

  bool IsRunning() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace foundation
