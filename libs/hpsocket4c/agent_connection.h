// One outgoing connection of the HTTP agent. Everything that touches the socket or
// fires a callback runs on the connection's strand; API calls from other threads
// only queue work onto it, so no callback ever runs inside an API call. The one
// exception is a caller that takes the receiving of a plain WebSocket connection
// (TakeReceive): while it holds it, reading and the frame callbacks run on its
// thread instead, and the loop does not read.
#pragma once

#include <atomic>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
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

  // Receiving on a caller's thread, for a plain WebSocket connection whose loop
  // is not reading it at the moment. TakeReceive hands the receiving to the
  // calling thread (false: not possible now); the holder then receives with
  // ReceiveOnCaller and gives it back with ReleaseReceive, which lets the loop
  // read again (and close the connection, when a close came meanwhile).
  // ReceiveOnCaller waits up to `waitMs` for bytes and handles what one read
  // brings: kCallerReceived, kCallerNothing (time-out, or woken by
  // WakeReceiver), kCallerEnded (the connection is closing or the calling
  // thread does not hold the receiving).
  static constexpr int kCallerReceived = CRR_RECEIVED;
  static constexpr int kCallerNothing = CRR_NOTHING;
  static constexpr int kCallerEnded = CRR_ENDED;
  bool TakeReceive();
  int ReceiveOnCaller(DWORD waitMs);
  bool ReleaseReceive();
  // Ends the wait of the caller that holds the receiving, if any.
  void WakeReceiver();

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
  // After a piece went out: the send listener hears of it, and the last piece
  // of a graceful disconnect closes. False once the connection closed.
  bool FinishWrite(const SendQueue::Written& written);
  void Close(En_HP_SocketOperation operation, int errorCode);
  // Close from whoever reads: at once on the strand, held for the caller's
  // ReleaseReceive on a caller's thread.
  void CloseFromReader(En_HP_SocketOperation operation, int errorCode);

  // A plain WebSocket connection leaves the loop's reactor once upgraded; its
  // loop then waits on the socket's watch (socket_watch.h) instead.
  enum class Reader { kLoop, kLoopBusy, kCaller };
  enum class ReadOutcome { kNothing, kSome, kFull, kEnded };
  bool EnterDirectMode();
  void WatchNext();
  void OnWatch(const boost::system::error_code& ec);
  // With readerMutex_ held: enables the watch for what the loop waits for now
  // (`evenIfNothing`: also when that is nothing, to end a wait for bytes).
  void ArmWatch(bool evenIfNothing);
  ReadOutcome ReadOnce();
  void WriteDirect();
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

  // Strand-only state (or the receiving holder's, for the reading state).
  std::atomic<Mode> mode_{Mode::kConnecting};
  bool reading_ = false;
  bool closed_ = false;
  bool failing_ = false;  // a protocol error's close frame is on its way
  std::vector<uint8_t> readBuffer_;
  std::vector<uint8_t> heldBack_;  // read before a pause took effect
  std::string httpPending_;        // bytes the HTTP parser has not taken yet
  std::unique_ptr<ResponseParser> parser_;
  WsFrameReader frameReader_;
  bool readingOnCaller_ = false;  // the receiving holder's: a caller reads now

  // Direct mode (set once on the strand, under mutex_): the socket is
  // directFd_, no longer socket_'s; its loop waits on the watch.
  std::atomic<bool> direct_{false};
  int directFd_ = -1;
  std::optional<boost::asio::posix::stream_descriptor> watchWait_;  // strand-only
  bool watching_ = false;  // strand-only: a wait on the watch is under way

  // Who receives, guarded by readerMutex_ (taken after mutex_, never before).
  std::mutex readerMutex_;
  Reader reader_ = Reader::kLoop;
  int watchFd_ = -1;          // -1 once closed
  bool writeWanted_ = false;  // the strand waits until the socket takes more
  bool readStopped_ = false;  // nothing more is read (a close is under way)
  int callerWake_ = -1;       // the holding caller's wake descriptor
  // A close that came while a caller held the receiving, run on its release.
  std::optional<std::pair<En_HP_SocketOperation, int>> heldClose_;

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
