// Threads that run at once and on their own, like Windows threads: nothing
// joins them, and the handle only tells whether the thread has ended. Stop a
// thread by asking it to stop; nothing is killed from outside.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/event.h"

namespace platform {

// The kernel's id of the calling thread.
uint32_t CurrentThreadId();

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  uint32_t Id() const { return id_; }
  bool HasEnded() const { return ended_.IsSet(); }
  // kWaitSignalled once the thread has ended, else kWaitTimeout after `ms`.
  int Wait(int64_t ms = kInfinite) { return ended_.Wait(ms); }

 private:
  friend std::shared_ptr<Thread> StartThread(std::function<void()> body);
  uint32_t id_ = 0;
  Event ended_{/*manualReset=*/true};
};

// Runs `body` on a new thread at once; null when no thread could be started.
// The handle may be dropped at any time without effect on the thread.
std::shared_ptr<Thread> StartThread(std::function<void()> body);

}  // namespace platform
