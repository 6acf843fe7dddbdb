/*
 * A client connection of an HTTP/WebSocket agent. It resolves and connects (asynchronously, or
 * blocking on the caller), can wrap the socket in TLS, reads bytes and hands them, by mode, to raw
 * listener callbacks, an HTTP response parser or a WebSocket frame reader, and writes a send
 * queue. Work on the loop side runs on strand_, while senders on other threads go through mutex_
 * and post Write to the strand. A plain WebSocket connection can move into direct mode: the socket
 * is released from asio, watched through a separate watch descriptor, and read by the loop or,
 * between TakeReceive and ReleaseReceive, by a caller thread through ReceiveOnCaller. Close sets
 * closed_, reports onClose and removes the connection from the agent.
 */
#include "libs/hpsocket4c/agent_connection.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

#include "libs/hpsocket4c/http_agent.h"
#include "libs/hpsocket4c/response_parser.h"
#include "libs/hpsocket4c/socket_watch.h"

namespace hpsocket4c {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// One buffer serves both asio reads and direct recv calls; a direct read that fills all 64 KiB
// counts as kFull, so the watch loop reads again at once.
constexpr size_t kReadBufferSize = 64 * 1024;
// Reads of a full buffer in a row before the loop lets its other connections go.
constexpr int kReadsPerWake = 16;

// A client's frames are masked with a key the server cannot guess (RFC 6455 10.3).
// Only the library's own frames use it (a protocol error's close), so the
// cost of the system source does not matter.
void RandomMask(uint8_t (&mask)[4]) {
  // A fresh random_device per call; its 32 bits are copied as they lie into the four mask bytes.
  const uint32_t bits = std::random_device{}();
  std::memcpy(mask, &bits, sizeof mask);
}

}  // namespace

// Each connection is tied to the io context the agent hands out through NextIo(); strand_, socket_
// and resolver_ are all bound to it, so every handler of this connection runs on that one loop.
Connection::Connection(Agent& agent, HP_CONNID id, std::string remoteHost, USHORT remotePort,
                       PVOID extra, std::string localAddress, USHORT localPort)
    : ConnectionBase(remotePort),
      agent_(agent),
      id_(id),
      loop_(agent.NextIo()),
      strand_(loop_),
      socket_(loop_),
      resolver_(loop_),
      remoteHost_(std::move(remoteHost)),
      localBindAddress_(std::move(localAddress)),
      localBindPort_(localPort),
      extra_(reinterpret_cast<uintptr_t>(extra)),
      readBuffer_(kReadBufferSize) {}

// directFd_ is set only in direct mode, after socket_ has released the descriptor, so asio no
// longer closes it; Close normally closes it and leaves -1, and this catches any other case.
Connection::~Connection() {
  if (directFd_ >= 0) ::close(directFd_);
}

// ---- connecting ----

bool Connection::OpenAndBind(const tcp::endpoint& remote, error_code& ec) {
  error_code ignored;
  // Every attempt starts from a fresh socket: the socket of a previous endpoint, failed or half
  // open, is closed first and its error ignored.
  socket_.close(ignored);
  socket_.open(remote.protocol(), ec);
  if (ec) return false;
  std::string address = localBindAddress_;
  if (address.empty()) {
    const std::string& agentBind = agent_.BindAddress();
    if (agentBind != "0.0.0.0" && agentBind != "::") address = agentBind;
  }
  // A bind happens only when an address or a port is given; with a port alone the wildcard of the
  // remote's family is used, e.g. port 5000 toward an IPv6 peer binds [::]:5000.
  if (!address.empty() || localBindPort_ != 0) {
    asio::ip::address local =
        address.empty()
            ? (remote.address().is_v6() ? asio::ip::address(asio::ip::address_v6::any())
                                        : asio::ip::address(asio::ip::address_v4::any()))
            : asio::ip::make_address(address, ec);
    if (ec) return false;
    // A bind address of the other family cannot reach this endpoint; the error makes TryEndpoint
    // or ConnectBlocking move on to the next endpoint.
    if (local.is_v6() != remote.address().is_v6()) {
      ec = asio::error::address_family_not_supported;
      return false;
    }
    // SO_REUSEADDR lets a fixed local port be bound again while an earlier connection on it
    // lingers in TIME_WAIT; a failure to set it is ignored.
    socket_.set_option(tcp::socket::reuse_address(true), ignored);
    socket_.bind(tcp::endpoint(local, localBindPort_), ec);
    if (ec) return false;
  }
  // Nagle's algorithm is turned off so small requests and frames go out at once; a failure here
  // does not stop the connect.
  socket_.set_option(tcp::no_delay(true), ignored);
  return true;
}

// The whole connect runs on the strand; an IP literal skips the resolver, and a name is resolved
// asynchronously, with a resolve failure closed as SO_CONNECT carrying the resolver's error.
void Connection::BeginAsyncConnect() {
  asio::post(strand_, [self = shared_from_this()] {
    // Close may have run between the post and this task, so every strand step checks closed_
    // before touching the socket.
    if (self->closed_) return;
    error_code ec;
    auto address = asio::ip::make_address(self->remoteHost_, ec);
    if (!ec) {
      self->TryEndpoint({tcp::endpoint(address, self->remotePort_)}, 0, {});
      return;
    }
    self->resolver_.async_resolve(
        self->remoteHost_, std::to_string(self->remotePort_),
        asio::bind_executor(self->strand_,
                            [self](const error_code& error, tcp::resolver::results_type results) {
                              if (self->closed_) return;
                              if (error) {
                                self->Close(SO_CONNECT, error.value());
                                return;
                              }
                              std::vector<tcp::endpoint> endpoints;
                              // Endpoints keep the resolver's order; TryEndpoint walks them one
                              // after another.
                              for (const auto& entry : results)
                                endpoints.push_back(entry.endpoint());
                              self->TryEndpoint(std::move(endpoints), 0, {});
                            }));
  });
}

