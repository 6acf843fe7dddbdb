// The HTTP server: one listening socket on a Boost.Asio io_context served by worker
// threads, each accepted connection on a strand of its own, with HTTP request parsing
// (Boost.Beast), answers, raw bytes after a non-WebSocket upgrade, WebSocket frames
// after a WebSocket one, and TLS for the HTTPS server.
#pragma once

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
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

class ServerConnection;

// The routines that receive a server's events; set at any time, read on every event.
struct ServerListener {
  std::atomic<HP_FN_HttpServer_OnPrepareListen> onPrepareListen{nullptr};
  std::atomic<HP_FN_HttpServer_OnAccept> onAccept{nullptr};
  std::atomic<HP_FN_HttpServer_OnHandShake> onHandShake{nullptr};
  std::atomic<HP_FN_HttpServer_OnSend> onSend{nullptr};
  std::atomic<HP_FN_HttpServer_OnReceive> onReceive{nullptr};
  std::atomic<HP_FN_HttpServer_OnClose> onClose{nullptr};
  std::atomic<HP_FN_HttpServer_OnShutdown> onShutdown{nullptr};
  std::atomic<HP_FN_HttpServer_OnMessageBegin> onMessageBegin{nullptr};
  std::atomic<HP_FN_HttpServer_OnRequestLine> onRequestLine{nullptr};
  std::atomic<HP_FN_HttpServer_OnHeader> onHeader{nullptr};
  std::atomic<HP_FN_HttpServer_OnHeadersComplete> onHeadersComplete{nullptr};
  std::atomic<HP_FN_HttpServer_OnBody> onBody{nullptr};
  std::atomic<HP_FN_HttpServer_OnChunkHeader> onChunkHeader{nullptr};
  std::atomic<HP_FN_HttpServer_OnChunkComplete> onChunkComplete{nullptr};
  std::atomic<HP_FN_HttpServer_OnMessageComplete> onMessageComplete{nullptr};
  std::atomic<HP_FN_HttpServer_OnUpgrade> onUpgrade{nullptr};
  std::atomic<HP_FN_HttpServer_OnParseError> onParseError{nullptr};
  std::atomic<HP_FN_HttpServer_OnWSMessageHeader> onWSMessageHeader{nullptr};
  std::atomic<HP_FN_HttpServer_OnWSMessageBody> onWSMessageBody{nullptr};
  std::atomic<HP_FN_HttpServer_OnWSMessageComplete> onWSMessageComplete{nullptr};
};

// Stored settings; most only matter to HP-Socket's own memory pools and are kept so
// that callers read back what they set.
struct ServerSettings {
  std::atomic<En_HP_SendPolicy> sendPolicy{SP_PACK};
  std::atomic<En_HP_OnSendSyncPolicy> onSendSyncPolicy{OSSP_NONE};
  std::atomic<DWORD> freeSocketObjLockTime{60 * 1000};
  std::atomic<DWORD> freeSocketObjPool{600};
  std::atomic<DWORD> freeBufferObjPool{2048};
  std::atomic<DWORD> freeSocketObjHold{1800};
  std::atomic<DWORD> freeBufferObjHold{6144};
  std::atomic<DWORD> maxConnectionCount{10000};
  std::atomic<DWORD> workerThreadCount{0};  // 0: 2 × processors + 2
  std::atomic<BOOL> markSilence{TRUE};
  std::atomic<BOOL> httpAutoStart{TRUE};
  std::atomic<En_HP_HttpVersion> localVersion{HV_1_1};
  std::atomic<DWORD> releaseDelay{3000};
  std::atomic<BOOL> sslAutoHandShake{TRUE};
};

class Server {
 public:
  Server(ServerListener* listener, bool secure);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  BOOL Start(LPCSTR bindAddress, USHORT port);
  BOOL Stop();
  BOOL Disconnect(HP_CONNID connId, BOOL force);
  BOOL DisconnectOlderThan(DWORD periodMs, BOOL force, bool bySilence);

  std::shared_ptr<ServerConnection> Find(HP_CONNID connId);
  std::vector<HP_CONNID> ConnectionIds();
  DWORD ConnectionCount();
  En_HP_ServiceState State() const { return state_.load(); }
  bool ListenAddress(std::string* address, USHORT* port);

  En_HP_SocketError LastError() const { return lastError_.load(); }
  LPCSTR LastErrorDesc() const;
  void SetLastError(En_HP_SocketError error) { lastError_ = error; }

  bool Secure() const { return secure_; }
  BOOL SetupTls(int verifyMode, const char* certificate, const char* key, const char* password,
                const char* ca, bool byMemory);
  void CleanupTls();
  std::shared_ptr<TlsContext> Tls();

  HP_Server Handle() { return this; }
  ServerListener& Listener() { return *listener_; }
  ServerSettings& Settings() { return settings_; }
  boost::asio::io_context& Io() { return io_; }

  // Called by a connection on its strand after its OnClose returned.
  void Remove(HP_CONNID connId);

 private:
  bool IsWorkerThread() const;
  void Accept();

  ServerListener* listener_;
  const bool secure_;
  ServerSettings settings_;
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> workers_;
  boost::asio::io_context::strand acceptStrand_;  // the acceptor is used only on it
  std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
  std::optional<boost::asio::steady_timer> acceptPause_;  // used only on acceptStrand_
  std::atomic<En_HP_ServiceState> state_{SS_STOPPED};
  std::atomic<En_HP_SocketError> lastError_{SE_OK};
  std::atomic<HP_CONNID> lastId_{0};

  std::mutex startStopMutex_;  // one start or stop at a time
  std::mutex mutex_;           // guards connections_, the listen address and the TLS context
  std::condition_variable allClosed_;
  std::unordered_map<HP_CONNID, std::shared_ptr<ServerConnection>> connections_;
  std::string listenAddress_;
  USHORT listenPort_ = 0;
  std::shared_ptr<TlsContext> tls_;
};

}  // namespace hpsocket4c
