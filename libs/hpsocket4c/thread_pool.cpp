// The thread pool: a queue of plain and socket tasks served by worker threads.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "libs/hpsocket4c/hpsocket4c.h"

namespace hpsocket4c {
namespace {

// The submit functions set exactly one of plain or socketTask.
struct Task {
  HP_Fn_TaskProc plain = nullptr;
  PVOID arg = nullptr;
  HP_LPTSocketTask socketTask = nullptr;  // owned by the pool once queued
};

// Runs one task; the pool owns an accepted socket task and destroys it here.
void RunTask(const Task& task) noexcept {
  try {
    if (task.socketTask) {
      if (task.socketTask->fn) task.socketTask->fn(task.socketTask);
    } else if (task.plain) {
      task.plain(task.arg);
    }
  } catch (...) {
    // A task's exception must not end its worker.
  }
  // The socket task is destroyed even when its routine threw, so an accepted task is freed exactly
  // once.
  if (task.socketTask) Destroy_HP_SocketTaskObj(task.socketTask);
}

// A request of 0 gives cpus * 2 + 2, and a value negative as int32 gives that many times the CPUs.
// With 8 CPUs, 0 gives 18, (DWORD)-3 gives 24 and 5 gives 5. The int64 negation keeps INT32_MIN
// from overflowing.
DWORD ResolveThreadCount(DWORD requested) {
  unsigned cpus = std::thread::hardware_concurrency();
  if (cpus == 0) cpus = 1;
  auto asSigned = static_cast<int32_t>(requested);
  if (asSigned == 0) return cpus * 2 + 2;
  if (asSigned < 0) return cpus * static_cast<DWORD>(-static_cast<int64_t>(asSigned));
  return requested;
}

// All state is read and changed under mutex_. workAvailable_ wakes workers, roomAvailable_ wakes
// submitters blocked on a full queue, and allExited_ wakes Stop and the destructor once
// liveWorkers_ reaches zero.
class ThreadPool {
 public:
  ~ThreadPool() {
    // Waits without limit and then joins every thread, including workers left running by an
    // earlier timed-out Stop.
    Stop(INFINITE);
    JoinAll();
  }

  BOOL Start(DWORD threadCount, DWORD maxQueue, En_HP_RejectedPolicy policy, DWORD stackSize) {
    std::unique_lock lock(mutex_);
    if (state_ != SS_STOPPED) return FALSE;
    // Joins workers that finished after a previous timed-out Stop before the pool starts again.
    JoinAllLocked(lock);
    if (policy < TRP_CALL_FAIL || policy > TRP_CALLER_RUN) return FALSE;
    state_ = SS_STARTING;
    maxQueue_ = maxQueue;
    policy_ = policy;
    stackSize_ = stackSize;
    quitRequests_ = 0;
    DWORD count = ResolveThreadCount(threadCount);
    for (DWORD i = 0; i < count; ++i) {
      // If a spawn fails, state becomes STOPPING so that Stop, called with the lock released, does
      // not return early. It lets the workers already started exit and joins them.
      if (!SpawnLocked()) {
        state_ = SS_STOPPING;
        lock.unlock();
        Stop(INFINITE);
        return FALSE;
      }
    }
    state_ = SS_STARTED;
    return TRUE;
  }

  // Refuses new tasks, lets the workers run what is queued, and joins them within the
  // wait; when the wait runs out the workers finish later and are joined on the next
  // start or on destruction.
  BOOL Stop(DWORD maxWait) {
    std::unique_lock lock(mutex_);
    if (state_ == SS_STOPPED) return FALSE;
    if (IsWorkerThreadLocked()) return FALSE;  // a worker cannot join itself
    state_ = SS_STOPPING;
    // Submitters waiting for room wake too, see the state change and return FALSE.
    workAvailable_.notify_all();
    roomAvailable_.notify_all();
    auto allGone = [this] { return liveWorkers_ == 0; };
    if (maxWait == INFINITE) {
      allExited_.wait(lock, allGone);
    } else if (!allExited_.wait_for(lock, std::chrono::milliseconds(maxWait), allGone)) {
      // On a time-out the state stays STOPPING, so Submit keeps refusing and a later Stop can wait
      // again.
      return FALSE;
    }
    JoinAllLocked(lock);
    state_ = SS_STOPPED;
    return TRUE;
  }

