/*
 * Forwards to StartDetachedThread with close false, so the caller gets the handle.
 */
#include "foundation/threads.h"

namespace foundation {

ThreadHandle StartThread(ThreadRoutine routine, std::uintptr_t parameter, std::uint64_t* threadId) {
  return StartDetachedThread(std::move(routine), parameter, threadId, /*close=*/false);
}

}  // namespace foundation
