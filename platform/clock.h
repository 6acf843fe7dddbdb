// Monotonic milliseconds and local calendar time.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Milliseconds of the steady clock; only differences mean anything.
int64_t MonotonicMs();

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond, weekday;  // weekday 0 = Sunday
};

LocalTime Now();
LocalTime ToLocalTime(std::time_t seconds);

}  // namespace platform
