// Starting a routine on its own thread at once. The thread is a detached one:
// its handle only tells when it ends and may be dropped at any time.
#pragma once

#include <cstdint>

#include "foundation/detached_thread.h"

namespace foundation {

// Runs `routine(parameter)` on a new thread; `threadId` (when given) gets its
// id. An empty handle when no thread could be started.
ThreadHandle StartThread(ThreadRoutine routine, std::uintptr_t parameter = 0,
                         std::uint64_t* threadId = nullptr);

}  // namespace foundation