  BOOL Submit(const Task& task, DWORD maxWait) {
    std::unique_lock lock(mutex_);
    if (state_ != SS_STARTED) return FALSE;
    // A maxQueue_ of 0 means no bound, so the policy is never consulted.
    if (maxQueue_ != 0 && queue_.size() >= maxQueue_) {
      switch (policy_) {
        case TRP_CALL_FAIL:
          return FALSE;
        case TRP_CALLER_RUN:
          // The task runs on the submitting thread with the lock released, so the task itself may
          // call into the pool.
          lock.unlock();
          RunTask(task);
          return TRUE;
        case TRP_WAIT_FOR: {
          auto room = [this] { return state_ != SS_STARTED || queue_.size() < maxQueue_; };
          if (maxWait == INFINITE) {
            // Waits until a worker takes a task or the pool leaves STARTED; in the latter case the
            // task is refused.
            roomAvailable_.wait(lock, room);
          } else if (!roomAvailable_.wait_for(lock, std::chrono::milliseconds(maxWait), room)) {
            return FALSE;
          }
          if (state_ != SS_STARTED) return FALSE;
          break;
        }
      }
    }
    queue_.push_back(task);
    workAvailable_.notify_one();
    return TRUE;
  }

  // Growing spawns threads at once. Shrinking posts quit requests that workers honour before
  // taking further tasks. With 8 live workers and 5 wanted, quitRequests_ becomes 3 and
  // ThreadCount reports 5 at once.
  BOOL AdjustThreadCount(DWORD requested) {
    std::unique_lock lock(mutex_);
    if (state_ != SS_STARTED) return FALSE;
    DWORD wanted = ResolveThreadCount(requested);
    DWORD current = ThreadCountLocked();
    if (wanted > current) {
      for (DWORD i = current; i < wanted; ++i) {
        // A partial spawn failure keeps the threads already added and returns FALSE.
        if (!SpawnLocked()) return FALSE;
      }
    } else if (wanted < current) {
      quitRequests_ += current - wanted;
      workAvailable_.notify_all();
    }
    return TRUE;
  }

  En_HP_ServiceState State() {
    std::lock_guard lock(mutex_);
    return state_;
  }
  DWORD QueueSize() {
    std::lock_guard lock(mutex_);
    return static_cast<DWORD>(queue_.size());
  }
  DWORD ThreadCount() {
    std::lock_guard lock(mutex_);
    return ThreadCountLocked();
  }
  DWORD MaxQueueSize() {
    std::lock_guard lock(mutex_);
    return maxQueue_;
  }
  En_HP_RejectedPolicy RejectedPolicy() {
    std::lock_guard lock(mutex_);
    return policy_;
  }

 private:
  // Pending quit requests are subtracted, so the count reflects the target before the surplus
  // workers have left.
  DWORD ThreadCountLocked() const { return liveWorkers_ - quitRequests_; }

  // threads_ holds every worker not yet joined, so a finished but unjoined worker still counts as
  // a worker here.
  bool IsWorkerThreadLocked() const {
    pthread_t self = pthread_self();
    for (pthread_t t : threads_) {
      if (pthread_equal(t, self)) return true;
    }
    return false;
  }

  // Static trampoline, because pthread_create takes a plain function; the pool is passed as its
  // argument.
  static void* WorkerEntry(void* self) {
    static_cast<ThreadPool*>(self)->WorkerLoop();
    return nullptr;
  }

  bool SpawnLocked() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    // A stack size of 0 leaves the system default.
    if (stackSize_ != 0) pthread_attr_setstacksize(&attr, stackSize_);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &ThreadPool::WorkerEntry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    threads_.push_back(thread);
    ++liveWorkers_;
    return true;
  }

