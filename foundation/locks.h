// Re-entrant locks handed around by address; a null lock means no locking.
// Every lock made by NewLock lives until the process ends, so a thread that
// still runs at exit never meets a destroyed lock.
#pragma once

#include "platform/event.h"

namespace foundation {

using Lock = platform::RecursiveLock;

Lock* NewLock();

// Blocks until the lock is free; a thread that holds it may enter again and
// leaves it as often.
void EnterLock(Lock* lock);
void LeaveLock(Lock* lock);

// Holds a lock (or nothing, for null) for a scope.
class LockGuard {
 public:
  explicit LockGuard(Lock* lock) : lock_(lock) { EnterLock(lock_); }
  ~LockGuard() { LeaveLock(lock_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock* lock_;
};

}  // namespace foundation
