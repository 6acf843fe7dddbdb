/*
 * Runs one accepted server connection on its strand. Begin fires the accept callback and, for a
 * secure server, the TLS handshake; then the Read/OnRead loop passes bytes to Consume. Consume
 * routes them by mode: straight to onReceive, to the HTTP parser, or to the WebSocket frame
 * reader. RequestParser records the request line, headers, cookies and upgrade kind into the
 * connection under its mutex and forwards each parsing step to the listener; a finished upgrade
 * switches the mode and hands the leftover bytes to the new protocol. Sends are queued under the
 * mutex and written one at a time by Write/OnWritten, and Close runs once, fires onClose and
 * removes the connection from the server.
 */
#include "libs/hpsocket4c/server_connection.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "libs/hpsocket4c/http_server.h"
#include "libs/hpsocket4c/http_text.h"

namespace hpsocket4c {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Each async read takes at most this many bytes into readBuffer_.
constexpr size_t kReadBufferSize = 64 * 1024;

// Splits a request target into HP-Socket's URL fields; bit i of the result is set when
// field i is present.
USHORT SplitUrl(std::string_view target, std::string (&fields)[HUF_MAX]) {
  USHORT set = 0;
  auto put = [&](En_HP_HttpUrlField field, std::string_view text) {
    fields[field] = std::string(text);
    set |= static_cast<USHORT>(1u << field);
  };
  if (const size_t hash = target.find('#'); hash != std::string_view::npos) {
    put(HUF_FRAGMENT, target.substr(hash + 1));
    target = target.substr(0, hash);
  }
  if (const size_t question = target.find('?'); question != std::string_view::npos) {
    put(HUF_QUERY, target.substr(question + 1));
    target = target.substr(0, question);
  }
  // Only an absolute URL has an authority; the authority runs up to the first '/' after the
  // scheme.
  if (const size_t scheme = target.find("://"); scheme != std::string_view::npos) {
    put(HUF_SCHEMA, target.substr(0, scheme));
    target.remove_prefix(scheme + 3);
    const size_t slash = target.find('/');
    std::string_view authority = target.substr(0, slash);
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      put(HUF_USERINFO, authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    const size_t colon = authority.rfind(':');
    // A ':' with a ']' after it belongs to a bracketed IPv6 host, so "[::1]" yields a host and no
    // port.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
      put(HUF_PORT, authority.substr(colon + 1));
      authority = authority.substr(0, colon);
    }
    put(HUF_HOST, authority);
  }
  if (!target.empty()) put(HUF_PATH, target);
  return set;
}

}  // namespace

// Beast's request parser, turning each parsing step into the listener's event.
class RequestParser final : public http::basic_parser<true> {
 public:
  // eager(true) lets a single put() go on past the header into the body, which ParsePending counts
  // on when it checks is_done after each put.
  explicit RequestParser(ServerConnection& connection) : c_(connection) {
    eager(true);
    header_limit(kHeaderLimit);
    // An explicit limit: Boost 1.74 treats "no limit" as smaller than any length.
    body_limit(std::numeric_limits<std::uint64_t>::max());
  }

  En_HP_HttpUpgradeType Upgrade() const { return upgrade_; }
  const std::string& Failure() const { return failure_; }

 private:
  ServerListener& L() { return c_.server_.Listener(); }
  HP_Server H() { return c_.server_.Handle(); }
  // A non-zero ec makes Beast stop parsing; ParsePending then reports failure_ in place of the
  // generic error message.
  void Fail(error_code& ec, std::string why) {
    failure_ = std::move(why);
    ec = http::error::bad_value;
  }

  void on_request_impl(http::verb, boost::beast::string_view method,
                       boost::beast::string_view target, int version, error_code& ec) override {
    // The pointers are taken under the lock, but the callback is called after it is released. They
    // stay valid because requestLine_ owns the method and url_ owns the URL.
    const char* methodPtr;
    const char* urlPtr;
    {
      std::lock_guard lock(c_.mutex_);
      auto line = std::make_shared<ServerConnection::RequestLine>();
      line->method = std::string(method);
      line->urlFieldSet = SplitUrl(std::string_view(target.data(), target.size()), line->urlFields);
      c_.requestLine_ = line;
      // Beast reports the version as major*10+minor; this packs major into the low byte and minor
      // into the high byte. For example, 11 becomes 0x0101 and 10 becomes 0x0001.
      c_.version_ = static_cast<USHORT>((version / 10) | ((version % 10) << 8));
      url_ = std::string(target);
      methodPtr = line->method.c_str();
      urlPtr = url_.c_str();
    }
    // on_header_impl checks this to treat CONNECT as a tunnel whatever the Upgrade header says.
    isConnect_ = EqualsNoCase(std::string_view(method.data(), method.size()), "CONNECT");
    if (auto fn = L().onRequestLine.load()) {
      if (fn(H(), c_.id_, methodPtr, urlPtr) == HPR_ERROR) {
        Fail(ec, "request line refused by the listener");
      }
    }
  }