  // Quit requests are checked before the queue, so a shrink takes effect even with a backlog. When
  // stopping, workers keep draining the queue and leave only once it is empty. The lock is
  // released while a task runs.
  void WorkerLoop() noexcept {
    std::unique_lock lock(mutex_);
    for (;;) {
      workAvailable_.wait(
          lock, [this] { return !queue_.empty() || quitRequests_ > 0 || state_ == SS_STOPPING; });
      if (quitRequests_ > 0) {
        --quitRequests_;
        break;
      }
      if (queue_.empty()) break;  // stopping with nothing left to run
      Task task = queue_.front();
      queue_.pop_front();
      // Taking a task frees a slot, so one submitter blocked under TRP_WAIT_FOR can go on.
      roomAvailable_.notify_one();
      lock.unlock();
      RunTask(task);
      lock.lock();
    }
    --liveWorkers_;
    // A thread cannot join itself, so it records its ID for Stop, Start or the destructor to join.
    finished_.push_back(pthread_self());
    allExited_.notify_all();
  }

  // Joins the workers that have left their loop (they only touch the pool before that).
  void JoinAllLocked(std::unique_lock<std::mutex>& lock) {
    std::vector<pthread_t> done;
    done.swap(finished_);
    for (pthread_t t : done) {
      std::erase_if(threads_, [t](pthread_t other) { return pthread_equal(t, other); });
    }
    // The join runs without the mutex so that running workers and other callers are not held up
    // while it waits.
    lock.unlock();
    for (pthread_t t : done) pthread_join(t, nullptr);
    lock.lock();
  }

  void JoinAll() {
    std::unique_lock lock(mutex_);
    allExited_.wait(lock, [this] { return liveWorkers_ == 0; });
    JoinAllLocked(lock);
  }

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable roomAvailable_;
  std::condition_variable allExited_;
  std::deque<Task> queue_;
  std::vector<pthread_t> threads_;
  std::vector<pthread_t> finished_;
  // liveWorkers_ counts threads still inside WorkerLoop, and quitRequests_ counts shrinks not yet
  // taken up.
  DWORD liveWorkers_ = 0;
  DWORD quitRequests_ = 0;
  En_HP_ServiceState state_ = SS_STOPPED;
  // 0 means the queue has no bound.
  DWORD maxQueue_ = 0;
  En_HP_RejectedPolicy policy_ = TRP_CALL_FAIL;
  DWORD stackSize_ = 0;
};

ThreadPool* Pool(HP_ThreadPool handle) {
  return static_cast<ThreadPool*>(handle);
}

}  // namespace
}  // namespace hpsocket4c

using hpsocket4c::Pool;