// Tries endpoints from index onward; lastError carries the latest failure so the final close
// reports it, and when there was none the close reports ECONNREFUSED.
void Connection::TryEndpoint(std::vector<tcp::endpoint> endpoints, size_t index,
                             error_code lastError) {
  // An endpoint whose socket cannot be opened or bound is skipped without a connect attempt, and
  // its error becomes lastError.
  for (; index < endpoints.size(); ++index) {
    if (OpenAndBind(endpoints[index], lastError)) break;
  }
  if (index >= endpoints.size()) {
    Close(SO_CONNECT, lastError ? lastError.value() : ECONNREFUSED);
    return;
  }
  // onPrepareConnect sees the raw socket after bind and before connect; a refusing answer closes
  // with ECANCELED.
  if (auto fn = agent_.Listener().onPrepareConnect.load()) {
    if (!Handle(fn(agent_.Handle(), id_, static_cast<UINT_PTR>(socket_.native_handle())))) {
      Close(SO_CONNECT, ECANCELED);
      return;
    }
  }
  tcp::endpoint target = endpoints[index];
  // The endpoint list moves into the handler, so a failed connect continues at index + 1 with this
  // attempt's error as lastError.
  socket_.async_connect(target, asio::bind_executor(strand_, [self = shared_from_this(),
                                                              endpoints = std::move(endpoints),
                                                              index](const error_code& ec) mutable {
                          if (self->closed_) return;
                          if (ec) {
                            self->TryEndpoint(std::move(endpoints), index + 1, ec);
                            return;
                          }
                          self->OnConnected();
                        }));
}

// The synchronous twin of BeginAsyncConnect on the caller's thread: same endpoint order, but it
// fires no listener and reports failure only by returning false, leaving the socket closed;
// OnConnected's events come only through BeginAfterConnect.
bool Connection::ConnectBlocking() {
  error_code ec;
  std::vector<tcp::endpoint> endpoints;
  auto address = asio::ip::make_address(remoteHost_, ec);
  if (!ec) {
    endpoints.emplace_back(address, remotePort_);
  } else {
    auto results = resolver_.resolve(remoteHost_, std::to_string(remotePort_), ec);
    if (ec) return false;
    for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  }
  for (const auto& endpoint : endpoints) {
    if (!OpenAndBind(endpoint, ec)) continue;
    socket_.connect(endpoint, ec);
    if (ec) continue;
    // Connected when the call returns, as a blocking connect promises; the events
    // follow on the workers.
    RecordAddresses();
    // Open state is set under mutex_, as in OnConnected, so senders checking AcceptsSends see a
    // consistent connection.
    std::lock_guard lock(mutex_);
    open_ = true;
    nativeSocket_ = socket_.native_handle();
    connectTime_ = lastReceiveTime_ = Clock::now();
    return true;
  }
  error_code ignored;
  socket_.close(ignored);
  return false;
}

void Connection::BeginAfterConnect() {
  asio::post(strand_, [self = shared_from_this()] {
    if (!self->closed_) self->OnConnected();
  });
}

// Endpoint errors are ignored: a failed query leaves a default endpoint whose address and port are
// stored as they are.
void Connection::RecordAddresses() {
  error_code ec;
  auto local = socket_.local_endpoint(ec);
  auto remote = socket_.remote_endpoint(ec);
  std::lock_guard lock(mutex_);
  localAddress_ = local.address().to_string();
  localPort_ = local.port();
  remoteAddress_ = remote.address().to_string();
}

// Order: record addresses, mark open unless a Disconnect already began closing, pick the mode,
// call onConnect, then set up TLS or go straight to OnHandShakeDone.
void Connection::OnConnected() {
  RecordAddresses();
  {
    std::lock_guard lock(mutex_);
    // BeginClose in Disconnect makes Closing() true; the Close it posted reports the end, so
    // nothing here is marked open.
    if (sendQueue_.Closing()) {
      // Disconnected while connecting; the queued close reports it.
      return;
    }
    open_ = true;
    nativeSocket_ = socket_.native_handle();
    connectTime_ = lastReceiveTime_ = Clock::now();
  }
  // With httpAutoStart, responses go through the parser from the first byte; otherwise bytes stay
  // raw until StartHttp switches the mode.
  mode_ = agent_.Settings().httpAutoStart.load() ? Mode::kHttp : Mode::kRaw;
  if (auto fn = agent_.Listener().onConnect.load()) {
    if (!Handle(fn(agent_.Handle(), id_))) {
      Close(SO_CONNECT, ECANCELED);
      return;
    }
  }
  // Any failure while building the TLS stream or its SNI and verification settings throws, and the
  // catch closes with EPROTO.
  if (agent_.Secure()) {
    // The HTTPS agent's session: SNI and, when peers are verified, the host name.
    auto context = agent_.Tls();
    try {
      if (!context) throw std::runtime_error("no TLS context");
      tls_.emplace(socket_, *context);
      SSL* session = tls_->native_handle();
      error_code ec;
      // make_address only tells an IP literal from a name: SNI is set only for names, and
      // verification checks the IP or the host name accordingly.
      asio::ip::make_address(remoteHost_, ec);
      const bool isAddress = !ec;
      bool ready = isAddress || SSL_set_tlsext_host_name(session, remoteHost_.c_str()) == 1;
      // Host checks refuse partial wildcards such as "w*.example.com"; a setter returning anything
      // but 1 leaves ready false.
      if (ready && agent_.VerifiesHost()) {
        X509_VERIFY_PARAM* param = SSL_get0_param(session);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        ready = (isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, remoteHost_.c_str())
                           : X509_VERIFY_PARAM_set1_host(param, remoteHost_.c_str(), 0)) == 1;
      }
      if (!ready) throw std::runtime_error("TLS session not ready");
    } catch (...) {
      Close(SO_CONNECT, EPROTO);
      return;
    }
    // Without sslAutoHandShake no handshake and no read begin here; StartHandShake has to be
    // called later.
    if (agent_.Settings().sslAutoHandShake.load()) {
      // handShaking_ makes a later StartHandShake ignore this connection, so two handshakes never
      // run on one stream.
      handShaking_ = true;
      tls_->async_handshake(
          asio::ssl::stream_base::client,
          asio::bind_executor(strand_, [self = shared_from_this()](const error_code& ec) {
            if (self->closed_) return;
            if (ec) {
              self->Close(SO_CONNECT, ec.value());
              return;
            }
            self->OnHandShakeDone();
          }));
    }
    return;
  }
  // A plain connection has no handshake of its own: it is complete at once.
  OnHandShakeDone();
}

