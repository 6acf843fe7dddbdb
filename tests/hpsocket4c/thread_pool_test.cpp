// The thread pool of HPSocket4C.so: socket tasks run and are freed, the stop drains
// the queue and refuses new tasks, the rejection policies.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "devtools/hpsocket/hp_socket_api.h"

namespace hpsocket4c_test {
namespace {

const devtools::HpSocketApi& Api() {
  return devtools::DefaultHpSocketApi();
}

// A gate the first task waits at, so that the queue fills behind it.
struct Gate {
  // Guards both flags; Enter runs on a worker while Open and WaitEntered run on the test thread.
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool entered = false;
  // Sets open under the lock and wakes every waiter, so a worker blocked in Enter can return.
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  // Announces entry, then holds its worker until Open; everything submitted meanwhile stays in the
  // queue.
  void Enter() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  // Returns once a worker is inside the blocker, so the blocker has left the queue before the test
  // counts or fills it.
  void WaitEntered() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return entered; });
  }
};

// Task callbacks are plain function pointers with no captured state, so results go through globals
// that SetUp resets to zero.
std::atomic<int> gRuns{0};
std::atomic<long> gSum{0};
// Set by SubmitBlocker for GateTask; tests reset it to nullptr before their gate goes out of
// scope.
Gate* gGate = nullptr;

void CountTask(HP_TSocketTask* task) {
  // The buffer arrives as given (copied or attached) and the parameters unchanged.
  long value = static_cast<long>(task->wparam) + static_cast<long>(task->lparam);
  // Example: SubmitCount(4, 1, {1,2,3}) adds 4 + 1 + 6 = 11 to gSum.
  for (int i = 0; i < task->bufLen; ++i) value += task->buf[i];
  gSum += value;
  ++gRuns;
}

void GateTask(HP_TSocketTask*) {
  gGate->Enter();
  ++gRuns;
}

// The argument is the std::atomic<int> counter handed to HP_ThreadPool_Submit.
void PlainTask(PVOID argument) {
  ++*static_cast<std::atomic<int>*>(argument);
}

class ThreadPool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails the fixture before a call through a null function pointer if the library lacks this
    // export.
    ASSERT_NE(Api().Create_HP_ThreadPool, nullptr);
    pool = Api().Create_HP_ThreadPool();
    gRuns = 0;
    gSum = 0;
  }
  void TearDown() override { Api().Destroy_HP_ThreadPool(pool); }

  // The defaults give a task with no buffer and an unbounded wait for queue room; wait goes
  // straight to HP_ThreadPool_Submit_Task.
  bool SubmitCount(WPARAM w, LPARAM l, const BYTE* buffer = nullptr, int length = 0,
                   En_HP_TaskBufferType type = TBT_COPY, DWORD wait = INFINITE) {
    HP_LPTSocketTask task =
        Api().Create_HP_SocketTaskObj(&CountTask, nullptr, 7, buffer, length, type, w, l);
    if (!task) return false;
    if (Api().HP_ThreadPool_Submit_Task(pool, task, wait)) return true;
    Api().Destroy_HP_SocketTaskObj(task);  // refused: still ours
    return false;
  }

  // Occupies a worker until the gate opens.
  bool SubmitBlocker(Gate& gate) {
    // GateTask reads this global, so it must be set before the task can run.
    gGate = &gate;
    HP_LPTSocketTask task =
        Api().Create_HP_SocketTaskObj(&GateTask, nullptr, 1, nullptr, 0, TBT_COPY, 0, 0);
    if (!task || !Api().HP_ThreadPool_Submit_Task(pool, task, INFINITE)) return false;
    gate.WaitEntered();
    return true;
  }

  HP_ThreadPool pool = nullptr;
};

