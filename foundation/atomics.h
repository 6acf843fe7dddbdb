// Interlocked operations on a 32-bit word, each one atomic step.
#pragma once

#include <atomic>
#include <cstdint>

namespace foundation {

// The word's former value; the word takes `newValue` only when it held `expected`.
inline int32_t AtomicCompareExchange(std::atomic<int32_t>& word, int32_t newValue,
                                     int32_t expected) {
  word.compare_exchange_strong(expected, newValue);
  return expected;
}

inline int32_t AtomicIncrement(std::atomic<int32_t>& word) {
  return word.fetch_add(1) + 1;
}
inline int32_t AtomicDecrement(std::atomic<int32_t>& word) {
  return word.fetch_sub(1) - 1;
}

}  // namespace foundation