// Returns true once the handshake is posted; the real checks happen on the strand, so true does
// not mean a handshake started, e.g. when one is already running or tls_ is not set yet.
bool Connection::StartHandShake() {
  if (!agent_.Secure() || !IsOpen()) return false;
  asio::post(strand_, [self = shared_from_this()] {
    if (self->closed_ || self->handShaking_ || !self->tls_) return;
    self->handShaking_ = true;
    self->tls_->async_handshake(asio::ssl::stream_base::client,
                                asio::bind_executor(self->strand_, [self](const error_code& ec) {
                                  if (self->closed_) return;
                                  if (ec) {
                                    self->Close(SO_CONNECT, ec.value());
                                    return;
                                  }
                                  self->OnHandShakeDone();
                                }));
  });
  return true;
}

// Reading starts only here, for plain and TLS connections alike, after onHandShake has accepted.
void Connection::OnHandShakeDone() {
  if (auto fn = agent_.Listener().onHandShake.load()) {
    if (!Handle(fn(agent_.Handle(), id_))) {
      Close(SO_CONNECT, ECANCELED);
      return;
    }
  }
  Read();
}

// ---- receiving ----

void Connection::Read() {
  // Each read's handler starts the next, so this ends the chain when closed or paused; reading_ =
  // false tells PauseReceive's resume to start a new one.
  if (closed_ || paused_) {
    reading_ = false;
    return;
  }
  reading_ = true;
  // Only a WebSocket connection without TLS can enter direct mode; once it has, the socket watch
  // replaces asio reads, and if EnterDirectMode fails the asio read below is used.
  if (direct_ || (mode_ == Mode::kWebSocket && !tls_ && EnterDirectMode())) {
    {
      std::lock_guard lock(readerMutex_);
      ArmWatch(false);
    }
    WatchNext();
    return;
  }
  auto onRead = asio::bind_executor(
      strand_,
      [self = shared_from_this()](const error_code& ec, size_t n) { self->OnRead(ec, n); });
  // Under TLS the encrypted stream is read, never the raw socket, so the session's records are
  // decrypted.
  if (tls_) {
    tls_->async_read_some(asio::buffer(readBuffer_), std::move(onRead));
  } else {
    socket_.async_read_some(asio::buffer(readBuffer_), std::move(onRead));
  }
}

// Completes one asio read: errors close, bytes update the receive time and go to Consume, and the
// read chain continues only while Consume accepts.
void Connection::OnRead(const error_code& ec, size_t length) {
  reading_ = false;
  if (closed_) return;
  if (ec) {
    // EOF and a TLS stream truncated without close_notify both count as a normal close (SO_CLOSE,
    // 0); in HTTP mode a response ending at EOF is finished first, and if that fails HttpFailed
    // has already closed.
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
      if (mode_ == Mode::kHttp && !FinishHttpAtEof()) return;
      Close(SO_CLOSE, 0);
    } else {
      Close(SO_RECEIVE, ec.value());
    }
    return;
  }
  {
    std::lock_guard lock(mutex_);
    lastReceiveTime_ = Clock::now();
  }
  // assign replaces rather than appends: no new read starts while paused, so at most one buffer is
  // ever held back.
  if (paused_) {
    // The read was under way when the pause came: keep its bytes for the resume.
    heldBack_.assign(readBuffer_.begin(),
                     readBuffer_.begin() + static_cast<std::ptrdiff_t>(length));
    return;
  }
  // A false result means the data closed the connection or stopped reading, so no new read is
  // issued.
  if (Consume(readBuffer_.data(), length)) Read();
}

// Returns false when the bytes ended receiving (a listener refusal, a parse error or a WebSocket
// failure), which stops every read loop.
bool Connection::Consume(const uint8_t* data, size_t length) {
  switch (mode_.load()) {
    case Mode::kRaw:
    case Mode::kTunnel:
      // Raw and tunnel bytes go to onReceive untouched; without a listener they are accepted and
      // discarded.
      if (auto fn = agent_.Listener().onReceive.load()) {
        if (!Handle(fn(agent_.Handle(), id_, data, static_cast<int>(length)))) {
          CloseFromReader(SO_RECEIVE, ECANCELED);
          return false;
        }
      }
      return true;
    case Mode::kHttp: {
      size_t used = 0;
      return ConsumeHttp(data, length, &used);
    }
    case Mode::kWebSocket:
      // Feed calls back OnFrameHeader, OnFrameBody, OnFrameComplete and OnFrameError on this
      // connection.
      if (!frameReader_.Feed(data, length, *this)) {
        // A protocol error closes once its close frame is out.
        if (!failing_) CloseFromReader(SO_RECEIVE, ECANCELED);
        return false;
      }
      return true;
    default:
      return false;
  }
}

void Connection::ResetResponse() {
  std::lock_guard lock(mutex_);
  statusCode_ = 0;
  ResetMessage();
}

