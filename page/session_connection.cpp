// The page's WebSocket: opening or adopting it, the enable messages on a new
// one, releasing it, and the small queries on its state.
#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devtools/core.h"
#include "foundation/waits.h"
#include "page/page_session.h"
#include "page/web_socket_url.h"

namespace page {

namespace {

using devtools::gHttpAgent;
using devtools::PageConnectionState;
using TableGuard = std::lock_guard<platform::RecursiveLock>;

constexpr int kUpgradePolls = 600;
constexpr int64_t kUpgradeWaitMs = 6000;
constexpr int32_t kUpgradePollMs = 10;

struct EnableMessage {
  std::string_view text;
  bool debugger;  // left out while the core skips the debugger
};

constexpr std::array<EnableMessage, 8> kEnableMessages = {{
    {R"({"method":"Page.enable"})", false},
    {R"({"method":"Runtime.enable"})", false},
    {R"({"method":"DOMStorage.enable"})", false},
    {R"({"method":"Debugger.enable"})", true},
    {R"({"method":"Debugger.setBreakpointsActive","params":{"active":false}})", true},
    {R"({"method":"Target.setAutoAttach","params":{"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true}})",
     false},
    {R"({"method":"Target.setDiscoverTargets","params":{"discover":true}})", false},
    {R"({"method":"Target.setRemoteLocations","params":{"locations":[{"host":"localhost","port":9229}]}})",
     false},
}};

devtools::HpAgentHandle Agent() {
  return devtools::gAgentHandle.load();
}

bool IsConnected(int32_t connectionId) {
  return connectionId > 0 && gHttpAgent.IsConnected(Agent(), static_cast<HP_CONNID>(connectionId));
}

// A connection once ready stays usable while connected and not on its way
// out: one asked to close still reads connected until the agent's worker has
// closed it.
bool IsStillUsable(int32_t connectionId) {
  return IsConnected(connectionId) && !devtools::gPageConnections.IsClosing(connectionId);
}

// The connections this thread is opening, innermost last. A connect nested
// beneath one of them, by a window event that its waits ran, cannot wait for
// it to be ready.
thread_local std::vector<int32_t> tOpeningHere;

class OpeningHere {
 public:
  explicit OpeningHere(int32_t connectionId) { tOpeningHere.push_back(connectionId); }
  ~OpeningHere() { tOpeningHere.pop_back(); }
  OpeningHere(const OpeningHere&) = delete;
  OpeningHere& operator=(const OpeningHere&) = delete;
};

bool IsOpeningHere(int32_t connectionId) {
  return std::find(tOpeningHere.begin(), tOpeningHere.end(), connectionId) != tOpeningHere.end();
}

// The longest an opener can take: its upgrade wait and one reply time-out
// per enable message.
int64_t OpeningTimeoutMs() {
  return kUpgradeWaitMs + static_cast<int64_t>(kEnableMessages.size()) *
                              std::max<int32_t>(devtools::gReplyTimeoutMs.load(), 0);
}

// The connection's state once its opener is done with it, or kOpening when
// that did not come in time or cannot come (it is opened beneath this call).
// The window thread runs its events meanwhile.
PageConnectionState AwaitOpened(int32_t connectionId, int32_t& pageKey) {
  auto& table = devtools::gPageConnections;
  PageConnectionState state = table.StateOf(connectionId, &pageKey);
  if (state != PageConnectionState::kOpening || IsOpeningHere(connectionId)) return state;
  const int64_t timeoutMs = OpeningTimeoutMs();
  if (!foundation::IsGuiThread())
    return table.AwaitOpened(connectionId, std::chrono::milliseconds(timeoutMs), &pageKey);
  const int64_t start = foundation::PerfCounterMs();
  while (state == PageConnectionState::kOpening &&
         foundation::PerfCounterMs() - start <= timeoutMs && !foundation::WaitsEnded()) {
    foundation::DelayMs(kUpgradePollMs);
    state = table.StateOf(connectionId, &pageKey);
  }
  return state;
}

// Closes a connection and drops its record and every row of its page key at
// once; the agent's close handling then finds nothing left to do.
void CloseConnection(int32_t connectionId, int32_t pageKey) {
  if (IsConnected(connectionId))
    gHttpAgent.Disconnect(Agent(), static_cast<HP_CONNID>(connectionId), true);
  devtools::gPageConnections.RemoveByConnection(connectionId);
  if (pageKey > 0) devtools::PurgePageState(pageKey);
}

// A released object has lost its target id; the bound address still names it.
void RestoreTargetId(PageControllerFields& fields) {
  if (fields.targetId.empty()) fields.targetId = TargetIdOfBoundUrl(fields.webSocketUrl);
}

}  // namespace

