#include "platform/process_halt.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/message_pump.h"

namespace platform {
namespace {

// Never destroyed: held threads may still wait on them while the process exits.
struct Halt {
  std::atomic<bool> halted{false};
  std::atomic<std::thread::id> haltingThread{};
  std::mutex lock;
  std::condition_variable lifted;
  unsigned long long generation = 0;  // lock; moves on with every lift
  int held = 0;                       // lock
};

Halt& TheHalt() {
  static Halt* const halt = new Halt;
  return *halt;
}

}  // namespace

void HaltOtherThreads() {
  Halt& halt = TheHalt();
  std::lock_guard lock(halt.lock);
  if (halt.halted.load()) return;  // the first end stays the one carried out
  halt.haltingThread = std::this_thread::get_id();
  halt.halted = true;
}

bool MayProceed() {
  Halt& halt = TheHalt();
  // The path of every send: one load while nothing has halted.
  if (!halt.halted.load(std::memory_order_acquire)) return true;
  if (IsHaltingThread()) return true;
  if (IsUiThread()) return false;
  std::unique_lock lock(halt.lock);
  const unsigned long long generation = halt.generation;
  ++halt.held;
  halt.lifted.wait(lock, [&] { return !halt.halted.load() || halt.generation != generation; });
  --halt.held;
  return false;
}

bool IsHalted() {
  return TheHalt().halted.load();
}

bool IsHaltingThread() {
  Halt& halt = TheHalt();
  return halt.halted.load() && halt.haltingThread.load() == std::this_thread::get_id();
}

int HeldThreadCount() {
  Halt& halt = TheHalt();
  std::lock_guard lock(halt.lock);
  return halt.held;
}

void LiftHaltForTests() {
  Halt& halt = TheHalt();
  {
    std::lock_guard lock(halt.lock);
    halt.halted = false;
    halt.haltingThread = std::thread::id();
    ++halt.generation;
  }
  halt.lifted.notify_all();
}

}  // namespace platform
