// A Windows-style event on a condition variable: manual or auto reset, and a
// timed wait with the Windows results.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

inline constexpr int kWaitSignalled = 0;
inline constexpr int kWaitTimeout = 258;
inline constexpr int64_t kInfinite = -1;

class Event {
 public:
  explicit Event(bool manualReset = true, bool initiallySet = false)
      : manualReset_(manualReset), set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  // An event reused by one owner after another counts its uses: a set meant
  // for a former owner, arriving late, must not wake the next one.
  uint64_t Generation() const;
  // Sets the event only while `generation` is still the current use.
  bool SetIfGeneration(uint64_t generation);
  // Resets the event and begins its next use.
  void ResetForNextUse();
  // Waits up to `ms` milliseconds (kInfinite: without limit); an auto-reset
  // event is reset by the wait that took it.
  int Wait(int64_t ms = kInfinite);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const bool manualReset_;
  bool set_;
  uint64_t generation_ = 0;
};

// Critical sections are re-entrant, and callers rely on it.
using RecursiveLock = std::recursive_mutex;

}  // namespace platform
