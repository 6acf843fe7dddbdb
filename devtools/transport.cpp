#include "devtools/transport.h"

#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "devtools/core.h"
#include "devtools/dispatcher.h"
#include "devtools/receive.h"
#include "platform/process_halt.h"

namespace devtools {
namespace {

std::mutex gSinkLock;
detail::FrameSink gSink;
std::atomic<bool> gSinkSet{false};

constexpr HpWsMask kFrameMask = {kWsMask[0], kWsMask[1], kWsMask[2], kWsMask[3]};
constexpr uint8_t kTextOpcode = 1;

// The threads inside calls on an object that the shut-down takes down (the
// agent, the pool). A caller counts itself in before it looks whether the
// object is still there; the shut-down marks it gone before it waits for the
// count to fall to 0. So either the caller sees it gone or it is waited for.
class CallCount {
 public:
  void Enter() { users_.fetch_add(1); }
  void Leave() { users_.fetch_sub(1); }
  // False when `untilHalted` and an end halted the program first: a caller
  // the halt holds never leaves.
  bool WaitForNone(bool untilHalted = false) const {
    while (users_.load() != 0) {
      if (untilHalted && platform::IsHalted()) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  std::atomic<int> users_{0};
};

CallCount gAgentCalls;
CallCount gPoolCalls;
std::atomic<bool> gPoolOpen{false};

// The agent for the length of one call, or 0 when there is none (0 or -1).
class AgentLease {
 public:
  AgentLease() {
    gAgentCalls.Enter();
    const HpAgentHandle agent = gAgentHandle.load();
    agent_ = agent > 0 ? agent : 0;
  }
  ~AgentLease() { gAgentCalls.Leave(); }
  AgentLease(const AgentLease&) = delete;
  AgentLease& operator=(const AgentLease&) = delete;
  HpAgentHandle Handle() const { return agent_; }
  explicit operator bool() const { return agent_ != 0; }

 private:
  HpAgentHandle agent_ = 0;
};

HP_CONNID Connection(int32_t connectionId) {
  return static_cast<HP_CONNID>(connectionId);
}

bool SendFrame(int32_t connectionId, uint8_t opcode, std::string_view payload) {
  const AgentLease agent;
  if (!agent) return false;
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                           payload.size());
  return gHttpAgent.SendWSMessage(agent.Handle(), Connection(connectionId), true, 0, opcode,
                                  &kFrameMask, data, 0);
}

// The routine the pool runs for each queued message.
void DispatchTaskEntry(HP_TSocketTask* task) {
  const foundation::EndableWaits::Scope waits(gPoolTaskWaits);
  DispatchDevToolsMessage(task);
}

}  // namespace

bool WaitForAgentUsers() {
  return gAgentCalls.WaitForNone(/*untilHalted=*/true);
}

void OpenDispatch() {
  gPoolOpen = true;
}

void CloseDispatch() {
  gPoolOpen = false;
  gPoolCalls.WaitForNone();
}

namespace detail {
void SetFrameSinkForTesting(FrameSink sink) {
  std::lock_guard<std::mutex> lock(gSinkLock);
  gSinkSet = static_cast<bool>(sink);
  gSink = std::move(sink);
}
}  // namespace detail

bool AgentIsConnected(int32_t connectionId) {
  const AgentLease agent;
  return agent && gHttpAgent.IsConnected(agent.Handle(), Connection(connectionId));
}

bool AgentDisconnect(int32_t connectionId) {
  const AgentLease agent;
  return agent && gHttpAgent.Disconnect(agent.Handle(), Connection(connectionId), true);
}

int32_t AgentConnectionExtra(int32_t connectionId) {
  const AgentLease agent;
  std::uintptr_t extra = 0;
  if (!agent || !gHttpAgent.GetConnectionExtra(agent.Handle(), Connection(connectionId), extra)) {
    return 0;
  }
  return static_cast<int32_t>(extra);
}

bool AgentSetConnectionExtra(int32_t connectionId, int32_t extra) {
  const AgentLease agent;
  return agent && gHttpAgent.SetConnectionExtra(agent.Handle(), Connection(connectionId),
                                                static_cast<std::uintptr_t>(extra));
}

bool AgentSendUpgradeRequest(int32_t connectionId, std::string_view pagePath) {
  const AgentLease agent;
  if (!agent) return false;
  static const std::vector<HeaderPair> kHeaders = {
      {"Upgrade", "websocket"},
      {"Connection", "Upgrade"},
      {"Sec-WebSocket-Key", kWebSocketKey},
      {"Sec-WebSocket-Version", "13"},
  };
  return gHttpAgent.SendRequest(agent.Handle(), Connection(connectionId), "GET",
                                std::string(pagePath), kHeaders);
}

bool AgentSendTextFrame(int32_t connectionId, std::string_view payload) {
  // Every command to the browser passes here; an ending program sends none.
  if (!platform::MayProceed()) return false;
  if (gSinkSet) {
    detail::FrameSink sink;
    {
      std::lock_guard<std::mutex> lock(gSinkLock);
      sink = gSink;
    }
    if (sink) return sink(connectionId, payload);
  }
  return SendFrame(connectionId, kTextOpcode, payload);
}

bool AgentSendControlFrame(int32_t connectionId, int opcode, std::string_view payload) {
  return SendFrame(connectionId, static_cast<uint8_t>(opcode), payload);
}

ConnectionReceive::ConnectionReceive(int32_t connectionId) : connectionId_(connectionId) {
  // A holder counts as a user of the agent until it gives the receiving back:
  // the shut-down destroys the agent only after that.
  gAgentCalls.Enter();
  const HpAgentHandle agent = gAgentHandle.load();
  agent_ = agent > 0 ? agent : 0;
  held_ = agent_ != 0 && !gSinkSet && gHttpAgent.TakeReceive(agent_, Connection(connectionId));
  if (!held_) gAgentCalls.Leave();
}

ConnectionReceive::~ConnectionReceive() {
  Release();
}

bool ConnectionReceive::Receive(int32_t waitMs) {
  if (!held_) return false;
  return gHttpAgent.ReceiveOnCaller(agent_, Connection(connectionId_),
                                    static_cast<DWORD>(waitMs > 0 ? waitMs : 0)) != CRR_ENDED;
}

void ConnectionReceive::Release() {
  if (!held_) return;
  held_ = false;
  gHttpAgent.ReleaseReceive(agent_, Connection(connectionId_));
  gAgentCalls.Leave();
}

void WakeConnectionReceivers() {
  const AgentLease agent;
  if (agent) gHttpAgent.WakeReceivers(agent.Handle());
}

bool QueueForDispatch(int32_t connectionId, std::unique_ptr<std::string> message,
                      std::unique_ptr<std::string> key) {
  gPoolCalls.Enter();
  const bool accepted = gPoolOpen.load() &&
                        gThreadPool.SubmitSocketTask(DispatchTaskEntry,
                                                     reinterpret_cast<void*>(AgentLease().Handle()),
                                                     Connection(connectionId), nullptr, 0, TBT_COPY,
                                                     reinterpret_cast<WPARAM>(message.get()),
                                                     reinterpret_cast<LPARAM>(key.get()), INFINITE);
  gPoolCalls.Leave();
  if (accepted) {
    // The task owns both now.
    message.release();
    key.release();
  }
  return accepted;
}

}  // namespace devtools
