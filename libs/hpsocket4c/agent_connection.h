// One outgoing connection of the HTTP agent. Everything that touches the socket or
// fires a callback runs on the connection's strand; API calls from other threads
// only queue work onto it, so no callback ever runs inside an API call.
#pragma once

#include <atomic>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libs/hpsocket4c/connection_base.h"
#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/tls.h"
#include "libs/hpsocket4c/ws_frame.h"

namespace hpsocket4c {

class Agent;
class ResponseParser;

class Connection : public ConnectionBase,
                   public std::enable_shared_from_this<Connection>,
                   private WsFrameReader::Sink {
 public:
  enum class Mode { kConnecting, kRaw, kHttp, kWebSocket, kTunnel, kClosed };

  Connection(Agent& agent, HP_CONNID id, std::string remoteHost, USHORT remotePort, PVOID extra,
             std::string localAddress, USHORT localPort);
  ~Connection();

  HP_CONNID Id() const { return id_; }

  // Connecting: asynchronously on the strand, or blocking on the caller's thread.
  void BeginAsyncConnect();
  bool ConnectBlocking();  // then BeginAfterConnect()
  void BeginAfterConnect();

  // Thread-safe entry points; each only queues work onto the strand.
  bool SendBytes(std::vector<uint8_t> bytes);
  bool SendHttpRequest(const char* method, const char* path, const HP_THeader* headers,
                       int headerCount, const BYTE* body, int length);
  bool SendChunk(const BYTE* data, int length, const char* extensions);
  bool SendWsFrame(bool final, BYTE reserved, BYTE opCode, const BYTE* mask, const BYTE* data,
                   int length, ULONGLONG bodyLength);
  void Disconnect(bool force);
  bool PauseReceive(bool pause);
  bool StartHttp();
  bool StartHandShake();

  // Thread-safe getters; the shared ones are in ConnectionBase.
  bool IsPaused() const { return paused_.load(); }
  bool IsUpgraded() const { return upgraded_.load(); }
  PVOID Extra() const { return reinterpret_cast<PVOID>(extra_.load()); }
  void SetExtra(PVOID extra) { extra_ = reinterpret_cast<uintptr_t>(extra); }
  const std::string& RemoteHost() const { return remoteHost_; }
  USHORT RemotePort() const { return remotePort_; }

  // The current response (valid until the next response begins).
  USHORT StatusCode();
  LPCSTR CookieValue(const char* name);

 private:
  friend class ResponseParser;

  struct PendingRequest {
    std::string method;
    std::string webSocketKey;  // empty when the request asked for no upgrade
  };

  // Strand-side steps.
  void TryEndpoint(std::vector<boost::asio::ip::tcp::endpoint> endpoints, size_t index,
                   boost::system::error_code lastError);
  bool OpenAndBind(const boost::asio::ip::tcp::endpoint& remote, boost::system::error_code& ec);
  void OnConnected();
  void OnHandShakeDone();
  void Read();
  void OnRead(const boost::system::error_code& ec, size_t length);
  bool Consume(const uint8_t* data, size_t length);
  bool ConsumeHttp(const uint8_t* data, size_t length, size_t* used);
  bool FinishHttpAtEof();
  void HttpFailed(int code, const std::string& description);
  void Write();
  void OnWritten(const boost::system::error_code& ec, size_t length);
  void Close(En_HP_SocketOperation operation, int errorCode);
  void RecordAddresses();
  void ResetResponse();

  // Frames of the WebSocket stream.
  bool OnFrameHeader(const WsFrameState& state) override;
  bool OnFrameBody(const uint8_t* data, size_t length) override;
  bool OnFrameComplete() override;
  void OnFrameError(const char* reason) override;

  bool Enqueue(std::vector<uint8_t> bytes, bool requireWebSocket, bool refuseWebSocket);
  // With mutex_ held and the send queue idle: true when the socket took every
  // byte at once; otherwise `bytes` keeps what is left to queue.
  bool WriteNow(std::vector<uint8_t>& bytes);

  // The callbacks; each answers false when the connection must close.
  bool Handle(En_HP_HandleResult result) const { return result != HR_ERROR; }
  bool Parse(En_HP_HttpParseResult result) const { return result != HPR_ERROR; }

  Agent& agent_;
  const HP_CONNID id_;
  boost::asio::io_context& loop_;
  boost::asio::io_context::strand strand_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::ip::tcp::resolver resolver_;
  // The HTTPS agent's session over socket_, made once the socket is connected.
  std::optional<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> tls_;
  bool handShaking_ = false;  // strand-only
  const std::string remoteHost_;
  const std::string localBindAddress_;
  const USHORT localBindPort_;
  std::atomic<uintptr_t> extra_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> upgraded_{false};

  // Strand-only state.
  std::atomic<Mode> mode_{Mode::kConnecting};
  bool reading_ = false;
  bool closed_ = false;
  bool failing_ = false;  // a protocol error's close frame is on its way
  std::vector<uint8_t> readBuffer_;
  std::vector<uint8_t> heldBack_;  // read before a pause took effect
  std::string httpPending_;        // bytes the HTTP parser has not taken yet
  std::unique_ptr<ResponseParser> parser_;
  WsFrameReader frameReader_;

  // Guarded by mutex_, besides what ConnectionBase holds.
  std::deque<PendingRequest> requests_;
  USHORT statusCode_ = 0;
  int nativeSocket_ = -1;  // while open: the socket's descriptor, for WriteNow
  // What OnClose reports when a graceful close ends after the last write.
  En_HP_SocketOperation closeOperation_ = SO_CLOSE;
  int closeError_ = 0;
  NameValues cookieJar_;  // cookies sent back when the agent uses cookies
};

}  // namespace hpsocket4c