bool PageSession::EnsureConnected() {
  if (!devtools::gCoreStarted.load() || Agent() < 1) return false;
  // The path of nearly every command: connected, nobody connecting.
  int32_t current = 0;
  {
    std::lock_guard lock(fieldsLock_);
    if (connect_.phase != ConnectPhase::kConnecting &&
        connect_.readyConnection == fields_.connectionId)
      current = fields_.connectionId;
  }
  if (IsStillUsable(current)) return true;

  std::unique_lock lock(fieldsLock_);
  if (connect_.phase == ConnectPhase::kConnecting) {
    // Beneath this thread's own connect nothing can wait for it to end.
    if (connect_.owner == std::this_thread::get_id()) return false;
    return AwaitConnect(lock);
  }
  connect_.phase = ConnectPhase::kConnecting;
  connect_.owner = std::this_thread::get_id();
  const uint64_t turn = ++connect_.begun;
  lock.unlock();

  const bool connected = ConnectOnTurn();

  lock.lock();
  connect_.phase = connected ? ConnectPhase::kConnected : ConnectPhase::kNone;
  connect_.owner = {};
  connect_.ended = turn;
  connect_.outcome = connected;
  connect_.readyConnection = connected ? fields_.connectionId : 0;
  lock.unlock();
  connectEnded_.notify_all();
  return connected;
}

bool PageSession::AwaitConnect(std::unique_lock<std::mutex>& lock) {
  const uint64_t awaited = connect_.begun;
  const auto ended = [&] { return connect_.ended >= awaited; };
  if (!foundation::IsGuiThread()) {
    connectEnded_.wait(lock, ended);
  } else {
    // The window keeps running meanwhile, as in every wait of the window thread.
    while (!ended()) {
      lock.unlock();
      foundation::DelayMs(kUpgradePollMs);
      lock.lock();
      if (foundation::WaitsEnded()) return false;
    }
  }
  return connect_.outcome;
}

bool PageSession::ConnectOnTurn() {
  const PageControllerFields fields = Fields();
  bool secure = false;
  std::string host, path;
  int32_t port = 0;
  if (fields.connectionId > 0) {
    // Another caller's connect may have ended just before this turn began,
    // or this object is a copy of one that opened the connection (or still
    // opens it).
    const Adoption adoption = Adopt(fields.connectionId);
    if (adoption != Adoption::kUnusable) return adoption == Adoption::kAdopted;
    // Closed under this object: a new connection, without adopting another.
    if (!IsPageAlive()) return false;
    ParseWebSocketUrl(fields.webSocketUrl, secure, host, port, path);
    return OpenConnection(host, port, path, fields.webSocketUrl);
  }
  if (fields.webSocketUrl.empty() || !IsPageAlive()) return false;
  ParseWebSocketUrl(fields.webSocketUrl, secure, host, port, path);
  int32_t pageKey = fields.pageKey;
  int32_t connectionId = fields.connectionId;
  devtools::gPageConnections.FindByPath(path, pageKey, connectionId);
  UpdateFields([&](PageControllerFields& target) {
    target.pageKey = pageKey;
    target.connectionId = connectionId;
  });
  if (connectionId > 0) {
    const Adoption adoption = Adopt(connectionId);
    if (adoption != Adoption::kUnusable) return adoption == Adoption::kAdopted;
  }
  return OpenConnection(host, port, path, fields.webSocketUrl);
}

PageSession::Adoption PageSession::Adopt(int32_t connectionId) {
  int32_t pageKey = 0;
  const PageConnectionState state = AwaitOpened(connectionId, pageKey);
  if (state == PageConnectionState::kOpening) return Adoption::kStillOpening;
  if (state != PageConnectionState::kReady || !IsConnected(connectionId))
    return Adoption::kUnusable;
  // Its opener's page key: a copy made while the connection opened may lack it.
  UpdateFields([&](PageControllerFields& fields) {
    fields.connectionId = connectionId;
    fields.pageKey = pageKey;
    fields.connected = 1;
    fields.sessionReady = 1;
    RestoreTargetId(fields);
  });
  return Adoption::kAdopted;
}