// Bytes gather in httpPending_ and are parsed one response after another, so one read can hold
// several pipelined answers; *used always reports the whole input as taken.
bool Connection::ConsumeHttp(const uint8_t* data, size_t length, size_t* used) {
  httpPending_.append(reinterpret_cast<const char*>(data), length);
  *used = length;
  while (!httpPending_.empty()) {
    // A new response begins when no parser exists; it gets the method and WebSocket key of the
    // oldest recorded request, or empty ones when none is recorded.
    if (!parser_) {
      PendingRequest request;
      {
        std::lock_guard lock(mutex_);
        if (!requests_.empty()) request = requests_.front();
      }
      ResetResponse();
      parser_ = std::make_unique<ResponseParser>(*this, std::move(request.method),
                                                 std::move(request.webSocketKey));
      if (auto fn = agent_.Listener().onMessageBegin.load()) {
        // A refusal from onMessageBegin is treated as a parse error and closes with EBADMSG.
        if (!Parse(fn(agent_.Handle(), id_))) {
          HttpFailed(static_cast<int>(http::error::bad_value), "message refused by the listener");
          return false;
        }
      }
    }
    error_code ec;
    // put returns how many bytes it took; erasing them keeps the rest for the next turn or for the
    // next read when need_more asks to wait.
    size_t taken = parser_->put(asio::buffer(httpPending_.data(), httpPending_.size()), ec);
    httpPending_.erase(0, taken);
    if (ec == http::error::need_more) return true;
    if (ec) {
      HttpFailed(ec.value(), parser_->Failure().empty() ? ec.message() : parser_->Failure());
      return false;
    }
    // An unfinished message that made progress loops again; one that took nothing waits for more
    // bytes so the loop cannot spin.
    if (!parser_->is_done()) {
      if (taken == 0) return true;
      continue;
    }
    const En_HP_HttpUpgradeType upgrade = parser_->Upgrade();
    // The parser is dropped after each response so the next bytes start a fresh message with the
    // next request's method.
    parser_.reset();
    if (upgrade == HUT_NONE) continue;

    // A WebSocket upgrade moves to frame reading; any other upgrade turns the connection into a
    // raw tunnel.
    mode_ = upgrade == HUT_WEB_SOCKET ? Mode::kWebSocket : Mode::kTunnel;
    if (upgrade == HUT_WEB_SOCKET) {
      frameReader_.RequireServerFrames(HeaderValue("Sec-WebSocket-Extensions") != nullptr);
    }
    upgraded_ = true;
    if (auto fn = agent_.Listener().onUpgrade.load()) {
      if (!Parse(fn(agent_.Handle(), id_, upgrade))) {
        Close(SO_RECEIVE, ECANCELED);
        return false;
      }
    }
    // Bytes after the upgrade answer already belong to the new protocol.
    std::string rest;
    rest.swap(httpPending_);
    if (rest.empty()) return true;
    // The rest goes through Consume in the new mode, e.g. a 101 answer arriving in the same read
    // as the first frame.
    return Consume(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
  }
  return true;
}

// With no message begun, EOF is a plain close; a begun message gets put_eof, which can finish a
// body that runs until close, and returns false after HttpFailed has closed.
bool Connection::FinishHttpAtEof() {
  if (!parser_ || !parser_->got_some()) return true;
  error_code ec;
  parser_->put_eof(ec);
  if (ec) {
    HttpFailed(ec.value(), parser_->Failure().empty() ? ec.message() : parser_->Failure());
    return false;
  }
  parser_.reset();
  return true;
}

// Records the error, tells onParseError, then closes with EBADMSG, so callers only return false
// afterwards.
void Connection::HttpFailed(int code, const std::string& description) {
  RecordParseError(code, description);
  if (auto fn = agent_.Listener().onParseError.load()) {
    fn(agent_.Handle(), id_, code, description.c_str());
  }
  parser_.reset();
  Close(SO_RECEIVE, EBADMSG);
}

// The mode is checked here for the result and again on the strand, so a change that lands in
// between (such as an upgrade) is not overwritten.
bool Connection::StartHttp() {
  {
    std::lock_guard lock(mutex_);
    if (!AcceptsSends()) return false;
  }
  if (mode_ != Mode::kRaw) return false;
  asio::post(strand_, [self = shared_from_this()] {
    if (self->mode_ == Mode::kRaw) self->mode_ = Mode::kHttp;
  });
  return true;
}

// ---- WebSocket frames ----

bool Connection::OnFrameHeader(const WsFrameState& state) {
  // The mask goes to the listener only for masked frames, read from wsState_, which
  // RecordFrameHeader has just filled.
  RecordFrameHeader(state);
  if (auto fn = agent_.Listener().onWSMessageHeader.load()) {
    return Handle(fn(agent_.Handle(), id_, state.final ? TRUE : FALSE, state.reserved, state.opCode,
                     state.masked ? wsState_.mask : nullptr, state.bodyLength));
  }
  return true;
}

bool Connection::OnFrameBody(const uint8_t* data, size_t length) {
  // bodyRemain is recorded before the callback so the listener can query what is left of the
  // frame.
  RecordFrameRemain(frameReader_.State().bodyRemain);
  if (auto fn = agent_.Listener().onWSMessageBody.load()) {
    return Handle(fn(agent_.Handle(), id_, data, static_cast<int>(length)));
  }
  return true;
}

bool Connection::OnFrameComplete() {
  if (auto fn = agent_.Listener().onWSMessageComplete.load()) {
    return Handle(fn(agent_.Handle(), id_));
  }
  return true;
}

// Builds and queues the close frame, asks for a close after it is written, and closes at once when
// sends are no longer accepted.
void Connection::OnFrameError(const char*) {
  // RFC 6455 7.1.7: the connection is failed with a close frame carrying 1002
  // (protocol error); nothing more is read, and the socket closes once the
  // frame is out.
  failing_ = true;
  if (direct_) {
    std::lock_guard lock(readerMutex_);
    readStopped_ = true;
  }
  static constexpr uint8_t kProtocolError[2] = {0x03, 0xEA};
  uint8_t mask[4];
  RandomMask(mask);
  std::vector<uint8_t> frame = BuildWsFrame(true, 0, 8, mask, kProtocolError, 2, 2);
  // closeNow stays true when sends are refused, so the connection still closes without the frame.
  bool startWrite = false;
  bool closeNow = true;
  {
    std::lock_guard lock(mutex_);
    if (AcceptsSends()) {
      startWrite = sendQueue_.Push(std::move(frame));
      closeNow = sendQueue_.BeginClose(false);
      closeOperation_ = SO_RECEIVE;
      closeError_ = EPROTO;
    }
  }
  if (startWrite) {
    // On a caller thread in ReceiveOnCaller, the write is posted to the strand rather than run
    // beside the loop.
    if (readingOnCaller_) {
      asio::post(strand_, [self = shared_from_this()] { self->Write(); });
    } else {
      Write();
    }
  }
  if (closeNow) CloseFromReader(SO_RECEIVE, EPROTO);
}

// ---- sending ----

bool Connection::Enqueue(std::vector<uint8_t> bytes, bool requireWebSocket, bool refuseWebSocket) {
  // The checks and the queue order are kept together under mutex_; requireWebSocket is used for
  // frames, refuseWebSocket for chunks, which are also refused on a tunnel.
  std::lock_guard lock(mutex_);
  if (!AcceptsSends()) return false;
  const Mode mode = mode_.load();
  if (requireWebSocket && mode != Mode::kWebSocket) return false;
  if (refuseWebSocket && (mode == Mode::kWebSocket || mode == Mode::kTunnel)) return false;
  if (bytes.empty()) return true;
  // WriteNow is tried only with an idle queue, so direct bytes never overtake queued ones; after a
  // partial send bytes holds only the unsent rest.
  if (sendQueue_.Idle() && WriteNow(bytes)) return true;
  // A Write is posted only when Push returns true.
  if (sendQueue_.Push(std::move(bytes))) {
    asio::post(strand_, [self = shared_from_this()] { self->Write(); });
  }
  return true;
}

// Runs under the caller's mutex_, so Close cannot reset nativeSocket_ or close the descriptor
// during the send.
bool Connection::WriteNow(std::vector<uint8_t>& bytes) {
  // A write that never waits, on the sender's own thread: when the socket takes
  // it all, nothing is handed to the connection's loop. TLS and a send listener
  // (whose callback belongs on the loop) keep every write there.
  if (nativeSocket_ < 0 || agent_.Secure() || agent_.Listener().onSend.load()) return false;
  const ssize_t sent =
      ::send(nativeSocket_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and MSG_DONTWAIT keeps the sender from
  // blocking on a full socket buffer.
  if (sent == static_cast<ssize_t>(bytes.size())) return true;
  // The rest, or all of it after a failure, goes the usual way, which also
  // reports a broken connection on the loop.
  if (sent > 0) bytes.erase(bytes.begin(), bytes.begin() + sent);
  return false;
}

bool Connection::SendBytes(std::vector<uint8_t> bytes) {
  return Enqueue(std::move(bytes), false, false);
}

// Builds the whole request as one text and queues it with its request record, so the parser later
// matches the answer to this method and key.
bool Connection::SendHttpRequest(const char* method, const char* path, const HP_THeader* headers,
                                 int headerCount, const BYTE* body, int length) {
  // Null, empty or negative arguments are refused before anything is built.
  if (!method || !*method || !path || headerCount < 0 || length < 0) return false;
  if ((headerCount > 0 && !headers) || (length > 0 && !body)) return false;
  // A line break inside any part would let the text write headers or requests of its own.
  if (HasLineBreak(method) || HasLineBreak(path)) return false;
  const bool http10 = agent_.Settings().localVersion.load() == HV_1_0;
  std::string text;
  text.reserve(256 + static_cast<size_t>(length));
  // The version in the request line follows the agent's localVersion, HTTP/1.0 or HTTP/1.1.
  text.append(method).append(" ").append(path).append(http10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
  bool hasHost = false, hasLength = false, hasTransferEncoding = false, hasCookie = false;
  std::string webSocketKey;
  for (int i = 0; i < headerCount; ++i) {
    const char* name = headers[i].name;
    const char* value = headers[i].value ? headers[i].value : "";
    if (!name || !*name || HasLineBreak(name) || HasLineBreak(value)) return false;
    text.append(name).append(": ").append(value).append("\r\n");
    // Given headers are written as they are; names are compared ignoring case only to decide which
    // defaults to leave out.
    if (EqualsNoCase(name, "Host")) hasHost = true;
    if (EqualsNoCase(name, "Content-Length")) hasLength = true;
    if (EqualsNoCase(name, "Transfer-Encoding")) hasTransferEncoding = true;
    if (EqualsNoCase(name, "Cookie")) hasCookie = true;
    if (EqualsNoCase(name, "Sec-WebSocket-Key")) webSocketKey = value;
  }
  if (!hasHost) {
    // An IPv6 literal is bracketed and any port other than 80 appended, e.g. "::1" on port 8080
    // gives "Host: [::1]:8080".
    std::string host =
        remoteHost_.find(':') != std::string::npos ? "[" + remoteHost_ + "]" : remoteHost_;
    text.append("Host: ").append(host);
    if (remotePort_ != 80) text.append(":").append(std::to_string(remotePort_));
    text.append("\r\n");
  }
  const bool bodyMethod =
      EqualsNoCase(method, "POST") || EqualsNoCase(method, "PUT") || EqualsNoCase(method, "PATCH");
  // POST, PUT and PATCH always carry a length, so an empty POST sends "Content-Length: 0"; a given
  // length or transfer encoding suppresses it.
  if (!hasLength && !hasTransferEncoding && (length > 0 || bodyMethod)) {
    text.append("Content-Length: ").append(std::to_string(length)).append("\r\n");
  }
  // The lock taken here covers the cookie jar, the mode check and the queueing through to the end
  // of the function.
  std::lock_guard lock(mutex_);
  // Stored cookies join as one header, e.g. a=1 and b=2 give "Cookie: a=1; b=2"; a Cookie header
  // from the caller suppresses it.
  if (!hasCookie && agent_.Settings().useCookie.load() && !cookieJar_.empty()) {
    text.append("Cookie: ");
    for (size_t i = 0; i < cookieJar_.size(); ++i) {
      if (i) text.append("; ");
      text.append(cookieJar_[i].first).append("=").append(cookieJar_[i].second);
    }
    text.append("\r\n");
  }
  text.append("\r\n");
  if (length > 0) text.append(reinterpret_cast<const char*>(body), static_cast<size_t>(length));

  // Sending may have stopped or the connection been upgraded while the text was built, so both are
  // checked under the lock.
  if (!AcceptsSends()) return false;
  const Mode mode = mode_.load();
  if (mode == Mode::kWebSocket || mode == Mode::kTunnel) return false;
  // The request is recorded with its bytes under one lock, so answers meet their
  // requests in order whatever other threads send meanwhile.
  requests_.push_back({method, std::move(webSocketKey)});
  if (sendQueue_.Push(std::vector<uint8_t>(text.begin(), text.end()))) {
    asio::post(strand_, [self = shared_from_this()] { self->Write(); });
  }
  return true;
}

// Frames a chunk as hex size, optional extensions led by ';', CRLF, data and CRLF, e.g. 26 bytes
// give "1a\r\n" then the data then "\r\n".
bool Connection::SendChunk(const BYTE* data, int length, const char* extensions) {
  if (length < 0 || (length > 0 && !data) || HasLineBreak(extensions)) return false;
  char size[32];
  std::snprintf(size, sizeof size, "%x", static_cast<unsigned>(length));
  std::string text(size);
  if (extensions && *extensions) {
    if (*extensions != ';') text.push_back(';');
    text.append(extensions);
  }
  text.append("\r\n");
  if (length > 0) text.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  text.append("\r\n");
  if (length == 0) text.append("\r\n");  // the last chunk ends the body
  // Chunks are refused on WebSocket and tunnel connections, where chunked framing means nothing.
  return Enqueue(std::vector<uint8_t>(text.begin(), text.end()), false, true);
}

bool Connection::SendWsFrame(bool final, BYTE reserved, BYTE opCode, const BYTE* mask,
                             const BYTE* data, int length, ULONGLONG bodyLength) {
  // The frame is built whole and queued as one piece: frames of concurrent senders
  // never interleave.
  auto frame = BuildSendFrame(final, reserved, opCode, mask, data, length, bodyLength);
  return frame && Enqueue(std::move(*frame), true, false);
}

// One write runs at a time; the front buffer is written in place and only removed by Pop in
// OnWritten.
void Connection::Write() {
  if (direct_) {
    WriteDirect();
    return;
  }
  std::vector<uint8_t>* front;
  {
    std::lock_guard lock(mutex_);
    // Next returns null when there is nothing left to write, which ends the write chain.
    front = sendQueue_.Next(closed_);
  }
  if (!front) return;
  auto onWritten = asio::bind_executor(
      strand_,
      [self = shared_from_this()](const error_code& ec, size_t n) { self->OnWritten(ec, n); });
  if (tls_) {
    asio::async_write(*tls_, asio::buffer(*front), std::move(onWritten));
  } else {
    asio::async_write(socket_, asio::buffer(*front), std::move(onWritten));
  }
}

// After a close the rest of the queue is dropped; otherwise Pop yields the written bytes, whether
// more are queued and whether a close waits for the queue to empty.
void Connection::OnWritten(const error_code& ec, size_t) {
  if (closed_) {
    std::lock_guard lock(mutex_);
    sendQueue_.Drop();
    return;
  }
  if (ec) {
    Close(SO_SEND, ec.value());
    return;
  }
  // Pop happens under mutex_ because senders push onto the same queue from other threads.
  SendQueue::Written written;
  {
    std::lock_guard lock(mutex_);
    written = sendQueue_.Pop();
  }
  if (FinishWrite(written) && written.more) Write();
}

// Reports written bytes to onSend, then performs a close that was waiting for the queue; it
// returns false whenever it closed.
bool Connection::FinishWrite(const SendQueue::Written& written) {
  const std::vector<uint8_t>& sent = written.bytes;
  if (auto fn = agent_.Listener().onSend.load()) {
    if (!Handle(fn(agent_.Handle(), id_, sent.data(), static_cast<int>(sent.size())))) {
      Close(SO_SEND, ECANCELED);
      return false;
    }
  }
  // Only the last write of a closing queue closes; the operation and error were stored by whoever
  // asked for the close.
  if (written.more || !written.closeNow) return true;
  En_HP_SocketOperation operation;
  int error;
  {
    std::lock_guard lock(mutex_);
    operation = closeOperation_;
    error = closeError_;
  }
  Close(operation, error);
  return false;
}

// ---- closing ----

void Connection::Disconnect(bool force) {
  {
    // When BeginClose returns false nothing is posted here; any close then comes through
    // FinishWrite once a write reports closeNow.
    std::lock_guard lock(mutex_);
    if (!sendQueue_.BeginClose(force)) return;
  }
  asio::post(strand_, [self = shared_from_this()] { self->Close(SO_CLOSE, 0); });
}

// Runs once: closed_ turns every later call and pending handler into a no-op, except in direct
// mode while a caller holds the receiving, when the close is held and the caller woken.
void Connection::Close(En_HP_SocketOperation operation, int errorCode) {
  if (closed_) return;
  if (direct_) {
    std::lock_guard lock(readerMutex_);
    readStopped_ = true;
    // Only the first held close is kept; ReleaseReceive posts it to the strand.
    if (reader_ == Reader::kCaller) {
      // The caller may be inside a callback of this connection right now: the
      // close (OnClose included) runs once it gives the receiving back, which
      // it is woken to do.
      if (!heldClose_) heldClose_.emplace(operation, errorCode);
      if (callerWake_ >= 0) WakeThread(callerWake_);
      return;
    }
    // With watchFd_ at -1, ArmWatch does nothing, so no thread can enable the watch again.
    watchFd_ = -1;  // no one enables the watch any more
  }
  // closed_ and kClosed are set before the listener runs, so callbacks and queued handlers see the
  // connection as gone.
  closed_ = true;
  mode_ = Mode::kClosed;
  {
    // Under the lock: a sender writing straight to the socket holds it, so the
    // descriptor is never closed (and reused) under its write.
    std::lock_guard lock(mutex_);
    open_ = false;
    nativeSocket_ = -1;
    sendQueue_.Closed();
    // No write completion is to come in direct mode: the rest goes now.
    if (direct_) sendQueue_.Drop();
  }
  error_code ignored;
  // Cancelling the resolver makes a pending resolve complete; its handler then sees closed_ and
  // returns.
  resolver_.cancel();
  socket_.close(ignored);
  if (direct_) {
    if (watchWait_) watchWait_->close(ignored);
    ::close(std::exchange(directFd_, -1));
  }
  parser_.reset();
  if (auto fn = agent_.Listener().onClose.load()) {
    fn(agent_.Handle(), id_, operation, errorCode);
  }
  // The agent drops the connection only after onClose has run.
  agent_.Remove(id_);
}

// ---- direct mode: the receiving passed between the loop and a caller ----

bool Connection::EnterDirectMode() {
  // Direct mode needs an open socket and an idle queue; on success the socket belongs to
  // directFd_, the watch to watchWait_, and the loop holds the receiving.
  std::lock_guard lock(mutex_);
  // A write of the loop's reactor under way keeps the socket there until the
  // next read.
  if (!open_ || !sendQueue_.Idle()) return false;
  // The descriptor is read before release, which hands it over without closing it.
  const int socket = socket_.native_handle();
  const int watch = OpenSocketWatch(socket);
  if (watch < 0) return false;
  error_code ec;
  // watchWait_ is an asio descriptor on the watch, so the loop learns of socket events without
  // asio owning the socket.
  watchWait_.emplace(loop_);
  watchWait_->assign(watch, ec);
  if (ec) {
    watchWait_.reset();
    ::close(watch);
    return false;
  }
  // After release asio no longer closes the socket; it must be closed through directFd_.
  socket_.release(ec);
  if (ec) {
    watchWait_.reset();  // closes the watch
    return false;
  }
  directFd_ = socket;
  {
    std::lock_guard readerLock(readerMutex_);
    watchFd_ = watch;
    reader_ = Reader::kLoop;
  }
  // direct_ is set last, after directFd_ and the watch are ready, since Write and Close branch on
  // it.
  direct_ = true;
  return true;
}

void Connection::WatchNext() {
  // watching_ keeps a single wait on the watch at a time.
  if (watching_ || closed_ || !watchWait_) return;
  watching_ = true;
  watchWait_->async_wait(
      asio::posix::descriptor_base::wait_read,
      asio::bind_executor(
          strand_, [self = shared_from_this()](const error_code& ec) { self->OnWatch(ec); }));
}

void Connection::ArmWatch(bool evenIfNothing) {
  // Callers hold readerMutex_; read interest is asked for only while the loop owns the receiving,
  // and write interest while WriteDirect waits for room.
  if (watchFd_ < 0) return;
  uint32_t events = 0;
  if (reader_ == Reader::kLoop && !readStopped_ && !paused_) events |= EPOLLIN | EPOLLRDHUP;
  if (writeWanted_) events |= EPOLLOUT;
  // A watch that reported is disabled already; enabling it for nothing would
  // still let a hung-up socket report again and again.
  if (events == 0 && !evenIfNothing) return;
  EnableSocketWatch(watchFd_, directFd_, events);
}

void Connection::OnWatch(const error_code& ec) {
  watching_ = false;
  if (closed_ || ec) return;
  // Only this strand changes watchFd_; the lock guards it against other threads.
  const uint32_t events = TakeSocketWatch(watchFd_);
  // Write readiness, and also error or hangup, lets a waiting WriteDirect try again; a hard error
  // then closes with SO_SEND.
  if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
    bool wanted;
    {
      std::lock_guard lock(readerMutex_);
      wanted = std::exchange(writeWanted_, false);
    }
    if (wanted) {
      WriteDirect();
      if (closed_) return;
    }
  }
  // kLoopBusy marks the loop as reading, so TakeReceive refuses until it is done.
  bool ours = false;
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLERR | EPOLLHUP)) {
    // A caller may have taken the receiving since the watch reported.
    std::lock_guard lock(readerMutex_);
    ours = reader_ == Reader::kLoop && !readStopped_ && !paused_;
    if (ours) reader_ = Reader::kLoopBusy;
  }
  if (ours) {
    // At most 16 full reads of 64 KiB, i.e. 1 MiB, run per wake before the watch is rearmed and
    // other connections get the loop.
    for (int i = 0; i < kReadsPerWake; ++i) {
      if (ReadOnce() != ReadOutcome::kFull) break;
    }
    if (closed_) return;
  }
  {
    std::lock_guard lock(readerMutex_);
    // The receiving goes back to the loop before rearming, so bytes still waiting make the watch
    // report again.
    if (ours) reader_ = Reader::kLoop;
    ArmWatch(false);
  }
  WatchNext();
}

