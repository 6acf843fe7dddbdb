/*
 * One mutex guards the set flag and the generation counter; setters change them under the lock and
 * notify after releasing it, waking every waiter for manual reset and one for auto reset. Wait
 * clears the flag of an auto-reset event while it still holds the lock, so only one waiter takes
 * each set.
 */
#include "platform/event.h"

#include <algorithm>
#include <chrono>

namespace platform {

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  if (manualReset_)
    changed_.notify_all();
  else
    changed_.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

uint64_t Event::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool Event::SetIfGeneration(uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    if (generation_ != generation) return false;
    set_ = true;
  }
  if (manualReset_)
    changed_.notify_all();
  else
    changed_.notify_one();
  return true;
}

void Event::ResetForNextUse() {
  std::lock_guard lock(mutex_);
  set_ = false;
  // After this step, a SetIfGeneration still holding the old number returns false and wakes
  // nobody.
  ++generation_;
}

namespace {

// Longer waits are cut to this (about 35 years): the clock's deadline
// arithmetic must not overflow.
constexpr int64_t kLongestWaitMs = int64_t{1} << 40;

}  // namespace

int Event::Wait(int64_t ms) {
  std::unique_lock lock(mutex_);
  if (ms < 0) {
    changed_.wait(lock, [this] { return set_; });
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(std::min(ms, kLongestWaitMs)),
                                [this] { return set_; })) {
    return kWaitTimeout;
  }
  if (!manualReset_) set_ = false;
  return kWaitSignalled;
}

}  // namespace platform
