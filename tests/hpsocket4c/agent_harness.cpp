/*
 * Drives an HP-Socket HTTP or HTTPS agent for the tests. It binds every listener callback to a
 * static routine and records, per connection id, the events, body bytes and WebSocket messages in
 * logs_ under mutex_. Each record notifies changed_, so WaitFor and its wrappers can block until a
 * predicate on one connection's log holds. The routines reach the harness through gHarness, which
 * the constructor sets and the destructor clears. Each routine opens a Scope that records a
 * violation for a nested callback, or for one run on the thread that built the harness. Tests read
 * copies through Log, Violations and ShutdownCount.
 */
#include "tests/hpsocket4c/agent_harness.h"

#include <gtest/gtest.h>

#include <atomic>

namespace hpsocket4c_test {

namespace {

// Every routine dereferences this without a check, so callbacks must only arrive between the
// constructor and the destructor.
AgentHarness* gHarness = nullptr;
// Per thread, the number of callbacks open right now. A value above zero on entry means the agent
// called into one callback from inside another.
thread_local int tCallbackDepth = 0;

}  // namespace

class AgentHarness::Scope {
 public:
  explicit Scope(const char* name) {
    if (tCallbackDepth > 0) gHarness->Violation(std::string("nested callback ") + name);
    // testThread_ is the thread that built the harness. Callbacks are expected on other threads,
    // such as the agent's workers or a caller holding the receiving.
    if (std::this_thread::get_id() == gHarness->testThread_) {
      gHarness->Violation(std::string("callback on the calling thread ") + name);
    }
    ++tCallbackDepth;
  }
  ~Scope() { --tCallbackDepth; }
};

// HTTPS is chosen when a CA PEM is given. If the library could not be bound, the failure is
// reported and nothing is created, so the destructor has nothing to release.
AgentHarness::AgentHarness(DWORD workers, const std::string& trustedCaPem)
    : api(devtools::DefaultHpSocketApi()),
      secure(!trustedCaPem.empty()),
      testThread_(std::this_thread::get_id()) {
  gHarness = this;
  if (!api.Create_HP_HttpAgentListener) {
    ADD_FAILURE() << "HPSocket4C.so could not be bound";
    return;
  }
  listener = api.Create_HP_HttpAgentListener();
  // Every callback is set on the listener before the agent is created from it.
  api.HP_Set_FN_HttpAgent_OnPrepareConnect(listener, &OnPrepareConnect);
  api.HP_Set_FN_HttpAgent_OnConnect(listener, &OnConnect);
  api.HP_Set_FN_HttpAgent_OnHandShake(listener, &OnHandShake);
  api.HP_Set_FN_HttpAgent_OnSend(listener, &OnSend);
  api.HP_Set_FN_HttpAgent_OnReceive(listener, &OnReceive);
  api.HP_Set_FN_HttpAgent_OnClose(listener, &OnClose);
  api.HP_Set_FN_HttpAgent_OnShutdown(listener, &OnShutdown);
  api.HP_Set_FN_HttpAgent_OnMessageBegin(listener, &OnMessageBegin);
  api.HP_Set_FN_HttpAgent_OnStatusLine(listener, &OnStatusLine);
  api.HP_Set_FN_HttpAgent_OnHeader(listener, &OnHeader);
  api.HP_Set_FN_HttpAgent_OnHeadersComplete(listener, &OnHeadersComplete);
  api.HP_Set_FN_HttpAgent_OnBody(listener, &OnBody);
  api.HP_Set_FN_HttpAgent_OnChunkHeader(listener, &OnChunkHeader);
  api.HP_Set_FN_HttpAgent_OnChunkComplete(listener, &OnChunkComplete);
  api.HP_Set_FN_HttpAgent_OnMessageComplete(listener, &OnMessageComplete);
  api.HP_Set_FN_HttpAgent_OnUpgrade(listener, &OnUpgrade);
  api.HP_Set_FN_HttpAgent_OnParseError(listener, &OnParseError);
  api.HP_Set_FN_HttpAgent_OnWSMessageHeader(listener, &OnWSMessageHeader);
  api.HP_Set_FN_HttpAgent_OnWSMessageBody(listener, &OnWSMessageBody);
  api.HP_Set_FN_HttpAgent_OnWSMessageComplete(listener, &OnWSMessageComplete);
  agent = secure ? api.Create_HP_HttpsAgent(listener) : api.Create_HP_HttpAgent(listener);
  if (secure) {
    // Peer verification uses only the given CA; no certificate or key of its own is loaded.
    EXPECT_TRUE(api.HP_SSLAgent_SetupSSLContextByMemory(agent, SSL_VM_PEER, nullptr, nullptr,
                                                        nullptr, trustedCaPem.c_str()));
  }
  // The worker count is set before Start.
  api.HP_Agent_SetWorkerThreadCount(agent, workers);
  EXPECT_TRUE(api.HP_Agent_Start(agent, "0.0.0.0", TRUE));
}

AgentHarness::~AgentHarness() {
  if (agent) {
    // The agent is stopped, then destroyed with the function that matches its kind. The listener
    // goes last because the agent was built on it.
    api.HP_Agent_Stop(agent);
    if (secure) {
      api.Destroy_HP_HttpsAgent(agent);
    } else {
      api.Destroy_HP_HttpAgent(agent);
    }
  }
  if (listener) api.Destroy_HP_HttpAgentListener(listener);
  gHarness = nullptr;
}

HP_CONNID AgentHarness::Connect(unsigned short port, const char* host, PVOID extra) {
  // Stays 0 if the connect call fails; the EXPECT records the failure.
  HP_CONNID id = 0;
  EXPECT_TRUE(
      api.HP_Agent_ConnectWithExtraAndLocalAddressPort(agent, host, port, &id, extra, 0, nullptr));
  return id;
}

bool AgentHarness::SendText(HP_CONNID id, const std::string& text, bool masked) {
  // The fixed key is used only when masked is set; nullptr sends an unmasked frame. The frame is
  // final, with reserved bits 0 and opcode 1.
  static const BYTE kMask[4] = {0x5A, 0x3C, 0x96, 0xE1};
  return api.HP_HttpAgent_SendWSMessage(agent, id, TRUE, 0, 1, masked ? kMask : nullptr,
                                        reinterpret_cast<const BYTE*>(text.data()),
                                        static_cast<int>(text.size()), 0) != FALSE;
}

bool AgentHarness::SendUpgradeRequest(HP_CONNID id) {
  const HP_THeader headers[] = {{"Upgrade", "websocket"},
                                {"Connection", "Upgrade"},
                                {"Sec-WebSocket-Key", kWsKey},
                                {"Sec-WebSocket-Version", "13"}};
  // A WebSocket upgrade GET to `path`, with the fixed key and version 13, sent on the given
  // connection.
  return api.HP_HttpAgent_SendRequest(agent, id, "GET", path.c_str(), headers, 4, nullptr, 0) !=
         FALSE;
}

bool AgentHarness::WaitFor(HP_CONNID id, const std::function<bool(const ConnectionLog&)>& done,
                           std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is checked under mutex_ at the start and after each notify. operator[] creates
  // an empty log for an unseen id. It returns false when the timeout passes first.
  return changed_.wait_for(lock, timeout, [&] { return done(logs_[id]); });
}

bool AgentHarness::WaitUpgraded(HP_CONNID id) {
  return WaitFor(id,
                 [](const ConnectionLog& log) {
                   for (const auto& e : log.events) {
                     if (e == "upgrade") return true;
                   }
                   // A close also ends the wait, so a refused upgrade does not sit out the full
                   // timeout. HP_HttpAgent_IsUpgrade then gives the answer.
                   return log.closeCount > 0;
                 }) &&
         api.HP_HttpAgent_IsUpgrade(agent, id);
}

bool AgentHarness::WaitClosed(HP_CONNID id) {
  return WaitFor(id, [](const ConnectionLog& log) { return log.closeCount > 0; });
}

bool AgentHarness::WaitMessages(HP_CONNID id, size_t count) {
  return WaitFor(id, [count](const ConnectionLog& log) { return log.messages.size() >= count; });
}

bool AgentHarness::WaitConnectionCount(DWORD count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The connection count is not kept in the logs, so it is polled every 2 ms, for up to 20 s.
  while (api.HP_Agent_GetConnectionCount(agent) != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

ConnectionLog AgentHarness::Log(HP_CONNID id) {
  std::lock_guard lock(mutex_);
  // A copy taken under the lock, safe to read while callbacks go on. An unseen id yields an empty
  // log.
  return logs_[id];
}

int AgentHarness::ShutdownCount() {
  std::lock_guard lock(mutex_);
  return shutdowns_;
}

std::vector<std::string> AgentHarness::Violations() {
  std::lock_guard lock(mutex_);
  return violations_;
}

void AgentHarness::Record(HP_CONNID id, const std::string& event) {
  std::lock_guard lock(mutex_);
  logs_[id].events.push_back(event);
  // Wakes every WaitFor so each can recheck its predicate.
  changed_.notify_all();
}

void AgentHarness::Violation(const std::string& what) {
  std::lock_guard lock(mutex_);
  // No notify, since no wait depends on violations.
  violations_.push_back(what);
}

// ---- routines ----

En_HP_HandleResult AgentHarness::OnPrepareConnect(HP_Agent, HP_CONNID id, UINT_PTR) {
  Scope scope("OnPrepareConnect");
  gHarness->Record(id, "prepare");
  return HR_OK;
}

En_HP_HandleResult AgentHarness::OnConnect(HP_Agent, HP_CONNID id) {
  Scope scope("OnConnect");
  gHarness->Record(id, "connect");
  // connectResult lets a test choose OnConnect's answer.
  return gHarness->connectResult;
}

En_HP_HandleResult AgentHarness::OnHandShake(HP_Agent, HP_CONNID id) {
  Scope scope("OnHandShake");
  gHarness->Record(id, "handshake");
  // The upgrade request is sent from inside the callback. A refused send is kept as a violation.
  if (gHarness->upgradeOnHandShake && !gHarness->SendUpgradeRequest(id)) {
    gHarness->Violation("upgrade request refused");
  }
  return HR_OK;
}

En_HP_HandleResult AgentHarness::OnSend(HP_Agent, HP_CONNID, const BYTE*, int) {
  Scope scope("OnSend");
  return HR_OK;
}

En_HP_HandleResult AgentHarness::OnReceive(HP_Agent, HP_CONNID id, const BYTE* data, int length) {
  Scope scope("OnReceive");
  std::lock_guard lock(gHarness->mutex_);
  // Raw received bytes go into the same body string that OnBody fills, and each chunk adds a
  // "receive" event.
  gHarness->logs_[id].body.append(reinterpret_cast<const char*>(data), length);
  gHarness->logs_[id].events.push_back("receive");
  gHarness->changed_.notify_all();
  return HR_OK;
}

En_HP_HandleResult AgentHarness::OnClose(HP_Agent, HP_CONNID id, En_HP_SocketOperation operation,
                                         int error) {
  Scope scope("OnClose");
  // The close listener reads the connection's extra, as the core's does.
  PVOID extra = nullptr;
  // Read before mutex_ is taken, so the library call runs without holding the harness lock.
  if (!gHarness->api.HP_Agent_GetConnectionExtra(gHarness->agent, id, &extra)) {
    gHarness->Violation("extra unreadable in OnClose");
  }
  std::lock_guard lock(gHarness->mutex_);
  auto& log = gHarness->logs_[id];
  // mutex_ is already held here, so the violation is pushed directly; Violation would try to lock
  // the same non-recursive mutex again.
  if (++log.closeCount > 1) gHarness->violations_.push_back("second OnClose");
  log.closeOperation = operation;
  log.closeError = error;
  log.events.push_back("close");
  gHarness->changed_.notify_all();
  return HR_OK;
}

En_HP_HandleResult AgentHarness::OnShutdown(HP_Agent) {
  Scope scope("OnShutdown");
  std::lock_guard lock(gHarness->mutex_);
  ++gHarness->shutdowns_;
  return HR_OK;
}

En_HP_HttpParseResult AgentHarness::OnMessageBegin(HP_Http, HP_CONNID id) {
  Scope scope("OnMessageBegin");
  gHarness->Record(id, "begin");
  return HPR_OK;
}

En_HP_HttpParseResult AgentHarness::OnStatusLine(HP_Http, HP_CONNID id, USHORT status,
                                                 LPCSTR description) {
  Scope scope("OnStatusLine");
  // Recorded as, for example, "status 200 OK".
  gHarness->Record(id, "status " + std::to_string(status) + " " + description);
  return HPR_OK;
}

En_HP_HttpParseResult AgentHarness::OnHeader(HP_Http, HP_CONNID id, LPCSTR name, LPCSTR value) {
  Scope scope("OnHeader");
  gHarness->Record(id, std::string("header ") + name + ": " + value);
  return HPR_OK;
}

En_HP_HttpParseResult AgentHarness::OnHeadersComplete(HP_Http, HP_CONNID id) {
  Scope scope("OnHeadersComplete");
  gHarness->Record(id, "headers-complete");
  return HPR_OK;
}

En_HP_HttpParseResult AgentHarness::OnBody(HP_Http, HP_CONNID id, const BYTE* data, int length) {
  Scope scope("OnBody");
  std::lock_guard lock(gHarness->mutex_);
  // Body bytes are appended without an event; waits on the body are still woken.
  gHarness->logs_[id].body.append(reinterpret_cast<const char*>(data), length);
  gHarness->changed_.notify_all();
  return HPR_OK;
}

En_HP_HttpParseResult AgentHarness::OnChunkHeader(HP_Http, HP_CONNID id, int length) {
  Scope scope("OnChunkHeader");
  gHarness->Record(id, "chunk " + std::to_string(length));
  return HPR_OK;
}

En_HP_HttpParseResult AgentHarness::OnChunkComplete(HP_Http, HP_CONNID id) {
  Scope scope("OnChunkComplete");
  gHarness->Record(id, "chunk-complete");
  return HPR_OK;
}

En_HP_HttpParseResult AgentHarness::OnMessageComplete(HP_Http, HP_CONNID id) {
  Scope scope("OnMessageComplete");
  gHarness->Record(id, "message-complete");
  return HPR_OK;
}

En_HP_HttpParseResult AgentHarness::OnUpgrade(HP_Http, HP_CONNID id, En_HP_HttpUpgradeType type) {
  Scope scope("OnUpgrade");
  gHarness->Record(id, type == HUT_WEB_SOCKET ? "upgrade" : "upgrade-other");
  return HPR_OK;
}

En_HP_HttpParseResult AgentHarness::OnParseError(HP_Http, HP_CONNID id, int, LPCSTR) {
  Scope scope("OnParseError");
  gHarness->Record(id, "parse-error");
  return HPR_OK;
}

En_HP_HandleResult AgentHarness::OnWSMessageHeader(HP_Http, HP_CONNID id, BOOL final, BYTE reserved,
                                                   BYTE opCode, const BYTE* mask,
                                                   ULONGLONG length) {
  Scope scope("OnWSMessageHeader");
  std::lock_guard lock(gHarness->mutex_);
  auto& log = gHarness->logs_[id];
  // Each header starts a fresh current message, dropping whatever the previous one had collected.
  log.current = WsMessage{};
  log.current.final = final != FALSE;
  log.current.reserved = reserved;
  log.current.opCode = opCode;
  log.current.masked = mask != nullptr;
  log.current.headerLength = length;
  return HR_OK;
}

En_HP_HandleResult AgentHarness::OnWSMessageBody(HP_Http, HP_CONNID id, const BYTE* data,
                                                 int length) {
  Scope scope("OnWSMessageBody");
  std::lock_guard lock(gHarness->mutex_);
  auto& payload = gHarness->logs_[id].current.payload;
  payload.insert(payload.end(), data, data + length);
  return HR_OK;
}

En_HP_HandleResult AgentHarness::OnWSMessageComplete(HP_Http sender, HP_CONNID id) {
  Scope scope("OnWSMessageComplete");
  BOOL final = FALSE;
  BYTE reserved = 0, opCode = 0;
  LPCBYTE mask = nullptr;
  // remain starts at 1, so a call that leaves it unwritten fails the remain == 0 check.
  ULONGLONG length = 0, remain = 1;
  const bool stateOk = gHarness->api.HP_HttpAgent_GetWSMessageState(
      sender, id, &final, &reserved, &opCode, &mask, &length, &remain);
  {
    std::lock_guard lock(gHarness->mutex_);
    auto& log = gHarness->logs_[id];
    WsMessage message = log.current;
    message.thread = std::this_thread::get_id();
    // The message matches only if the library's reported state equals the header recorded earlier,
    // nothing remains, and the collected payload has the announced length.
    message.stateMatched = stateOk && (final != FALSE) == message.final &&
                           opCode == message.opCode && reserved == message.reserved &&
                           length == message.headerLength && remain == 0 &&
                           length == message.payload.size();
    log.messages.push_back(std::move(message));
    gHarness->changed_.notify_all();
  }
  // Called after mutex_ is released, so afterMessage may use harness methods that lock it.
  if (gHarness->afterMessage) gHarness->afterMessage(id);
  // && binds tighter than ?:, so HR_ERROR is returned only for a close frame (opcode 8) when
  // closeOnCloseFrame is set and the state was read.
  return gHarness->closeOnCloseFrame && stateOk && opCode == 8 ? HR_ERROR : HR_OK;
}

}  // namespace hpsocket4c_test
