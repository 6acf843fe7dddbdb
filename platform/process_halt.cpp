/*
 * Orders the program's two endings, a decided end and the window's close, through one state that
 * moves under a lock from none to halted or to closed. HaltOtherThreads and
 * CloseWindowUnlessEnding make that move, and the first one taken stays. MayProceed is the check
 * each outward step makes; after a halt it parks every thread except the halting thread and the UI
 * thread on a condition variable. A generation count lets the test lift release the parked
 * threads.
 */
#include "platform/process_halt.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/message_pump.h"

namespace platform {
namespace {

enum class Ending { kNone, kHalted, kClosed };

// Never destroyed: held threads may still wait on them while the process exits.
struct Halt {
  // The atomic lets MayProceed and the Is* checks read it without the lock, while writes under the
  // lock stay ordered with haltingThread and generation.
  std::atomic<Ending> ending{Ending::kNone};  // changed only under lock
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

bool HaltOtherThreads() {
  Halt& halt = TheHalt();
  std::lock_guard lock(halt.lock);
  switch (halt.ending.load()) {
    case Ending::kNone:
      halt.haltingThread = std::this_thread::get_id();
      halt.ending = Ending::kHalted;
      return true;
    case Ending::kHalted:  // the first end stays the one carried out
      // The halting thread gets true again on a second call, so its own later steps go on; any
      // other thread gets false.
      return halt.haltingThread.load() == std::this_thread::get_id();
    case Ending::kClosed:
      break;
  }
  return false;
}

bool CloseWindowUnlessEnding() {
  Halt& halt = TheHalt();
  std::lock_guard lock(halt.lock);
  // A second close finds kClosed, writes it again and also returns true.
  if (halt.ending.load() == Ending::kHalted) return false;
  halt.ending = Ending::kClosed;
  return true;
}

bool MayProceed() {
  Halt& halt = TheHalt();
  // The path of every send: one load while nothing has ended.
  const Ending ending = halt.ending.load(std::memory_order_acquire);
  if (ending == Ending::kNone) return true;
  if (ending == Ending::kClosed) return !IsUiThread();
  if (IsHaltingThread()) return true;
  if (IsUiThread()) return false;
  std::unique_lock lock(halt.lock);
  const unsigned long long generation = halt.generation;
  ++halt.held;
  // Only a test lift wakes this wait. The generation check also frees a thread when the halt was
  // lifted and a new halt began before the thread woke: ending then reads kHalted again, but the
  // generation has moved on.
  halt.lifted.wait(
      lock, [&] { return halt.ending.load() != Ending::kHalted || halt.generation != generation; });
  --halt.held;
  return false;
}

bool IsHalted() {
  return TheHalt().ending.load() == Ending::kHalted;
}

bool IsHaltingThread() {
  Halt& halt = TheHalt();
  return IsHalted() && halt.haltingThread.load() == std::this_thread::get_id();
}

bool IsWindowClosed() {
  return TheHalt().ending.load(std::memory_order_acquire) == Ending::kClosed;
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
    halt.ending = Ending::kNone;
    halt.haltingThread = std::thread::id();
    ++halt.generation;
  }
  halt.lifted.notify_all();
}

}  // namespace platform