  void on_response_impl(int, boost::beast::string_view, int, error_code& ec) override {
    ec = http::error::bad_version;
  }

  void on_field_impl(http::field, boost::beast::string_view name, boost::beast::string_view value,
                     error_code& ec) override {
    const char* namePtr;
    const char* valuePtr;
    {
      std::lock_guard lock(c_.mutex_);
      // Headers are kept in arrival order, so the callback's pointers into the stored pair stay
      // valid during the call.
      auto& header = c_.headers_->emplace_back(std::string(name), std::string(value));
      namePtr = header.first.c_str();
      valuePtr = header.second.c_str();
      // A Cookie header such as "a=1; b=2" is split at each ';', and every piece is passed to
      // SplitCookie; pieces it rejects are skipped.
      if (EqualsNoCase(header.first, "Cookie")) {
        std::string_view rest = header.second;
        while (!rest.empty()) {
          const size_t semicolon = rest.find(';');
          std::string cookieName, cookieValue;
          if (SplitCookie(rest.substr(0, semicolon), &cookieName, &cookieValue)) {
            c_.cookies_->emplace_back(std::move(cookieName), std::move(cookieValue));
          }
          if (semicolon == std::string_view::npos) break;
          rest.remove_prefix(semicolon + 1);
        }
      }
    }
    if (auto fn = L().onHeader.load()) {
      if (fn(H(), c_.id_, namePtr, valuePtr) == HPR_ERROR) {
        Fail(ec, "header refused by the listener");
      }
    }
  }

  // A message without Content-Length records 0. CONNECT always maps to HUT_HTTP_TUNNEL; any other
  // Upgrade request becomes HUT_WEB_SOCKET when the Upgrade value has the websocket token, and
  // HUT_UNKNOWN otherwise.
  void on_header_impl(error_code& ec) override {
    En_HP_HttpUpgradeType upgrade = HUT_NONE;
    {
      std::lock_guard lock(c_.mutex_);
      c_.keepAlive_ = this->keep_alive();
      auto length = this->content_length();
      c_.contentLength_ = length ? *length : 0;
      if (isConnect_) {
        upgrade = HUT_HTTP_TUNNEL;
      } else if (this->upgrade()) {
        std::string_view upgradeValue;
        for (auto& [name, value] : *c_.headers_) {
          // With several Upgrade headers, the last one wins.
          if (EqualsNoCase(name, "Upgrade")) upgradeValue = value;
        }
        upgrade = HasToken(upgradeValue, "websocket") ? HUT_WEB_SOCKET : HUT_UNKNOWN;
      }
      c_.upgradeType_ = upgrade;
    }
    upgrade_ = upgrade;
    if (auto fn = L().onHeadersComplete.load()) {
      En_HP_HttpParseResult result = fn(H(), c_.id_);
      if (result == HPR_ERROR) {
        Fail(ec, "headers refused by the listener");
      } else if (result == HPR_SKIP_BODY) {
        // Skipping only stops onBody; the parser still consumes the body bytes so the next request
        // starts at the right place.
        skipBody_ = true;
      }
    }
  }

  void on_body_init_impl(boost::optional<std::uint64_t> const&, error_code&) override {}

  // The full size is returned even when the body is skipped or refused, so the parser always
  // treats these bytes as consumed.
  std::size_t on_body_impl(boost::beast::string_view body, error_code& ec) override {
    FireBody(body, ec);
    return body.size();
  }

