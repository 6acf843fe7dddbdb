#include "foundation/waits.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/process_halt.h"

namespace foundation {
namespace {

double Multiplier(int32_t unit) {
  switch (unit) {
    case kUnitMilliseconds:
      return 1;
    case kUnitSeconds:
      return 1000;
    case kUnitMinutes:
      return 60000;
    case kUnitHours:
      return 3600000;
    default:
      return unit;
  }
}

// count × multiplier, truncated toward zero to the 100 ns steps in which a
// due time is counted; products beyond decades are held there.
std::chrono::nanoseconds Duration(double count, int32_t unit) {
  constexpr double kMaxMs = 1e12;  // about 31 years
  const double ms = std::min(count * Multiplier(unit), kMaxMs);
  if (!(ms > 0)) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<int64_t>(ms * 10000) * 100);
}

constexpr std::chrono::milliseconds kPollStep(10);

}  // namespace

void DelayMs(int32_t count, int32_t unit) {
  if (IsGuiThread()) {
    WaitWithMessages(count, unit);
    return;
  }
  // Whole milliseconds, as a sleep counts them; the full product is slept.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Duration(count, unit));
  if (ms.count() > 0) std::this_thread::sleep_for(ms);
}

bool WaitWithMessages(int64_t count, int32_t unit) {
  using Clock = std::chrono::steady_clock;
  const auto duration = Duration(static_cast<double>(count), unit);
  if (duration.count() <= 0) return true;
  const auto due = Clock::now() + duration;
  if (!IsGuiThread()) {
    std::this_thread::sleep_until(due);
    return true;
  }
  for (;;) {
    if (WaitsEnded()) break;
    const auto left = due - Clock::now();
    if (left <= Clock::duration::zero()) break;
    const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left);
    if (!platform::WaitForMessages(leftMs.count()))
      std::this_thread::sleep_for(std::min<Clock::duration>(left, kPollStep));
    // A wait whose time is up, or that the close ended, returns without
    // running what arrived with it.
    if (Clock::now() >= due || WaitsEnded()) break;
    platform::ProcessPendingMessages(false);
  }
  return true;
}

bool IsGuiThread() {
  return platform::IsUiThread();
}

bool WaitsEnded() {
  return platform::IsWindowClosed() && IsGuiThread();
}

void PumpMessagesIfInput() {
  if (IsGuiThread() && !WaitsEnded()) platform::ProcessPendingMessages(/*inputOnly=*/true);
}

namespace {
constexpr int64_t kWindowLookEveryMs = 50;
}  // namespace

// Every command's reply wait makes one: off the window thread it reads no clock.
WindowWatch::WindowWatch()
    : onWindowThread_(IsGuiThread()),
      nextLookMs_(onWindowThread_ ? PerfCounterMs() + kWindowLookEveryMs : 0) {}

int64_t WindowWatch::Stretch(int64_t leftMs) const {
  if (!onWindowThread_) return leftMs;
  return std::clamp<int64_t>(nextLookMs_ - PerfCounterMs(), 1, leftMs);
}

bool WindowWatch::Closed() {
  if (!onWindowThread_) return false;
  if (PerfCounterMs() >= nextLookMs_) {
    platform::RunWindowOnly();
    nextLookMs_ = PerfCounterMs() + kWindowLookEveryMs;
  }
  return WaitsEnded();
}

int64_t PerfCounterMs() {
  return platform::MonotonicMs();
}

}  // namespace foundation
