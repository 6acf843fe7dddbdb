// The waits of the program keep the UI thread's event loop running. The window
// layer installs a hook saying which thread is the UI thread and how to run
// its pending events; without a hook every wait is a plain sleep.
#pragma once

namespace platform {

struct MessagePumpHook {
  bool (*isUiThread)() = nullptr;
  // Runs the calling thread's pending events; `inputOnly` limits that to when
  // user input (keys, mouse buttons) is waiting.
  void (*processPending)(bool inputOnly) = nullptr;
};

void SetMessagePumpHook(const MessagePumpHook& hook);
void ClearMessagePumpHook();
bool IsUiThread();
void ProcessPendingMessages(bool inputOnly = false);

}  // namespace platform