Connection::ReadOutcome Connection::ReadOnce() {
  // A non-blocking recv: EAGAIN, EWOULDBLOCK and EINTR mean nothing now, another error closes with
  // SO_RECEIVE, and 0 means the peer closed.
  const ssize_t length = ::recv(directFd_, readBuffer_.data(), readBuffer_.size(), MSG_DONTWAIT);
  if (length < 0) {
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return ReadOutcome::kNothing;
    CloseFromReader(SO_RECEIVE, error);
    return ReadOutcome::kEnded;
  }
  if (length == 0) {
    CloseFromReader(SO_CLOSE, 0);
    return ReadOutcome::kEnded;
  }
  {
    std::lock_guard lock(mutex_);
    lastReceiveTime_ = Clock::now();
  }
  if (!Consume(readBuffer_.data(), static_cast<size_t>(length))) return ReadOutcome::kEnded;
  // A filled buffer suggests more is waiting, so kFull asks the caller to read again.
  return static_cast<size_t>(length) == readBuffer_.size() ? ReadOutcome::kFull
                                                           : ReadOutcome::kSome;
}

void Connection::WriteDirect() {
  // Sends the queue front in place until the queue empties, the socket is full, or an error or
  // close occurs.
  for (;;) {
    SendQueue::Written written;
    bool wait = false;
    int error = 0;
    {
      // Under the lock, as WriteNow: the descriptor stays open for the write.
      std::lock_guard lock(mutex_);
      // Under mutex_ as WriteNow does, so Close cannot reset nativeSocket_ or close the socket mid
      // send.
      std::vector<uint8_t>* front = sendQueue_.Next(closed_);
      if (!front) return;
      const ssize_t sent =
          ::send(nativeSocket_, front->data(), front->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent < 0) {
        error = errno;
        wait = error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
      } else if (static_cast<size_t>(sent) < front->size()) {
        // The unsent rest stays at the front; writeWanted_ then waits for EPOLLOUT before going
        // on.
        sendQueue_.WrotePart(static_cast<size_t>(sent));
        wait = true;
      } else {
        written = sendQueue_.Pop();
      }
    }
    // writeWanted_ is set under readerMutex_, which ArmWatch needs, and the watch then reports
    // write readiness to OnWatch.
    if (wait) {
      std::lock_guard lock(readerMutex_);
      writeWanted_ = true;
      ArmWatch(false);
      return;
    }
    if (error != 0) {
      Close(SO_SEND, error);
      return;
    }
    // Stops when FinishWrite closed the connection or nothing more is queued.
    if (!FinishWrite(written) || !written.more) return;
  }
}