  void on_chunk_header_impl(std::uint64_t size, boost::beast::string_view,
                            error_code& ec) override {
    // A new chunk header first closes the previous chunk, so onChunkComplete always comes before
    // the next onChunkHeader.
    if (inChunk_ && !FireChunkComplete(ec)) return;
    inChunk_ = true;
    if (auto fn = L().onChunkHeader.load()) {
      // The callback takes an int, so larger chunk sizes are clamped to INT32_MAX.
      int length = size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
      if (fn(H(), c_.id_, length) == HPR_ERROR) Fail(ec, "chunk refused by the listener");
    }
  }

  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                 error_code& ec) override {
    FireBody(body, ec);
    return body.size();
  }

  // The last open chunk is completed here, because no further chunk header will close it.
  void on_finish_impl(error_code& ec) override {
    if (inChunk_) {
      inChunk_ = false;
      if (!FireChunkComplete(ec)) return;
    }
    // An upgrade request is reported by OnUpgrade instead.
    if (upgrade_ != HUT_NONE) return;
    if (auto fn = L().onMessageComplete.load()) {
      if (fn(H(), c_.id_) == HPR_ERROR) Fail(ec, "message refused by the listener");
    }
  }

  void FireBody(boost::beast::string_view body, error_code& ec) {
    // Beast can deliver an empty piece, which is not reported to the listener.
    if (skipBody_ || body.empty()) return;
    if (auto fn = L().onBody.load()) {
      if (fn(H(), c_.id_, reinterpret_cast<const BYTE*>(body.data()),
             static_cast<int>(body.size())) == HPR_ERROR) {
        Fail(ec, "body refused by the listener");
      }
    }
  }

  // Returns false after a refusal, so the caller fires no further callback for this message.
  bool FireChunkComplete(error_code& ec) {
    if (auto fn = L().onChunkComplete.load()) {
      if (fn(H(), c_.id_) == HPR_ERROR) {
        Fail(ec, "chunk refused by the listener");
        return false;
      }
    }
    return true;
  }

  ServerConnection& c_;
  // Owns the target string whose pointer onRequestLine receives.
  std::string url_;
  std::string failure_;
  // A copy of the upgrade kind, so that on_finish_impl and ParsePending can read it without taking
  // the connection mutex.
  En_HP_HttpUpgradeType upgrade_ = HUT_NONE;
  bool isConnect_ = false;
  bool skipBody_ = false;
  bool inChunk_ = false;
};

// The accepted socket is moved into the transport stream, and the read buffer is sized once here
// and reused by every read.
ServerConnection::ServerConnection(Server& server, HP_CONNID id, tcp::socket socket,
                                   std::shared_ptr<TlsContext> tls)
    : server_(server),
      id_(id),
      strand_(server.Io()),
      stream_(server.Io()),
      tls_(std::move(tls)),
      readBuffer_(kReadBufferSize) {
  stream_.socket() = std::move(socket);
}

ServerConnection::~ServerConnection() = default;

// ---- start ----

void ServerConnection::Begin() {
  // Everything runs posted on the strand, so the accept callback never runs inside the caller.
  // Endpoint errors are ignored and leave default endpoints.
  asio::post(strand_, [self = shared_from_this()] {
    error_code ec;
    auto local = self->stream_.socket().local_endpoint(ec);
    auto remote = self->stream_.socket().remote_endpoint(ec);
    {
      std::lock_guard lock(self->mutex_);
      self->localAddress_ = local.address().to_string();
      self->localPort_ = local.port();
      self->remoteAddress_ = remote.address().to_string();
      self->remotePort_ = remote.port();
      self->open_ = true;
      self->connectTime_ = self->lastReceiveTime_ = Clock::now();
    }
    self->stream_.socket().set_option(tcp::no_delay(true), ec);
    // httpAutoStart decides whether incoming bytes go to the HTTP parser or are passed on raw;
    // StartHttp can switch later.
    self->mode_ = self->server_.Settings().httpAutoStart.load() ? Mode::kHttp : Mode::kRaw;
    if (auto fn = self->server_.Listener().onAccept.load()) {
      if (!self->Handle(fn(self->server_.Handle(), self->id_,
                           static_cast<UINT_PTR>(self->stream_.socket().native_handle())))) {
        self->Close(SO_ACCEPT, ECANCELED);
        return;
      }
    }
    // The accept callback may have led to the connection closing; in that case nothing further
    // starts.
    if (self->closed_) return;
    if (!self->server_.Secure()) {
      self->OnHandShakeDone();
      return;
    }
    // A secure server without a TLS context, or whose TLS setup fails, closes with EPROTO.
    if (!self->tls_ || !self->stream_.BeginServerTls(*self->tls_)) {
      self->Close(SO_ACCEPT, EPROTO);
      return;
    }
    // Without sslAutoHandShake, no data is read until StartHandShake is called.
    if (self->server_.Settings().sslAutoHandShake.load()) self->StartHandShake();
  });
}

