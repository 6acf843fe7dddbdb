// A re-entrant lock in object form, for state shared between threads (the
// downloader's counters, the application's download list).
#pragma once

#include "platform/event.h"

namespace foundation {

class LockObject {
 public:
  LockObject() = default;
  LockObject(const LockObject&) = delete;
  LockObject& operator=(const LockObject&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

  // So that std::lock_guard and std::unique_lock can hold it.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  platform::RecursiveLock mutex_;
};

}  // namespace foundation
