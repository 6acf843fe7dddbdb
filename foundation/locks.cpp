#include "foundation/locks.h"

#include <deque>
#include <mutex>

namespace foundation {

Lock* NewLock() {
  // Never destroyed: locks outlive every static destructor that might use them.
  static auto* locks = new std::deque<Lock>;
  static std::mutex guard;
  std::lock_guard hold(guard);
  return &locks->emplace_back();
}

void EnterLock(Lock* lock) {
  if (lock) lock->lock();
}

void LeaveLock(Lock* lock) {
  if (lock) lock->unlock();
}

}  // namespace foundation
