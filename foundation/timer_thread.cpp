#include "foundation/timer_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace foundation {

namespace {

using Clock = std::chrono::steady_clock;

// One started timer thread; a restarted timer gets a fresh one, so flags meant
// for an old thread that is still finishing never reach the new one.
struct Run {
  bool stop = false;
  bool paused = false;
  ThreadHandle handle;
};

}  // namespace

struct TimerThread::Core {
  std::mutex mutex;
  std::condition_variable wake;
  std::shared_ptr<Run> run;  // the recorded timer thread, null when idle
  uint32_t intervalMs = 0;
  uint32_t firstDelayMs = 0;
  bool suspended = false;

  // Sleeps until `deadline`, holding still while paused; false when a stop
  // ended the sleep.
  bool SleepUntil(std::unique_lock<std::mutex>& lock, const Run& self, Clock::time_point deadline) {
    for (;;) {
      if (self.stop) return false;
      if (self.paused) {
        wake.wait(lock);
        continue;
      }
      if (Clock::now() >= deadline) return true;
      wake.wait_until(lock, deadline);
    }
  }

  void Loop(const std::shared_ptr<Run>& self, const ThreadRoutine& routine,
            std::uintptr_t parameter, bool runInline, Clock::time_point firstTick) {
    std::unique_lock lock(mutex);
    bool tick = SleepUntil(lock, *self, firstTick);
    while (tick) {
      lock.unlock();
      if (runInline) {
        routine(parameter);
      } else {
        StartDetachedThread(routine, parameter, nullptr, true);  // one that cannot start is skipped
      }
      lock.lock();
      tick = SleepUntil(lock, *self, Clock::now() + std::chrono::milliseconds(intervalMs));
    }
    // Also after a stop during the first delay, so the timer can be started again.
    if (run == self) {
      run.reset();
      suspended = false;
    }
  }
};

TimerThread::TimerThread() : core_(std::make_shared<Core>()) {}

TimerThread::~TimerThread() {
  Terminate();
}

std::uintptr_t TimerThread::Start(ThreadRoutine routine, uint32_t intervalMs, uint32_t firstDelayMs,
                                  std::uintptr_t parameter, bool runInline) {
  std::lock_guard guard(core_->mutex);
  if (core_->run) return core_->run->handle.Value();
  if (!routine) return 0;
  core_->intervalMs = intervalMs;
  core_->firstDelayMs = firstDelayMs;
  auto self = std::make_shared<Run>();
  const Clock::time_point firstTick = Clock::now() + std::chrono::milliseconds(firstDelayMs);
  // The thread waits for the lock held here, so it is recorded before it runs.
  self->handle = StartDetachedThread(
      [core = core_, self, routine = std::move(routine), runInline, firstTick](
          std::uintptr_t parameter) { core->Loop(self, routine, parameter, runInline, firstTick); },
      parameter);
  if (!self->handle) return 0;
  core_->run = self;
  return self->handle.Value();
}

int32_t TimerThread::Stop(int64_t timeoutMs, bool noWait) {
  ThreadHandle handle;
  {
    std::lock_guard guard(core_->mutex);
    if (!core_->run) return kNoTimer;
    core_->run->stop = true;
    core_->run->paused = false;
    core_->suspended = false;
    handle = core_->run->handle;
  }
  core_->wake.notify_all();
  if (noWait) return 0;
  return handle.Wait(timeoutMs);
}

bool TimerThread::Suspend() {
  std::lock_guard guard(core_->mutex);
  if (!core_->run || core_->suspended) return false;
  core_->run->paused = true;
  core_->suspended = true;
  return true;
}

bool TimerThread::Resume() {
  {
    std::lock_guard guard(core_->mutex);
    if (!core_->run || !core_->suspended) return false;
    core_->run->paused = false;
    core_->suspended = false;
  }
  core_->wake.notify_all();
  return true;
}

bool TimerThread::Terminate() {
  {
    std::lock_guard guard(core_->mutex);
    if (!core_->run) return false;
    core_->run->stop = true;
    core_->run.reset();
    core_->suspended = false;
  }
  core_->wake.notify_all();
  return true;
}

void TimerThread::SetInterval(uint32_t intervalMs) {
  std::lock_guard guard(core_->mutex);
  core_->intervalMs = intervalMs;
}

bool TimerThread::IsRunning() const {
  std::lock_guard guard(core_->mutex);
  return core_->run != nullptr;
}

}  // namespace foundation
