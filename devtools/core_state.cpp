// The core's start-up and shut-down.
#include <mutex>

#include "devtools/agent_listeners.h"
#include "devtools/core.h"
#include "devtools/local_server.h"
#include "devtools/receive.h"
#include "devtools/transport.h"

namespace devtools {

std::atomic<bool> gCoreStarted{false};
platform::RecursiveLock gCoreInitLock;
std::atomic<int32_t> gReplyTimeoutMs{10000};
int32_t gSkipDebuggerEnable = 0;
int32_t gLocalServerPort = 0;
std::atomic<int32_t> gBrowserMajorVersion{0};
PageConnectionTable gPageConnections;
HpThreadPool gThreadPool;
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
  if (!gCoreStarted) return;
  {
    Guard guard(gPendingLock);
    gCoreStarted = false;
  }
  // Waits end now: a handler on a pool or agent thread that waits for a reply
  // returns instead of holding up the stops below for its whole time-out.
  WakePendingSenders();
  // The pool goes first, while the agent still lives for the handlers that
  // call it; the agent's threads stop queueing into the pool before it stops.
  CloseDispatch();
  gThreadPool.Stop(INFINITE);
  gThreadPool.Destroy();
  gPageConnections.DisconnectAll();
  const HpAgentHandle agent = gAgentHandle.exchange(0);
  if (agent > 0) {
    WaitForAgentUsers();
    gHttpAgent.Destroy(agent, false);
  }
  gHttpAgent.DestroyListener();
  ForgetReceiveStates();
  FreeCoreTables();
}

}  // namespace devtools