extern "C" {

HP_ThreadPool Create_HP_ThreadPool(void) {
  try {
    return new hpsocket4c::ThreadPool();
  } catch (...) {
    return nullptr;
  }
}

void Destroy_HP_ThreadPool(HP_ThreadPool pThreadPool) {
  try {
    delete Pool(pThreadPool);
  } catch (...) {
  }
}

HP_LPTSocketTask Create_HP_SocketTaskObj(HP_Fn_SocketTaskProc fnTaskProc, PVOID pSender,
                                         HP_CONNID dwConnID, LPCBYTE pBuffer, int iBuffLen,
                                         En_HP_TaskBufferType enBuffType, WPARAM wParam,
                                         LPARAM lParam) {
  // A negative length, a missing buffer for a positive length or an unknown buffer type gives
  // null.
  if (!fnTaskProc || iBuffLen < 0 || (iBuffLen > 0 && !pBuffer)) return nullptr;
  if (enBuffType < TBT_COPY || enBuffType > TBT_ATTACH) return nullptr;
  // Value-initialised, so buf stays null for an empty copy and for the fields not set below.
  auto* task = new (std::nothrow) HP_TSocketTask{};
  if (!task) return nullptr;
  task->fn = fnTaskProc;
  task->sender = pSender;
  task->connID = dwConnID;
  task->bufLen = iBuffLen;
  task->bufType = enBuffType;
  task->wparam = wParam;
  task->lparam = lParam;
  // TBT_COPY copies into a malloc block. The other types keep the caller's pointer, and
  // Destroy_HP_SocketTaskObj passes a TBT_ATTACH buffer to free(), so such a buffer must come from
  // malloc.
  if (enBuffType == TBT_COPY && iBuffLen > 0) {
    auto* copy = static_cast<BYTE*>(std::malloc(static_cast<size_t>(iBuffLen)));
    if (!copy) {
      delete task;
      return nullptr;
    }
    std::memcpy(copy, pBuffer, static_cast<size_t>(iBuffLen));
    task->buf = copy;
  } else if (enBuffType != TBT_COPY) {
    task->buf = pBuffer;
  }
  // An empty copy holds no block: the caller's address must never reach free().
  return task;
}

void Destroy_HP_SocketTaskObj(HP_LPTSocketTask pTask) {
  if (!pTask) return;
  // free(nullptr) does nothing, which covers an empty copy.
  if (pTask->bufType != TBT_REFER) std::free(const_cast<BYTE*>(pTask->buf));
  delete pTask;
}

BOOL HP_ThreadPool_Start(HP_ThreadPool pThreadPool, DWORD dwThreadCount, DWORD dwMaxQueueSize,
                         En_HP_RejectedPolicy enRejectedPolicy, DWORD dwStackSize) {
  if (!pThreadPool) return FALSE;
  try {
    return Pool(pThreadPool)->Start(dwThreadCount, dwMaxQueueSize, enRejectedPolicy, dwStackSize);
  } catch (...) {
    return FALSE;
  }
}

BOOL HP_ThreadPool_Stop(HP_ThreadPool pThreadPool, DWORD dwMaxWait) {
  if (!pThreadPool) return FALSE;
  try {
    return Pool(pThreadPool)->Stop(dwMaxWait);
  } catch (...) {
    return FALSE;
  }
}

BOOL HP_ThreadPool_Submit(HP_ThreadPool pThreadPool, HP_Fn_TaskProc fnTaskProc, PVOID pvArg,
                          DWORD dwMaxWait) {
  if (!pThreadPool || !fnTaskProc) return FALSE;
  try {
    // Only the plain routine is set, so RunTask calls it with pvArg.
    return Pool(pThreadPool)->Submit({fnTaskProc, pvArg, nullptr}, dwMaxWait);
  } catch (...) {
    return FALSE;
  }
}

BOOL HP_ThreadPool_Submit_Task(HP_ThreadPool pThreadPool, HP_LPTSocketTask pTask, DWORD dwMaxWait) {
  if (!pThreadPool || !pTask) return FALSE;
  try {
    // Once this returns TRUE the pool owns pTask and destroys it after running it; on FALSE the
    // caller still owns it.
    return Pool(pThreadPool)->Submit({nullptr, nullptr, pTask}, dwMaxWait);
  } catch (...) {
    return FALSE;
  }
}

BOOL HP_ThreadPool_AdjustThreadCount(HP_ThreadPool pThreadPool, DWORD dwNewThreadCount) {
  if (!pThreadPool) return FALSE;
  try {
    return Pool(pThreadPool)->AdjustThreadCount(dwNewThreadCount);
  } catch (...) {
    return FALSE;
  }
}

BOOL HP_ThreadPool_HasStarted(HP_ThreadPool pThreadPool) {
  return pThreadPool && Pool(pThreadPool)->State() == SS_STARTED;
}

En_HP_ServiceState HP_ThreadPool_GetState(HP_ThreadPool pThreadPool) {
  // A null handle reads as stopped, and the other getters give 0 or TRP_CALL_FAIL for it.
  return pThreadPool ? Pool(pThreadPool)->State() : SS_STOPPED;
}

DWORD HP_ThreadPool_GetQueueSize(HP_ThreadPool pThreadPool) {
  return pThreadPool ? Pool(pThreadPool)->QueueSize() : 0;
}

DWORD HP_ThreadPool_GetThreadCount(HP_ThreadPool pThreadPool) {
  return pThreadPool ? Pool(pThreadPool)->ThreadCount() : 0;
}

DWORD HP_ThreadPool_GetMaxQueueSize(HP_ThreadPool pThreadPool) {
  return pThreadPool ? Pool(pThreadPool)->MaxQueueSize() : 0;
}

En_HP_RejectedPolicy HP_ThreadPool_GetRejectedPolicy(HP_ThreadPool pThreadPool) {
  return pThreadPool ? Pool(pThreadPool)->RejectedPolicy() : TRP_CALL_FAIL;
}

}  // extern "C"