TEST_F(ThreadPool, SocketTasksRunAndAreFreedWithTheirBuffers) {
  // Four workers; with a max queue size of 0 the pool still takes all 400 tasks below.
  ASSERT_TRUE(Api().HP_ThreadPool_Start(pool, 4, 0, TRP_WAIT_FOR, 0));
  EXPECT_TRUE(Api().HP_ThreadPool_HasStarted(pool));
  EXPECT_EQ(Api().HP_ThreadPool_GetThreadCount(pool), 4u);
  const BYTE bytes[3] = {1, 2, 3};
  long expected = 0;
  for (int i = 0; i < 200; ++i) {
    // A copied buffer, and an attached one the task frees (a leak fails under ASan).
    auto* attached = static_cast<BYTE*>(std::malloc(2));
    attached[0] = 10;
    attached[1] = 20;
    ASSERT_TRUE(SubmitCount(i, 1, bytes, 3, TBT_COPY));
    ASSERT_TRUE(SubmitCount(i, 2, attached, 2, TBT_ATTACH));
    // The copied task adds i + 1 + (1+2+3) = i + 7, the attached one i + 2 + (10+20) = i + 32; for
    // i = 0 that is 39.
    expected += (i + 1 + 6) + (i + 2 + 30);
  }
  // Stop with INFINITE returns only after every queued task has run, so the counters are final.
  ASSERT_TRUE(Api().HP_ThreadPool_Stop(pool, INFINITE));
  EXPECT_EQ(gRuns, 400);
  EXPECT_EQ(gSum, expected);
  EXPECT_EQ(Api().HP_ThreadPool_GetState(pool), SS_STOPPED);
}

TEST_F(ThreadPool, StopRunsTheQueuedTasksThenRefusesNewOnes) {
  Gate gate;
  ASSERT_TRUE(Api().HP_ThreadPool_Start(pool, 1, 0, TRP_WAIT_FOR, 0));
  // With the only worker held by the blocker, all 50 tasks stay queued, hence a queue size of
  // exactly 50.
  ASSERT_TRUE(SubmitBlocker(gate));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(SubmitCount(1, 0));
  EXPECT_EQ(Api().HP_ThreadPool_GetQueueSize(pool), 50u);

  // Stop blocks until the queue drains, which cannot happen before the gate opens, so it runs on
  // its own thread.
  std::thread stopper([&] { EXPECT_TRUE(Api().HP_ThreadPool_Stop(pool, INFINITE)); });
  // Once stopping, new tasks are refused while the queued ones still run.
  while (Api().HP_ThreadPool_GetState(pool) != SS_STOPPING) std::this_thread::yield();
  EXPECT_FALSE(SubmitCount(1, 0));
  gate.Open();
  stopper.join();
  // 51 runs are the blocker plus the 50 queued tasks; each queued task adds 1 + 0 with no buffer,
  // so gSum is 50.
  EXPECT_EQ(gRuns, 51);
  EXPECT_EQ(gSum, 50);
  // After the stop the pool still refuses tasks; SubmitCount destroys each refused one.
  EXPECT_FALSE(SubmitCount(1, 0));
  gGate = nullptr;
}

TEST_F(ThreadPool, FullQueuePolicies) {
  Gate gate;
  // One worker, a queue of at most two tasks, and TRP_CALL_FAIL.
  ASSERT_TRUE(Api().HP_ThreadPool_Start(pool, 1, 2, TRP_CALL_FAIL, 0));
  EXPECT_EQ(Api().HP_ThreadPool_GetMaxQueueSize(pool), 2u);
  EXPECT_EQ(Api().HP_ThreadPool_GetRejectedPolicy(pool), TRP_CALL_FAIL);
  ASSERT_TRUE(SubmitBlocker(gate));
  EXPECT_TRUE(SubmitCount(1, 0));
  EXPECT_TRUE(SubmitCount(1, 0));
  EXPECT_FALSE(SubmitCount(1, 0));  // full: refused at once
  gate.Open();
  ASSERT_TRUE(Api().HP_ThreadPool_Stop(pool, INFINITE));
  // Only the blocker and the two accepted tasks ran.
  EXPECT_EQ(gRuns, 3);
}

