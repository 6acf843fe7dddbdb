/*
 * Reads the steady clock in milliseconds and the wall clock as local calendar fields, through the
 * thread-safe localtime_r.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalTime ToLocalTime(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  // tm_year counts from 1900 and tm_mon from 0; millisecond stays 0 for Now to fill.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0,
          tm.tm_wday};
}

LocalTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalTime t = ToLocalTime(ts.tv_sec);
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

}  // namespace platform