void Connection::CloseFromReader(En_HP_SocketOperation operation, int errorCode) {
  // On the loop the close happens now; on a caller thread reading stops and the close waits for
  // ReleaseReceive.
  if (!readingOnCaller_) {
    Close(operation, errorCode);
    return;
  }
  std::lock_guard lock(readerMutex_);
  readStopped_ = true;
  if (!heldClose_) heldClose_.emplace(operation, errorCode);
}

bool Connection::TakeReceive() {
  // Only a direct-mode connection not paused can hand its receiving to a thread, which needs a
  // wake descriptor.
  if (!direct_ || paused_) return false;
  const int wake = ThreadWakeFd();
  if (wake < 0) return false;
  std::lock_guard lock(readerMutex_);
  // Taking succeeds only from the idle kLoop state, not while the loop is mid read (kLoopBusy) or
  // after reading has stopped.
  if (reader_ != Reader::kLoop || readStopped_ || watchFd_ < 0) return false;
  reader_ = Reader::kCaller;
  callerWake_ = wake;
  // The loop's wait for bytes ends here, without waking it.
  ArmWatch(true);
  return true;
}

int Connection::ReceiveOnCaller(DWORD waitMs) {
  const int wake = ThreadWakeFd();
  {
    std::lock_guard lock(readerMutex_);
    // Only the thread that took the receiving may read; after a stop or a release it gets
    // kCallerEnded.
    if (wake < 0 || reader_ != Reader::kCaller || callerWake_ != wake || readStopped_) {
      return kCallerEnded;
    }
  }
  // The socket stays open while this thread holds the receiving: Close waits
  // for its release.
  pollfd waits[2] = {{wake, POLLIN, 0}, {directFd_, POLLIN, 0}};
  // While paused only the wake descriptor is polled, so bytes wait in the socket.
  const nfds_t count = paused_ ? 1 : 2;
  // A wait of INT_MAX or more blocks without limit; 0 polls once and returns.
  const int timeout = waitMs >= static_cast<DWORD>(INT_MAX) ? -1 : static_cast<int>(waitMs);
  if (::poll(waits, count, timeout) <= 0) return kCallerNothing;
  // The wake is drained so it does not report again on the next call.
  if (waits[0].revents != 0) DrainThreadWake(wake);
  if (count < 2 || waits[1].revents == 0) return kCallerNothing;
  // readingOnCaller_ makes closes from callbacks wait and writes go to the strand while this
  // thread reads.
  readingOnCaller_ = true;
  const ReadOutcome outcome = ReadOnce();
  readingOnCaller_ = false;
  switch (outcome) {
    case ReadOutcome::kEnded:
      return kCallerEnded;
    case ReadOutcome::kNothing:
      return kCallerNothing;
    default:
      return kCallerReceived;
  }
}

