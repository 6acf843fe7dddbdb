#include "foundation/threads.h"

namespace foundation {

ThreadHandle StartThread(ThreadRoutine routine, std::intptr_t parameter, uint32_t* threadId) {
  if (!routine) return nullptr;
  ThreadHandle handle =
      platform::StartThread([routine = std::move(routine), parameter] { routine(parameter); });
  if (handle && threadId) *threadId = handle->Id();
  return handle;
}

}  // namespace foundation
