// One accepted connection of the HTTP server. Everything that touches the socket or
// fires a callback runs on the connection's strand; API calls from other threads only
// queue work onto it, so no callback ever runs inside an API call.
#pragma once

#include <atomic>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libs/hpsocket4c/connection_base.h"
#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/tls.h"
#include "libs/hpsocket4c/ws_frame.h"

namespace hpsocket4c {

class Server;
class RequestParser;

class ServerConnection : public ConnectionBase,
                         public std::enable_shared_from_this<ServerConnection>,
                         private WsFrameReader::Sink {
 public:
  enum class Mode { kAccepting, kRaw, kHttp, kWebSocket, kTunnel, kClosed };

  ServerConnection(Server& server, HP_CONNID id, boost::asio::ip::tcp::socket socket,
                   std::shared_ptr<TlsContext> tls);
  ~ServerConnection();

  HP_CONNID Id() const { return id_; }

  // Fires OnAccept, runs the TLS handshake of a secure server, then reads.
  void Begin();

  // Thread-safe entry points; each only queues work onto the strand.
  bool SendBytes(std::vector<uint8_t> bytes);
  bool SendResponse(USHORT status, const char* reason, const HP_THeader* headers, int headerCount,
                    const BYTE* body, int length);
  bool SendChunk(const BYTE* data, int length, const char* extensions);
  bool SendWsFrame(bool final, BYTE reserved, BYTE opCode, const BYTE* data, int length,
                   ULONGLONG bodyLength);
  void Disconnect(bool force);
  // Closes once everything queued has gone out.
  void Release() { Disconnect(false); }
  bool PauseReceive(bool pause);
  bool StartHttp();
  bool StartHandShake();

  // Thread-safe getters; the shared ones are in ConnectionBase.
  bool IsPaused() const { return paused_.load(); }
  bool IsUpgraded() const { return upgraded_.load(); }
  PVOID Extra() const { return reinterpret_cast<PVOID>(extra_.load()); }
  void SetExtra(PVOID extra) { extra_ = reinterpret_cast<uintptr_t>(extra); }

  // The current request (valid until the next request begins).
  LPCSTR Method();
  USHORT UrlFieldSet();
  LPCSTR UrlField(En_HP_HttpUrlField field);
  LPCSTR CookieValue(const char* name);

 private:
  friend class RequestParser;

  // Strand-side steps.
  void OnHandShakeDone();
  void Read();
  void OnRead(const boost::system::error_code& ec, size_t length);
  bool Consume(const uint8_t* data, size_t length);
  bool ParsePending();
  bool FinishHttpAtEof();
  void HttpFailed(int code, const std::string& description);
  void Resume();
  void Write();
  void OnWritten(const boost::system::error_code& ec, size_t length);
  void Close(En_HP_SocketOperation operation, int errorCode);
  void ResetRequest();

  bool OnFrameHeader(const WsFrameState& state) override;
  bool OnFrameBody(const uint8_t* data, size_t length) override;
  bool OnFrameComplete() override;
  void OnFrameError(const char* reason) override;

  bool Enqueue(std::vector<uint8_t> bytes, bool requireWebSocket, bool refuseWebSocket);

  bool Handle(En_HP_HandleResult result) const { return result != HR_ERROR; }
  bool Parse(En_HP_HttpParseResult result) const { return result != HPR_ERROR; }

  Server& server_;
  const HP_CONNID id_;
  boost::asio::io_context::strand strand_;
  TransportStream stream_;
  std::shared_ptr<TlsContext> tls_;
  std::atomic<uintptr_t> extra_{0};
  std::atomic<bool> paused_{false};
  std::atomic<bool> upgraded_{false};

  // Strand-only state.
  std::atomic<Mode> mode_{Mode::kAccepting};
  bool handShaken_ = false;
  bool reading_ = false;
  bool closed_ = false;
  std::vector<uint8_t> readBuffer_;
  std::string httpPending_;  // bytes the HTTP parser has not taken yet
  std::unique_ptr<RequestParser> parser_;
  WsFrameReader frameReader_;

  // The request line's parts; fresh for every request, kept for readers like
  // the header lists.
  struct RequestLine {
    std::string method;
    std::string urlFields[HUF_MAX];
    USHORT urlFieldSet = 0;
  };

  // Guarded by mutex_, besides what ConnectionBase holds.
  std::shared_ptr<RequestLine> requestLine_ = std::make_shared<RequestLine>();
};

}  // namespace hpsocket4c