bool Connection::ReleaseReceive() {
  // Only the thread holding the receiving can return it; a held close is then posted to the strand
  // outside readerMutex_.
  const int wake = ThreadWakeFd();
  std::optional<std::pair<En_HP_SocketOperation, int>> close;
  {
    std::lock_guard lock(readerMutex_);
    if (wake < 0 || reader_ != Reader::kCaller || callerWake_ != wake) return false;
    reader_ = Reader::kLoop;
    callerWake_ = -1;
    close = heldClose_;
    // Bytes that came meanwhile make the watch report at once: the loop reads on.
    if (!close) ArmWatch(false);
  }
  // The held close runs on the strand, where Close can proceed since reader_ is no longer kCaller.
  if (close) {
    asio::post(strand_,
               [self = shared_from_this(), close] { self->Close(close->first, close->second); });
  }
  return true;
}

void Connection::WakeReceiver() {
  // Wakes the holding thread's poll, so its ReceiveOnCaller returns kCallerNothing.
  std::lock_guard lock(readerMutex_);
  if (reader_ == Reader::kCaller && callerWake_ >= 0) WakeThread(callerWake_);
}

// ---- getters ----

USHORT Connection::StatusCode() {
  // statusCode_ is written by the response side under mutex_, so it is read under it too.
  std::lock_guard lock(mutex_);
  return statusCode_;
}

