/*
 * Keeps the window layer's pump hook in four atomic function pointers, so any thread can read them
 * while the window thread sets or clears them. While a pointer is null, its entry point does
 * nothing, or answers false for the UI-thread and wait checks.
 */
#include "platform/message_pump.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool (*)()> gIsUiThread{nullptr};
std::atomic<void (*)(bool)> gProcessPending{nullptr};
std::atomic<void (*)(int64_t)> gWaitForEvents{nullptr};
std::atomic<void (*)()> gRunWindowOnly{nullptr};
}  // namespace

void SetMessagePumpHook(const MessagePumpHook& hook) {
  gProcessPending = hook.processPending;
  gWaitForEvents = hook.waitForEvents;
  gRunWindowOnly = hook.runWindowOnly;
  gIsUiThread = hook.isUiThread;
}

void ClearMessagePumpHook() {
  SetMessagePumpHook({});
}

bool IsUiThread() {
  auto isUi = gIsUiThread.load();
  return isUi != nullptr && isUi();
}

void ProcessPendingMessages(bool inputOnly) {
  if (auto process = gProcessPending.load()) process(inputOnly);
}

void RunWindowOnly() {
  if (auto run = gRunWindowOnly.load()) run();
}

// True only means the hook ran its wait; the hook's callback returns nothing, so it does not tell
// whether an event came or the time ran out.
bool WaitForMessages(int64_t maxMs) {
  auto wait = gWaitForEvents.load();
  if (!wait) return false;
  wait(maxMs);
  return true;
}

}  // namespace platform
