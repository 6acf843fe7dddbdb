// The HTTP agent: many outgoing connections served by worker threads, each worker
// running an event loop of its own and each connection living on one loop, with
// HTTP response parsing (Boost.Beast), the WebSocket upgrade and WebSocket frames.
#pragma once

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/tls.h"

namespace hpsocket4c {

class Connection;

// The routines that receive an agent's events; set at any time, read on every event.
struct AgentListener {
  std::atomic<HP_FN_HttpAgent_OnPrepareConnect> onPrepareConnect{nullptr};
  std::atomic<HP_FN_HttpAgent_OnConnect> onConnect{nullptr};
  std::atomic<HP_FN_HttpAgent_OnHandShake> onHandShake{nullptr};
  std::atomic<HP_FN_HttpAgent_OnSend> onSend{nullptr};
  std::atomic<HP_FN_HttpAgent_OnReceive> onReceive{nullptr};
  std::atomic<HP_FN_HttpAgent_OnClose> onClose{nullptr};
  std::atomic<HP_FN_HttpAgent_OnShutdown> onShutdown{nullptr};
  std::atomic<HP_FN_HttpAgent_OnMessageBegin> onMessageBegin{nullptr};
  std::atomic<HP_FN_HttpAgent_OnStatusLine> onStatusLine{nullptr};
  std::atomic<HP_FN_HttpAgent_OnHeader> onHeader{nullptr};
  std::atomic<HP_FN_HttpAgent_OnHeadersComplete> onHeadersComplete{nullptr};
  std::atomic<HP_FN_HttpAgent_OnBody> onBody{nullptr};
  std::atomic<HP_FN_HttpAgent_OnChunkHeader> onChunkHeader{nullptr};
  std::atomic<HP_FN_HttpAgent_OnChunkComplete> onChunkComplete{nullptr};
  std::atomic<HP_FN_HttpAgent_OnMessageComplete> onMessageComplete{nullptr};
  std::atomic<HP_FN_HttpAgent_OnUpgrade> onUpgrade{nullptr};
  std::atomic<HP_FN_HttpAgent_OnParseError> onParseError{nullptr};
  std::atomic<HP_FN_HttpAgent_OnWSMessageHeader> onWSMessageHeader{nullptr};
  std::atomic<HP_FN_HttpAgent_OnWSMessageBody> onWSMessageBody{nullptr};
  std::atomic<HP_FN_HttpAgent_OnWSMessageComplete> onWSMessageComplete{nullptr};
};

// Stored settings; most only matter to HP-Socket's own memory pools and are kept so
// that callers read back what they set.
struct AgentSettings {
  std::atomic<En_HP_SendPolicy> sendPolicy{SP_PACK};
  std::atomic<En_HP_OnSendSyncPolicy> onSendSyncPolicy{OSSP_NONE};
  std::atomic<DWORD> freeSocketObjLockTime{60 * 1000};
  std::atomic<DWORD> freeSocketObjPool{100};
  std::atomic<DWORD> freeBufferObjPool{300};
  std::atomic<DWORD> freeSocketObjHold{300};
  std::atomic<DWORD> freeBufferObjHold{900};
  std::atomic<DWORD> maxConnectionCount{10000};
  std::atomic<DWORD> workerThreadCount{0};  // 0: 2 × processors + 2
  std::atomic<BOOL> markSilence{TRUE};
  std::atomic<BOOL> httpAutoStart{TRUE};
  std::atomic<En_HP_HttpVersion> localVersion{HV_1_1};
  std::atomic<BOOL> useCookie{FALSE};
  std::atomic<BOOL> sslAutoHandShake{TRUE};
};

class Agent {
 public:
  explicit Agent(AgentListener* listener, bool secure = false);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  BOOL Start(LPCSTR bindAddress, BOOL asyncConnect);
  BOOL Stop();
  BOOL Connect(LPCSTR remoteAddress, USHORT port, HP_CONNID* connId, PVOID extra, USHORT localPort,
               LPCSTR localAddress);
  BOOL Disconnect(HP_CONNID connId, BOOL force);
  BOOL DisconnectOlderThan(DWORD periodMs, BOOL force, bool bySilence);

  std::shared_ptr<Connection> Find(HP_CONNID connId);
  std::vector<HP_CONNID> ConnectionIds();
  // Ends the wait of every caller that holds a connection's receiving.
  void WakeReceivers();
  DWORD ConnectionCount();
  En_HP_ServiceState State() const { return state_.load(); }

  En_HP_SocketError LastError() const { return lastError_.load(); }
  LPCSTR LastErrorDesc() const;
  void SetLastError(En_HP_SocketError error) { lastError_ = error; }

  HP_Agent Handle() { return this; }
  AgentListener& Listener() { return *listener_; }
  AgentSettings& Settings() { return settings_; }
  // The loop a new connection lives on: the workers' loops in turn.
  boost::asio::io_context& NextIo();
  const std::string& BindAddress() const { return bindAddress_; }

  // The HTTPS agent: every connection runs TLS over its socket with the agent's context.
  bool Secure() const { return secure_; }
  BOOL SetupTls(int verifyMode, const char* certificate, const char* key, const char* password,
                const char* ca, bool byMemory);
  void CleanupTls();
  std::shared_ptr<TlsContext> Tls();
  bool VerifiesHost();

  // Called by a connection on its strand after its OnClose returned.
  void Remove(HP_CONNID connId);

 private:
  bool IsWorkerThread() const;
  void StopWorkers();

  AgentListener* listener_;
  const bool secure_;
  AgentSettings settings_;
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  // One loop per worker: a connection's reads, writes and callbacks all run on
  // the thread of its loop, so handing a message on never wakes another thread.
  // Loops are only added, never dropped before the agent goes: a connection
  // keeps its loop for its whole life, across a stop and a start.
  std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
  std::vector<WorkGuard> works_;
  std::vector<std::thread> workers_;  // workers_[i] runs loops_[i]
  std::atomic<size_t> nextLoop_{0};
  std::string bindAddress_;
  bool asyncConnect_ = true;
  std::atomic<En_HP_ServiceState> state_{SS_STOPPED};
  std::atomic<En_HP_SocketError> lastError_{SE_OK};
  std::atomic<HP_CONNID> lastId_{0};

  std::mutex startStopMutex_;  // one start or stop at a time
  std::mutex mutex_;           // guards connections_
  std::condition_variable allClosed_;
  std::unordered_map<HP_CONNID, std::shared_ptr<Connection>> connections_;
  std::shared_ptr<TlsContext> tls_;  // guarded by mutex_
  bool verifyHost_ = false;          // guarded by mutex_
};

}  // namespace hpsocket4c
