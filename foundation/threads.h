// Starting a routine on its own thread at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/thread.h"

namespace foundation {

using ThreadRoutine = std::function<void(std::intptr_t parameter)>;
using ThreadHandle = std::shared_ptr<platform::Thread>;

// Runs `routine(parameter)` on a new thread; `threadId` (when given) gets its
// id. The handle only tells when the thread ends and may be dropped; null when
// no thread could be started.
ThreadHandle StartThread(ThreadRoutine routine, std::intptr_t parameter = 0,
                         uint32_t* threadId = nullptr);

}  // namespace foundation