LPCSTR Connection::CookieValue(const char* name) {
  std::lock_guard lock(mutex_);
  // Returns null when no cookie has the name; the returned pointer points into the string held in
  // cookies_.
  LPCSTR found = nullptr;
  KeepForReader(cookies_);
  for (auto& cookie : *cookies_) {
    if (cookie.first == name) found = cookie.second.c_str();  // the last one set wins
  }
  return found;
}

bool Connection::PauseReceive(bool pause) {
  if (!IsOpen()) return false;
  // Pausing takes effect at once through paused_; resuming is posted to the strand and restarts
  // receiving there.
  paused_ = pause;
  if (!pause) {
    asio::post(strand_, [self = shared_from_this()] {
      if (self->closed_ || self->paused_) return;
      if (self->direct_) {
        std::lock_guard lock(self->readerMutex_);
        self->ArmWatch(false);
        return;
      }
      // A read still in flight restarts the chain itself, and a connection still connecting starts
      // reading after its handshake.
      if (self->reading_ || self->mode_ == Mode::kConnecting) return;
      std::vector<uint8_t> held;
      held.swap(self->heldBack_);
      // Bytes held back by the pause go first, so order is kept, and a false result means they
      // ended receiving.
      if (!held.empty() && !self->Consume(held.data(), held.size())) return;
      self->Read();
    });
  }
  return true;
}

}  // namespace hpsocket4c
