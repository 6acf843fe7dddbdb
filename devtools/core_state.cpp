// The core's start-up and shut-down.
#include <mutex>
#include <utility>

#include "devtools/agent_listeners.h"
#include "devtools/core.h"
#include "devtools/local_server.h"
#include "devtools/receive.h"
#include "devtools/transport.h"
#include "platform/process_halt.h"

namespace devtools {

std::atomic<bool> gCoreStarted{false};
platform::RecursiveLock gCoreInitLock;
std::atomic<int32_t> gReplyTimeoutMs{10000};
int32_t gSkipDebuggerEnable = 0;
int32_t gLocalServerPort = 0;
std::atomic<int32_t> gBrowserMajorVersion{0};
PageConnectionTable gPageConnections;
HpThreadPool gThreadPool;
foundation::EndableWaits gPoolTaskWaits;
HpHttpAgent gHttpAgent;
std::atomic<HpAgentHandle> gAgentHandle{0};

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

constexpr int32_t kDefaultSlotCount = 1000;
constexpr int32_t kMinimumSlotCount = 100;  // this many or fewer asks for the default
constexpr int32_t kDefaultReplyTimeoutMs = 10000;
constexpr int32_t kDefaultPoolThreads = 100;
// Each agent worker runs an event loop of its own and a page's connection
// stays on one loop, so a command's cost does not depend on the count (core_bench
// measured 1, 4 and 200 alike). A few loops keep a console routine that blocks
// from holding up every other page; hundreds only add idle threads.
constexpr int32_t kDefaultAgentWorkers = 4;

// A shut-down cut short by an end (below) leaves the rest to the next one.
bool gShutdownUnfinished = false;  // gCoreInitLock
HpAgentHandle gAgentLeaving = 0;   // gCoreInitLock: taken off gAgentHandle, not yet destroyed

// Once an end is decided, a thread the halt holds never comes back: the
// process ends with _exit while it waits. So the shut-down waits for the
// pool's running tasks only until then, and leaves the pool (and what comes
// after it) to the process's end. The slices cost a running shut-down
// nothing: each returns as soon as the last task has.
bool StopPoolUnlessHalted() {
  constexpr DWORD kSliceMs = 50;
  while (!gThreadPool.Stop(kSliceMs)) {
    if (gThreadPool.GetState() != SS_STOPPING) return true;  // stopped already, or none
    if (platform::IsHalted()) return false;
  }
  return true;
}

}  // namespace

void InitDevToolsCore(int32_t skipDebuggerEnable, int32_t replyTimeoutMs, int32_t poolThreadCount,
                      int32_t agentWorkerCount, int32_t slotCount, int32_t localServerPort) {
  if (gCoreStarted) return;
  Guard initGuard(gCoreInitLock);
  if (gCoreStarted) return;
  gCoreStarted = true;
  {
    Guard guard(gSlotLock);
    gSlotCount = slotCount > kMinimumSlotCount ? slotCount : kDefaultSlotCount;
    gConnectionSlots.assign(static_cast<size_t>(gSlotCount), ConnectionSlot{});
  }
  gReplyTimeoutMs = replyTimeoutMs > 0 ? replyTimeoutMs : kDefaultReplyTimeoutMs;
  if (skipDebuggerEnable >= 0) {
    Guard guard(gOptionsLock);
    gSkipDebuggerEnable = skipDebuggerEnable;
  }
  if (localServerPort > 0) {
    gLocalServerPort = localServerPort;
    StartLocalServer();
  }
  gPageConnections.Init();

  // The start counts as done whatever the library gives: without an agent the
  // controllers cannot connect and no command is sent.
  gPoolTaskWaits.Renew();
  gThreadPool.Create();
  gThreadPool.Start(static_cast<DWORD>(poolThreadCount > 0 ? poolThreadCount : kDefaultPoolThreads),
                    0, TRP_WAIT_FOR, 0);
  OpenDispatch();
  const HpAgentHandle agent = gHttpAgent.Create(false);
  gAgentHandle = agent;
  if (agent > 0) {
    gHttpAgent.SetWorkerThreadCount(
        agent, static_cast<DWORD>(agentWorkerCount > 0 ? agentWorkerCount : kDefaultAgentWorkers));
    RegisterAgentListeners(gHttpAgent);
    gHttpAgent.Start(agent, std::nullopt, true);
  }
}

void ShutdownDevToolsCore() {
  Guard initGuard(gCoreInitLock);
  if (gCoreStarted) {
    {
      Guard guard(gPendingLock);
      gCoreStarted = false;
    }
    // Waits end now: a handler on a pool or agent thread that waits for a
    // reply, polls or sleeps returns instead of holding up the stops below
    // for its whole time-out.
    WakePendingSenders();
    gPoolTaskWaits.End();
    // The pool goes first, while the agent still lives for the handlers that
    // call it; the agent's threads stop queueing into the pool before it stops.
    CloseDispatch();
    gShutdownUnfinished = true;
  }
  if (!gShutdownUnfinished) return;
  // Cut short by an end, the rest stays: the threads it holds may still use
  // the pool, the agent and the tables.
  if (!StopPoolUnlessHalted()) return;
  gThreadPool.Destroy();
  gPageConnections.DisconnectAll();
  if (const HpAgentHandle agent = gAgentHandle.exchange(0); agent > 0) gAgentLeaving = agent;
  if (gAgentLeaving > 0) {
    if (!WaitForAgentUsers()) return;
    gHttpAgent.Destroy(std::exchange(gAgentLeaving, 0), false);
  }
  gHttpAgent.DestroyListener();
  ForgetReceiveStates();
  FreeCoreTables();
  gShutdownUnfinished = false;
}

}  // namespace devtools
