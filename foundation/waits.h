// Waits that never freeze the window: on the UI thread (the one the window
// layer's message-pump hook names) a wait keeps running that thread's events
// until its time is up, so timers, clicks and requests from other threads are
// handled meanwhile, and code that waits there must tolerate re-entry.
// Elsewhere a wait is a plain sleep. Once the user has closed the window
// (platform/process_halt.h) the UI thread's waits return at once, and its
// loops that wait for a condition stop (WaitsEnded), so that the program ends.
#pragma once

#include <cstdint>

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

// True on that thread once the user has closed the window: its waits return
// at once, and a loop that polls for a condition with them stops there.
bool WaitsEnded();

// For a wait of the window thread that cannot run the window's events as the
// waits above do (a browser's reply, an HTTP exchange): it looks at the window
// every 50 ms, so that the user's close is seen and ends the wait. A look runs
// the window's events (a close, a repaint, typing) but none of the program's
// handlers: queued work, timer ticks and clicks wait for the thread's next
// wait, as they would have without the look. Elsewhere it never looks.
class WindowWatch {
 public:
  WindowWatch();
  // How long to wait, out of `leftMs` (above 0), before it is time to look.
  int64_t Stretch(int64_t leftMs) const;
  // Looks when it is time; true once the window is closed.
  bool Closed();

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