bool PageSession::OpenConnection(const std::string& host, int32_t port, const std::string& path,
                                 const std::string& webSocketUrl) {
  FetchBrowserVersion();
  HP_CONNID connection = 0;
  const bool started = port > 0 && port <= 0xFFFF &&
                       gHttpAgent.Connect(Agent(), host, static_cast<USHORT>(port), connection);
  const auto connectionId = static_cast<int32_t>(connection);
  UpdateFields([&](PageControllerFields& fields) { fields.connectionId = connectionId; });
  if (!started) {
    AbandonConnection(connectionId, 0);
    return false;
  }
  devtools::gPageConnections.Add(connectionId, connectionId, path, webSocketUrl);
  const OpeningHere opening(connectionId);
  gHttpAgent.SetConnectionExtra(Agent(), connection, static_cast<std::uintptr_t>(connectionId));
  UpdateFields([&](PageControllerFields& fields) {
    fields.pageKey = connectionId;
    fields.connected = 1;
    RestoreTargetId(fields);
  });

  // Polled often so that the page is usable as soon as it is upgraded. A
  // connection closed meanwhile (its record closing or gone: a Disconnect or
  // Release from a window event this wait ran, the browser dropping it) ends
  // the wait at once.
  bool upgraded = false;
  const int64_t start = foundation::PerfCounterMs();
  for (int poll = 0; poll < kUpgradePolls; ++poll) {
    if (gHttpAgent.IsUpgrade(Agent(), connection)) {
      upgraded = true;
      break;
    }
    if (foundation::PerfCounterMs() - start > kUpgradeWaitMs || foundation::WaitsEnded() ||
        devtools::gPageConnections.StateOf(connectionId) != PageConnectionState::kOpening)
      break;
    foundation::DelayMs(kUpgradePollMs);
  }
  if (!upgraded) {
    AbandonConnection(connectionId, connectionId);
    return false;
  }

  // Without a free slot the page stays slotless and the first enable message
  // is not sent, which gives the connection up below.
  devtools::ClaimConnectionSlot(connectionId);
  UpdateFields([](PageControllerFields& fields) { fields.sessionReady = 1; });
  // Only now may other controllers take it up; one closed under the enable
  // messages is not offered to them.
  if (SendEnableMessages() && devtools::gPageConnections.MarkReady(connectionId)) return true;
  // A page left without Runtime would let every later wait run out silently.
  AbandonConnection(connectionId, connectionId);
  return false;
}

bool PageSession::SendEnableMessages() {
  bool skipDebugger = false;
  {
    TableGuard guard(devtools::gOptionsLock);
    skipDebugger = devtools::gSkipDebuggerEnable != 0;
  }
  for (const EnableMessage& message : kEnableMessages) {
    if (message.debugger && skipDebugger) continue;
    if (SendCommand(nullptr, message.text) != devtools::kCommandAnswered) return false;
  }
  return true;
}

void PageSession::AbandonConnection(int32_t connectionId, int32_t pageKey) {
  // Not under the start/shut-down lock: the core's own pop-up controller may
  // get here on a pool thread that a shut-down is waiting for.
  if (connectionId > 0) CloseConnection(connectionId, pageKey);
  UpdateFields([&](PageControllerFields& fields) {
    if (fields.connectionId != connectionId) return;
    fields.connectionId = 0;
    fields.pageKey = 0;
  });
}

void PageSession::Release() {
  TableGuard guard(devtools::gCoreInitLock);
  std::string webSocketUrl;
  UpdateFields([&](PageControllerFields& fields) {
    fields.connectionId = 0;
    fields.pageKey = 0;
    webSocketUrl = fields.webSocketUrl;
  });
  int32_t pageKey = 0;
  int32_t connectionId = 0;
  if (!webSocketUrl.empty()) {
    devtools::gPageConnections.FindByPath("/devtools/page/" + TargetIdOfBoundUrl(webSocketUrl),
                                          pageKey, connectionId);
  }
  if (!devtools::gCoreStarted.load()) return;
  UpdateFields([](PageControllerFields& fields) { fields.targetId.clear(); });
  if (connectionId > 0) CloseConnection(connectionId, pageKey);
}

int32_t PageSession::GetConnectionState() const {
  const int32_t connectionId = CurrentRoute().connectionId;
  if (connectionId <= 0) return 0;
  return IsConnected(connectionId) ? 2 : 1;
}

bool PageSession::Disconnect() {
  const int32_t connectionId = CurrentRoute().connectionId;
  if (connectionId <= 0) return false;
  // Marked first: from here on no controller takes the connection up again.
  devtools::gPageConnections.MarkClosing(connectionId);
  return gHttpAgent.Disconnect(Agent(), static_cast<HP_CONNID>(connectionId), true);
}

bool PageSession::IsPageGone() const {
  int32_t connectionId = 0;
  bool hadConnection = false;
  {
    std::lock_guard lock(fieldsLock_);
    connectionId = fields_.connectionId;
    hadConnection = fields_.connected == 1;
  }
  // A page never connected has not gone anywhere; one whose connection was
  // only dropped is connected again by the next command.
  if (!hadConnection || IsStillUsable(connectionId)) return false;
  return !IsPageAlive();
}

int32_t PageSession::GetAgentConnectionCount() const {
  if (CurrentRoute().connectionId <= 0) return 0;
  return static_cast<int32_t>(gHttpAgent.GetConnectionCount(Agent()));
}

}  // namespace page
