/*
 * Keeps the latest speed samples in a fixed ring under one lock. Push writes at a wrapping
 * position and counts up to kCapacity, and Average sums the stored slots under the same lock.
 */
#include "foundation/speed_ring.h"

#include <mutex>

namespace foundation {

void SpeedRing::Push(float sample) {
  std::lock_guard guard(lock_);
  // The position wraps just before the write, so after 60 pushes the next sample overwrites slot
  // 0.
  if (writePosition_ == kCapacity) writePosition_ = 0;
  samples_[writePosition_++] = sample;
  if (count_ < kCapacity) ++count_;
}

float SpeedRing::Average() {
  float sum = 0;
  std::size_t count;
  {
    std::lock_guard guard(lock_);
    count = count_;
    for (std::size_t i = 0; i < count; ++i) sum += samples_[i];
  }
  if (count == 0) return 0;
  return sum / static_cast<float>(count);
}

}  // namespace foundation
