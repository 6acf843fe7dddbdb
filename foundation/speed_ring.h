// The last 60 speed samples and their mean, safe to use from several threads.
#pragma once

#include <array>
#include <cstddef>

#include "foundation/lock_object.h"

namespace foundation {

class SpeedRing {
 public:
  static constexpr std::size_t kCapacity = 60;

  // Stores a sample, replacing the oldest once the ring is full.
  void Push(float sample);
  // Mean of the stored samples in single precision; 0 before the first Push.
  float Average();

 private:
  LockObject lock_;
  std::array<float, kCapacity> samples_{};
  std::size_t writePosition_ = 0;
  std::size_t count_ = 0;
};

}  // namespace foundation
