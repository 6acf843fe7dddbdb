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

// The waits the calling thread runs under, if any.
thread_local EndableWaits* tWaits = nullptr;

// A wait of a thread that runs no window: a sleep, cut short when its waits end.
void SleepUntil(std::chrono::steady_clock::time_point due) {
  if (EndableWaits* waits = tWaits)
    waits->SleepUntil(due);
  else
    std::this_thread::sleep_until(due);
}

}  // namespace

void DelayMs(int32_t count, int32_t unit) {
  if (IsGuiThread()) {
    WaitWithMessages(count, unit);
    return;
  }
  // Whole milliseconds, as a sleep counts them; the full product is slept.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Duration(count, unit));
  if (ms.count() > 0) SleepUntil(std::chrono::steady_clock::now() + ms);
}

bool WaitWithMessages(int64_t count, int32_t unit) {
  using Clock = std::chrono::steady_clock;
  const auto duration = Duration(static_cast<double>(count), unit);
  if (duration.count() <= 0) return true;
  const auto due = Clock::now() + duration;
  if (!IsGuiThread()) {
    SleepUntil(due);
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
  if (const EndableWaits* waits = tWaits; waits && waits->Ended()) return true;
  return platform::IsWindowClosed() && IsGuiThread();
}

void EndableWaits::End() {
  {
    std::lock_guard lock(lock_);
    ended_.store(true, std::memory_order_release);
  }
  endedChanged_.notify_all();
}

void EndableWaits::Renew() {
  std::lock_guard lock(lock_);
  ended_.store(false, std::memory_order_release);
}

void EndableWaits::SleepUntil(std::chrono::steady_clock::time_point due) {
  std::unique_lock lock(lock_);
  endedChanged_.wait_until(lock, due, [this] { return Ended(); });
}

EndableWaits::Scope::Scope(EndableWaits& waits) : outer_(tWaits) {
  tWaits = &waits;
}

EndableWaits::Scope::~Scope() {
  tWaits = outer_;
}

void PumpMessagesIfInput() {
  if (IsGuiThread() && !WaitsEnded()) platform::ProcessPendingMessages(/*inputOnly=*/true);
}

namespace {
constexpr int64_t kWindowLookEveryMs = 50;
}  // namespace

// Every command's reply wait makes one: off the window thread it reads no clock.
WaitWatch::WaitWatch()
    : onWindowThread_(IsGuiThread()),
      nextLookMs_(onWindowThread_ ? PerfCounterMs() + kWindowLookEveryMs : 0) {}

int64_t WaitWatch::Stretch(int64_t leftMs) const {
  if (!onWindowThread_) return leftMs;
  return std::clamp<int64_t>(nextLookMs_ - PerfCounterMs(), 1, leftMs);
}

bool WaitWatch::Ended() {
  if (!onWindowThread_) return WaitsEnded();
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
