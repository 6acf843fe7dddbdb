#include "platform/event.h"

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

int Event::Wait(int64_t ms) {
  std::unique_lock lock(mutex_);
  if (ms < 0) {
    changed_.wait(lock, [this] { return set_; });
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; })) {
    return kWaitTimeout;
  }
  if (!manualReset_) set_ = false;
  return kWaitSignalled;
}

}  // namespace platform
