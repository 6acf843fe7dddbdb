/*
 * Runs a routine on a detached std::thread that sets a shared manual-reset event once the routine
 * returns. The returned handle holds that event and a number from a process-wide counter, and Wait
 * just forwards to the event.
 */
#include "foundation/detached_thread.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace foundation {

int ThreadHandle::Wait(int64_t ms) const {
  if (!ended_) return kWaitFailed;
  return ended_->Wait(ms);
}

ThreadHandle StartDetachedThread(ThreadRoutine routine, std::uintptr_t parameter,
                                 std::uint64_t* threadId, bool close) {
  static std::atomic<std::uintptr_t> lastNumber{0};
  ThreadHandle handle;
  if (!routine) return handle;
  auto ended = std::make_shared<platform::Event>(true, false);
  try {
    std::thread thread([routine = std::move(routine), parameter, ended] {
      routine(parameter);
      ended->Set();
    });
    if (threadId) *threadId = static_cast<std::uint64_t>(thread.native_handle());
    thread.detach();
  } catch (const std::system_error&) {
    return handle;
  }
  // The number is taken only after a successful start, so every failure path returns a handle
  // whose value is 0.
  handle.value_ = ++lastNumber;
  if (!close) handle.ended_ = std::move(ended);
  return handle;
}

}  // namespace foundation