// Returns true for any secure server, even when the posted step finds the connection closed or
// already handshaking and does nothing.
bool ServerConnection::StartHandShake() {
  if (!server_.Secure()) return false;
  asio::post(strand_, [self = shared_from_this()] {
    if (self->closed_ || self->handShaken_ || !self->stream_.IsTls()) return;
    // Set before the async call, so a second StartHandShake cannot start another handshake.
    self->handShaken_ = true;
    self->stream_.tls().async_handshake(
        asio::ssl::stream_base::server,
        asio::bind_executor(self->strand_, [self](const error_code& ec) {
          if (self->closed_) return;
          if (ec) {
            self->Close(SO_ACCEPT, ec.value());
            return;
          }
          self->OnHandShakeDone();
        }));
  });
  return true;
}

// Reached after the TLS handshake, or straight from Begin for a plain server; reading starts only
// after onHandShake accepts.
void ServerConnection::OnHandShakeDone() {
  if (auto fn = server_.Listener().onHandShake.load()) {
    if (!Handle(fn(server_.Handle(), id_))) {
      Close(SO_ACCEPT, ECANCELED);
      return;
    }
  }
  Read();
}

// ---- receiving ----

void ServerConnection::Read() {
  // At most one read is outstanding. reading_ records this so Resume does not start a second read;
  // while paused, incoming data waits in the socket.
  if (closed_ || paused_) {
    reading_ = false;
    return;
  }
  reading_ = true;
  stream_.AsyncReadSome(
      asio::buffer(readBuffer_),
      asio::bind_executor(strand_, [self = shared_from_this()](const error_code& ec, size_t n) {
        self->OnRead(ec, n);
      }));
}