TEST_F(ThreadPool, WaitPolicyTimesOutAndCallerRunPolicyRunsInline) {
  Gate gate;
  // Room for one queued task under TRP_WAIT_FOR: the second count task waits up to 50 ms for room
  // that never comes while the worker is gated.
  ASSERT_TRUE(Api().HP_ThreadPool_Start(pool, 1, 1, TRP_WAIT_FOR, 0));
  ASSERT_TRUE(SubmitBlocker(gate));
  EXPECT_TRUE(SubmitCount(1, 0));
  EXPECT_FALSE(SubmitCount(1, 0, nullptr, 0, TBT_COPY, 50));  // no room within 50 ms
  gate.Open();
  ASSERT_TRUE(Api().HP_ThreadPool_Stop(pool, INFINITE));

  Gate second;
  // The same pool object is started again after its stop, so the run count is reset for the second
  // policy.
  gRuns = 0;
  ASSERT_TRUE(Api().HP_ThreadPool_Start(pool, 1, 1, TRP_CALLER_RUN, 0));
  ASSERT_TRUE(SubmitBlocker(second));
  EXPECT_TRUE(SubmitCount(1, 0));
  EXPECT_TRUE(SubmitCount(1, 0));  // no room: runs here, now
  // Already counted while the blocker still holds the only worker, so the task without room ran on
  // this thread.
  EXPECT_EQ(gRuns, 1);
  second.Open();
  ASSERT_TRUE(Api().HP_ThreadPool_Stop(pool, INFINITE));
  // The inline task, the blocker and the one queued task.
  EXPECT_EQ(gRuns, 3);
  gGate = nullptr;
}

TEST_F(ThreadPool, PlainTasksAndThreadCountChanges) {
  ASSERT_TRUE(Api().HP_ThreadPool_Start(pool, 2, 0, TRP_CALL_FAIL, 256 * 1024));
  EXPECT_FALSE(Api().HP_ThreadPool_Start(pool, 2, 0, TRP_CALL_FAIL, 0));  // already started
  std::atomic<int> runs{0};
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(Api().HP_ThreadPool_Submit(pool, &PlainTask, &runs, 0));
  // The thread count is raised and then cut while the 100 plain tasks may still be running;
  // GetThreadCount shows each change at once.
  ASSERT_TRUE(Api().HP_ThreadPool_AdjustThreadCount(pool, 6));
  EXPECT_EQ(Api().HP_ThreadPool_GetThreadCount(pool), 6u);
  ASSERT_TRUE(Api().HP_ThreadPool_AdjustThreadCount(pool, 1));
  EXPECT_EQ(Api().HP_ThreadPool_GetThreadCount(pool), 1u);
  ASSERT_TRUE(Api().HP_ThreadPool_Stop(pool, INFINITE));
  EXPECT_EQ(runs, 100);
  EXPECT_FALSE(Api().HP_ThreadPool_Stop(pool, INFINITE));  // already stopped
}

// Creation is refused for a null callback, for a nonzero length without a buffer, and for a
// negative length.
TEST_F(ThreadPool, TaskObjectRejectsBadArguments) {
  const BYTE byte = 1;
  EXPECT_EQ(Api().Create_HP_SocketTaskObj(nullptr, nullptr, 1, nullptr, 0, TBT_COPY, 0, 0),
            nullptr);
  EXPECT_EQ(Api().Create_HP_SocketTaskObj(&CountTask, nullptr, 1, nullptr, 4, TBT_COPY, 0, 0),
            nullptr);
  EXPECT_EQ(Api().Create_HP_SocketTaskObj(&CountTask, nullptr, 1, &byte, -1, TBT_COPY, 0, 0),
            nullptr);
  // Not started: refused, and the task stays the caller's.
  EXPECT_FALSE(SubmitCount(1, 1));
}

}  // namespace
}  // namespace hpsocket4c_test
