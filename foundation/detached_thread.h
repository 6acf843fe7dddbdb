// Threads that nobody joins: a routine with one pointer-sized parameter runs on
// a thread of its own, and whoever keeps the handle can wait for its end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/event.h"

namespace foundation {

using ThreadRoutine = std::function<void(std::uintptr_t parameter)>;

// A started thread. Copies share one end signal, so a waiter never depends on
// the thread or on another copy still being around. A closed handle keeps its
// number but can no longer be waited on.
class ThreadHandle {
 public:
  ThreadHandle() = default;

  // The thread's process-unique number; 0 for no thread.
  std::uintptr_t Value() const { return value_; }
  explicit operator bool() const { return value_ != 0; }
  bool IsOpen() const { return ended_ != nullptr; }

  // platform::kWaitSignalled when the thread has ended, platform::kWaitTimeout
  // when it still runs, kWaitFailed for a closed handle.
  int Wait(int64_t ms) const;
  bool HasEnded() const { return ended_ && ended_->IsSet(); }
  void Close() { ended_.reset(); }

  static constexpr int kWaitFailed = -1;

 private:
  friend ThreadHandle StartDetachedThread(ThreadRoutine, std::uintptr_t, std::uint64_t*, bool);
  std::uintptr_t value_ = 0;
  std::shared_ptr<platform::Event> ended_;
};

// Runs routine(parameter) on a new detached thread. `threadId`, when given,
// receives the new thread's id. With `close` the handle comes back closed (its
// number only). An empty handle when the thread could not be started.
ThreadHandle StartDetachedThread(ThreadRoutine routine, std::uintptr_t parameter,
                                 std::uint64_t* threadId = nullptr, bool close = false);

}  // namespace foundation
