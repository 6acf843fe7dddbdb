#include "platform/message_pump.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool (*)()> gIsUiThread{nullptr};
std::atomic<void (*)(bool)> gProcessPending{nullptr};
}  // namespace

void SetMessagePumpHook(const MessagePumpHook& hook) {
  gProcessPending = hook.processPending;
  gIsUiThread = hook.isUiThread;
}

void ClearMessagePumpHook() { SetMessagePumpHook({}); }

bool IsUiThread() {
  auto isUi = gIsUiThread.load();
  return isUi != nullptr && isUi();
}

void ProcessPendingMessages(bool inputOnly) {
  if (auto process = gProcessPending.load()) process(inputOnly);
}

}  // namespace platform