void ServerConnection::OnRead(const error_code& ec, size_t length) {
  reading_ = false;
  if (closed_) return;
  if (ec) {
    // EOF or a TLS truncation counts as an orderly close. In HTTP mode, the parser first gets to
    // finish a body that ends at close; when that fails, HttpFailed has already closed the
    // connection.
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
  // The next read starts only if Consume did not close or stop the connection.
  if (Consume(readBuffer_.data(), length)) Read();
}

bool ServerConnection::Consume(const uint8_t* data, size_t length) {
  // The frame reader calls back into OnFrameHeader/OnFrameBody/OnFrameComplete while it is fed.
  // kAccepting and kClosed return false, which stops reading.
  switch (mode_.load()) {
    case Mode::kRaw:
    case Mode::kTunnel:
      if (auto fn = server_.Listener().onReceive.load()) {
        if (!Handle(fn(server_.Handle(), id_, data, static_cast<int>(length)))) {
          Close(SO_RECEIVE, ECANCELED);
          return false;
        }
      }
      return true;
    case Mode::kHttp:
      httpPending_.append(reinterpret_cast<const char*>(data), length);
      return ParsePending();
    case Mode::kWebSocket:
      if (!frameReader_.Feed(data, length, *this)) {
        Close(SO_RECEIVE, ECANCELED);
        return false;
      }
      return true;
    default:
      return false;
  }
}

void ServerConnection::ResetRequest() {
  std::lock_guard lock(mutex_);
  // The RequestLine is replaced rather than cleared, so strings already handed out by the getters
  // keep the previous request's object alive.
  requestLine_ = std::make_shared<RequestLine>();
  ResetMessage();
}

bool ServerConnection::ParsePending() {
  while (!httpPending_.empty()) {
    // Each request gets a new parser, and onMessageBegin fires before its first byte is parsed.
    if (!parser_) {
      // A paused connection keeps its next request unparsed until it resumes, so the
      // current request's state stays as the caller saw it.
      if (paused_) return true;
      ResetRequest();
      parser_ = std::make_unique<RequestParser>(*this);
      if (auto fn = server_.Listener().onMessageBegin.load()) {
        if (!Parse(fn(server_.Handle(), id_))) {
          HttpFailed(static_cast<int>(http::error::bad_value), "message refused by the listener");
          return false;
        }
      }
    }
    error_code ec;
    size_t taken = parser_->put(asio::buffer(httpPending_.data(), httpPending_.size()), ec);
    // Only the bytes the parser took are dropped; the rest stay for the next put or the next
    // request.
    httpPending_.erase(0, taken);
    if (ec == http::error::need_more) return true;
    if (ec) {
      HttpFailed(ec.value(), parser_->Failure().empty() ? ec.message() : parser_->Failure());
      return false;
    }
    // A listener callback inside put may have closed the connection.
    if (closed_) return false;
    if (!parser_->is_done()) {
      // Nothing was taken and the message is unfinished, so the loop waits for more bytes instead
      // of spinning.
      if (taken == 0) return true;
      continue;
    }
    const En_HP_HttpUpgradeType upgrade = parser_->Upgrade();
    parser_.reset();
    // A finished ordinary request lets the loop go on with any pipelined request in the same data.
    if (upgrade == HUT_NONE) continue;

    // WebSocket upgrades switch to frame reading; CONNECT and unknown upgrades switch to a tunnel
    // that passes bytes on raw.
    mode_ = upgrade == HUT_WEB_SOCKET ? Mode::kWebSocket : Mode::kTunnel;
    upgraded_ = true;
    if (auto fn = server_.Listener().onUpgrade.load()) {
      if (!Parse(fn(server_.Handle(), id_, upgrade))) {
        Close(SO_RECEIVE, ECANCELED);
        return false;
      }
    }
    // Bytes after the upgrade request already belong to the new protocol.
    std::string rest;
    rest.swap(httpPending_);
    if (rest.empty()) return true;
    // For example, frame bytes that arrived in the same read as the upgrade request go to the
    // frame reader here.
    return Consume(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
  }
  return true;
}

bool ServerConnection::FinishHttpAtEof() {
  // Closing with no request begun, or before any byte of one, is a clean close.
  if (!parser_ || !parser_->got_some()) return true;
  error_code ec;
  // put_eof finishes a message whose body ends at close, and fails for a message cut short.
  parser_->put_eof(ec);
  if (ec) {
    HttpFailed(ec.value(), parser_->Failure().empty() ? ec.message() : parser_->Failure());
    return false;
  }
  parser_.reset();
  return true;
}

void ServerConnection::HttpFailed(int code, const std::string& description) {
  RecordParseError(code, description);
  if (auto fn = server_.Listener().onParseError.load()) {
    fn(server_.Handle(), id_, code, description.c_str());
  }
  parser_.reset();
  Close(SO_RECEIVE, EBADMSG);
}

bool ServerConnection::StartHttp() {
  {
    std::lock_guard lock(mutex_);
    if (!AcceptsSends()) return false;
  }
  // The mode is checked here for the early answer and again on the strand, because it can change
  // before the posted step runs. A true result means the switch was queued.
  if (mode_ != Mode::kRaw) return false;
  asio::post(strand_, [self = shared_from_this()] {
    if (self->mode_ == Mode::kRaw) self->mode_ = Mode::kHttp;
  });
  return true;
}

bool ServerConnection::PauseReceive(bool pause) {
  if (!IsOpen()) return false;
  // The flag takes effect at the next Read; resuming also posts Resume to start reading again.
  paused_ = pause;
  if (!pause) asio::post(strand_, [self = shared_from_this()] { self->Resume(); });
  return true;
}

void ServerConnection::Resume() {
  // A connection still in kAccepting has not finished accept or handshake; OnHandShakeDone starts
  // its reading.
  if (closed_ || paused_ || mode_ == Mode::kAccepting) return;
  // Requests held back while paused are parsed first, then reading resumes if no read is
  // outstanding.
  if (mode_ == Mode::kHttp && !httpPending_.empty() && !ParsePending()) return;
  if (!reading_ && !closed_ && !paused_) Read();
}

// ---- WebSocket frames ----

bool ServerConnection::OnFrameHeader(const WsFrameState& state) {
  RecordFrameHeader(state);
  if (auto fn = server_.Listener().onWSMessageHeader.load()) {
    // The mask is passed only for masked frames, and null otherwise.
    return Handle(fn(server_.Handle(), id_, state.final ? TRUE : FALSE, state.reserved,
                     state.opCode, state.masked ? wsState_.mask : nullptr, state.bodyLength));
  }
  return true;
}

bool ServerConnection::OnFrameBody(const uint8_t* data, size_t length) {
  RecordFrameRemain(frameReader_.State().bodyRemain);
  if (auto fn = server_.Listener().onWSMessageBody.load()) {
    return Handle(fn(server_.Handle(), id_, data, static_cast<int>(length)));
  }
  return true;
}

bool ServerConnection::OnFrameComplete() {
  if (auto fn = server_.Listener().onWSMessageComplete.load()) {
    return Handle(fn(server_.Handle(), id_));
  }
  return true;
}

void ServerConnection::OnFrameError(const char*) {
  Close(SO_RECEIVE, EPROTO);
}

// ---- sending ----

bool ServerConnection::Enqueue(std::vector<uint8_t> bytes, bool requireWebSocket,
                               bool refuseWebSocket) {
  std::lock_guard lock(mutex_);
  // Checks and queueing happen under one lock, so the mode check and the push agree.
  if (!AcceptsSends()) return false;
  const Mode mode = mode_.load();
  if (requireWebSocket && mode != Mode::kWebSocket) return false;
  // HTTP responses and chunks are refused once the connection is a WebSocket or a tunnel.
  if (refuseWebSocket && (mode == Mode::kWebSocket || mode == Mode::kTunnel)) return false;
  // An empty send succeeds without touching the queue.
  if (bytes.empty()) return true;
  // A Write is posted only when Push returns true.
  if (sendQueue_.Push(std::move(bytes))) {
    asio::post(strand_, [self = shared_from_this()] { self->Write(); });
  }
  return true;
}

bool ServerConnection::SendBytes(std::vector<uint8_t> bytes) {
  return Enqueue(std::move(bytes), false, false);
}

bool ServerConnection::SendResponse(USHORT status, const char* reason, const HP_THeader* headers,
                                    int headerCount, const BYTE* body, int length) {
  // Counts must be non-negative, pointers must be present for non-zero counts, and the status must
  // have three digits. Line breaks are refused in the reason, names and values so that every
  // header stays on its own line.
  if (headerCount < 0 || length < 0) return false;
  if ((headerCount > 0 && !headers) || (length > 0 && !body)) return false;
  if (status < 100 || status > 999) return false;
  if (!reason) reason = StandardReasonPhrase(status);
  if (HasLineBreak(reason)) return false;
  const bool http10 = server_.Settings().localVersion.load() == HV_1_0;
  std::string text;
  text.reserve(256 + static_cast<size_t>(length));
  // The status line follows the server's configured local version, not the request's version.
  text.append(http10 ? "HTTP/1.0 " : "HTTP/1.1 ").append(std::to_string(status));
  text.append(" ").append(reason).append("\r\n");
  bool hasLength = false, hasTransferEncoding = false;
  for (int i = 0; i < headerCount; ++i) {
    const char* name = headers[i].name;
    const char* value = headers[i].value ? headers[i].value : "";
    if (!name || !*name || HasLineBreak(name) || HasLineBreak(value)) return false;
    text.append(name).append(": ").append(value).append("\r\n");
    if (EqualsNoCase(name, "Content-Length")) hasLength = true;
    if (EqualsNoCase(name, "Transfer-Encoding")) hasTransferEncoding = true;
  }
  // Answers that never carry a body announce none.
  const bool bodyless = status < 200 || status == 204 || status == 304;
  // A Content-Length is added only when the caller gave neither Content-Length nor
  // Transfer-Encoding. For example, status 200, reason "OK" and a 2-byte body "hi" give "HTTP/1.1
  // 200 OK\r\nContent-Length: 2\r\n\r\nhi". A body given with a bodyless status is still appended.
  if (!hasLength && !hasTransferEncoding && !bodyless) {
    text.append("Content-Length: ").append(std::to_string(length)).append("\r\n");
  }
  text.append("\r\n");
  if (length > 0) text.append(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
  return Enqueue(std::vector<uint8_t>(text.begin(), text.end()), false, true);
}

bool ServerConnection::SendChunk(const BYTE* data, int length, const char* extensions) {
  if (length < 0 || (length > 0 && !data) || HasLineBreak(extensions)) return false;
  char size[32];
  // The chunk size is written in hex with optional extensions; for example, 26 bytes with "a=b"
  // gives "1a;a=b\r\n", then the data and "\r\n".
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
  return Enqueue(std::vector<uint8_t>(text.begin(), text.end()), false, true);
}

bool ServerConnection::SendWsFrame(bool final, BYTE reserved, BYTE opCode, const BYTE* data,
                                   int length, ULONGLONG bodyLength) {
  // A server's frames are never masked (RFC 6455 section 5.1).
  auto frame = BuildSendFrame(final, reserved, opCode, nullptr, data, length, bodyLength);
  // An empty optional from BuildSendFrame makes the send fail without queueing anything.
  return frame && Enqueue(std::move(*frame), true, false);
}

void ServerConnection::Write() {
  std::vector<uint8_t>* front;
  {
    std::lock_guard lock(mutex_);
    // The front buffer stays queued until OnWritten pops it, so it lives through the async write.
    front = sendQueue_.Next(closed_);
  }
  if (!front) return;
  stream_.AsyncWrite(
      asio::buffer(*front),
      asio::bind_executor(strand_, [self = shared_from_this()](const error_code& ec, size_t n) {
        self->OnWritten(ec, n);
      }));
}

void ServerConnection::OnWritten(const error_code& ec, size_t) {
  // After a close, the pending buffers are dropped instead of written.
  if (closed_) {
    std::lock_guard lock(mutex_);
    sendQueue_.Drop();
    return;
  }
  if (ec) {
    Close(SO_SEND, ec.value());
    return;
  }
  SendQueue::Written written;
  {
    std::lock_guard lock(mutex_);
    written = sendQueue_.Pop();
  }
  const std::vector<uint8_t>& sent = written.bytes;
  if (auto fn = server_.Listener().onSend.load()) {
    // onSend sees each queued buffer only after the whole buffer has been written.
    if (!Handle(fn(server_.Handle(), id_, sent.data(), static_cast<int>(sent.size())))) {
      Close(SO_SEND, ECANCELED);
      return;
    }
  }
  if (written.more) {
    Write();
  } else if (written.closeNow) {
    Close(SO_CLOSE, 0);
  }
}

// ---- closing ----

void ServerConnection::Disconnect(bool force) {
  {
    std::lock_guard lock(mutex_);
    // When BeginClose returns false, no close is posted here.
    if (!sendQueue_.BeginClose(force)) return;
  }
  asio::post(strand_, [self = shared_from_this()] { self->Close(SO_CLOSE, 0); });
}

void ServerConnection::Close(En_HP_SocketOperation operation, int errorCode) {
  // Runs at most once. kClosed makes Consume refuse any further bytes, and the queue is closed
  // under the lock so that Enqueue stops accepting.
  if (closed_) return;
  closed_ = true;
  mode_ = Mode::kClosed;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    sendQueue_.Closed();
  }
  error_code ignored;
  // Ending the sending side first lets the peer read the last answer before the close.
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream_.Close();
  parser_.reset();
  if (auto fn = server_.Listener().onClose.load()) {
    fn(server_.Handle(), id_, operation, errorCode);
  }
  // The server drops the connection only after onClose, so the listener can still use the id;
  // handlers holding shared_from_this keep the object alive until they finish.
  server_.Remove(id_);
}

// ---- getters ----

LPCSTR ServerConnection::Method() {
  std::lock_guard lock(mutex_);
  // Returns null before any request line has been parsed.
  if (requestLine_->method.empty()) return nullptr;
  // The current RequestLine is passed to KeepForReader before a pointer into it is returned.
  KeepForReader(requestLine_);
  return requestLine_->method.c_str();
}

USHORT ServerConnection::UrlFieldSet() {
  std::lock_guard lock(mutex_);
  return requestLine_->urlFieldSet;
}

LPCSTR ServerConnection::UrlField(En_HP_HttpUrlField field) {
  // Checks the range and the present-bit before indexing, so absent fields return null rather than
  // an empty string.
  if (field < 0 || field >= HUF_MAX) return nullptr;
  std::lock_guard lock(mutex_);
  if (!(requestLine_->urlFieldSet & (1u << field))) return nullptr;
  KeepForReader(requestLine_);
  return requestLine_->urlFields[field].c_str();
}

LPCSTR ServerConnection::CookieValue(const char* name) {
  std::lock_guard lock(mutex_);
  KeepForReader(cookies_);
  // Names are matched exactly and case-sensitively, and the first cookie with that name wins.
  for (auto& cookie : *cookies_) {
    if (cookie.first == name) return cookie.second.c_str();
  }
  return nullptr;
}

}  // namespace hpsocket4c
