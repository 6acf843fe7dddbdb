// The waits of the program keep the UI thread's event loop running. The window
// layer installs a hook saying which thread is the UI thread and how to run
// its pending events; without a hook every wait is a plain sleep.
#pragma once

#include <cstdint>

namespace platform {

struct MessagePumpHook {
  bool (*isUiThread)() = nullptr;
  // Runs the calling thread's pending events; `inputOnly` limits that to when
  // user input (keys, mouse buttons) is waiting.
  void (*processPending)(bool inputOnly) = nullptr;
  // Optional: blocks the calling thread until an event arrives for it or
  // `maxMs` pass. Without it a wait looks at the events every few milliseconds.
  void (*waitForEvents)(int64_t maxMs) = nullptr;
  // Optional: runs the window's pending events (a close, a repaint, typing)
  // but none of the program's handlers: its queued work, timer ticks and
  // clicks are put off to the thread's next wait.
  void (*runWindowOnly)() = nullptr;
};

void SetMessagePumpHook(const MessagePumpHook& hook);
void ClearMessagePumpHook();
bool IsUiThread();
void ProcessPendingMessages(bool inputOnly = false);
// Waits up to `maxMs` for an event of the calling thread; false when the hook
// cannot, and the caller then sleeps in short steps.
bool WaitForMessages(int64_t maxMs);
// The hook's runWindowOnly, where there is one.
void RunWindowOnly();

}  // namespace platform
