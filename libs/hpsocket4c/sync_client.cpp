/*
 * Blocks the caller by driving a private io_context on its own thread. Resolving, connecting, the
 * TLS handshake, writing and reading each start an async operation whose handler sets a local
 * flag, and RunUntil pumps the context until that flag is set or a deadline passes. OpenUrl
 * validates its input, parses the URL and builds the whole request text. Then, holding callMutex_,
 * it reuses the kept stream or calls Connect, and runs Exchange. Exchange stores status, headers,
 * cookies and body under resultMutex_ for the getters. Connect records the host and port that
 * OpenUrl compares for reuse, and Disconnect clears them with the stream.
 */
#include "libs/hpsocket4c/sync_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <charconv>
#include <limits>

#include "libs/hpsocket4c/http_text.h"

namespace hpsocket4c {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// hostHeader keeps the authority as written, brackets and explicit port included, while host is
// the bare name used for resolving.
struct UrlParts {
  bool secure = false;
  std::string host;  // without brackets
  USHORT port = 0;
  std::string hostHeader;
  std::string target;  // path and query
};

bool ParseUrl(std::string_view url, UrlParts* parts) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return false;
  std::string_view scheme = url.substr(0, schemeEnd);
  if (EqualsNoCase(scheme, "https")) {
    parts->secure = true;
  } else if (!EqualsNoCase(scheme, "http")) {
    return false;
  }
  std::string_view rest = url.substr(schemeEnd + 3);
  const size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view target =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  // Everything up to the last '@' is dropped and never sent, neither in the Host line nor
  // elsewhere.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return false;
  parts->host = std::string(host);
  // The scheme's default port stays when no port, or an empty one as in "h:", is given. A given
  // port must be all digits within 1..65535, so "h:0", "h:70000" or "h:80x" fail.
  unsigned number = parts->secure ? 443 : 80;
  if (!port.empty()) {
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535) {
      return false;
    }
  }
  parts->port = static_cast<USHORT>(number);
  parts->hostHeader = std::string(authority);
  if (const size_t hash = target.find('#'); hash != std::string_view::npos) {
    target = target.substr(0, hash);
  }
  parts->target =
      target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
  return true;
}

}  // namespace

SyncClient::~SyncClient() {
  Disconnect();
}

bool SyncClient::RunUntil(const bool& done, Clock::time_point deadline,
                          const std::function<void()>& cancel) {
  // restart clears the stopped state a previous run left; without it run_one_until would return at
  // once.
  io_.restart();
  while (!done) {
    // run_one_until returns 0 on a time-out, so the loop ends only when done is set or the
    // deadline has passed.
    if (io_.run_one_until(deadline) == 0 && Clock::now() >= deadline) break;
  }
  if (done) return true;
  // The handlers capture the callers' locals by reference. So on a time-out the operation is
  // cancelled, and the context runs again until its handler has run with an aborted error, before
  // those locals go away.
  if (cancel) {
    cancel();
  } else if (stream_) {
    stream_->Close();
  }
  io_.restart();
  while (!done && io_.run_one() > 0) {
  }
  return false;
}

// Clearing host and port keeps OpenUrl from treating a closed stream as reusable.
void SyncClient::Disconnect() {
  if (stream_) stream_->Close();
  stream_.reset();
  connectedHost_.clear();
  connectedPort_ = 0;
}

// Resolving, connecting and the handshake share one deadline, so the connect time-out covers all
// three. A literal IP address skips the resolver.
bool SyncClient::Connect(const std::string& host, USHORT port, Clock::time_point deadline) {
  Disconnect();
  auto stream = std::make_unique<TransportStream>(io_);
  error_code result;
  std::vector<tcp::endpoint> endpoints;
  auto address = asio::ip::make_address(host, result);
  if (!result) {
    endpoints.emplace_back(address, port);
  } else {
    tcp::resolver resolver(io_);
    tcp::resolver::results_type found;
    bool resolved = false;
    resolver.async_resolve(host, std::to_string(port),
                           [&](const error_code& ec, tcp::resolver::results_type results) {
                             result = ec;
                             found = std::move(results);
                             resolved = true;
                           });
    // The resolver has its own cancel, since no stream exists yet that RunUntil could close.
    if (!RunUntil(resolved, deadline, [&] { resolver.cancel(); }) || result) return false;
    for (const auto& entry : found) endpoints.push_back(entry.endpoint());
  }
  bool done = false;
  // The stream is stored before connecting so that RunUntil's time-out path can close it and abort
  // the connect.
  stream_ = std::move(stream);
  done = false;
  // async_connect tries the endpoints in order until one accepts.
  asio::async_connect(stream_->socket(), endpoints,
                      [&](const error_code& ec, const tcp::endpoint&) {
                        result = ec;
                        done = true;
                      });
  if (!RunUntil(done, deadline) || result) {
    Disconnect();
    return false;
  }
  error_code ignored;
  // Disables Nagle's algorithm; a failure here does not fail the connect.
  stream_->socket().set_option(tcp::no_delay(true), ignored);
  if (secure_) {
    // A secure client needs a context from SetupTls; without one every Connect fails.
    if (!tls_ || !stream_->BeginClientTls(*tls_, host, verifyHost_)) {
      Disconnect();
      return false;
    }
    done = false;
    stream_->tls().async_handshake(asio::ssl::stream_base::client, [&](const error_code& ec) {
      result = ec;
      done = true;
    });
    if (!RunUntil(done, deadline) || result) {
      Disconnect();
      return false;
    }
  }
  // Recorded only after every step succeeded, so only a finished connection is ever reused.
  connectedHost_ = host;
  connectedPort_ = port;
  return true;
}

// Needs a connected stream_. It writes the whole request, then reads exactly one response;
// keepAlive reports whether the server lets the stream stay open.
bool SyncClient::Exchange(const std::string& request, bool headOnly, Clock::time_point deadline,
                          bool* keepAlive) {
  error_code result;
  bool done = false;
  stream_->AsyncWrite(asio::buffer(request), [&](const error_code& ec, size_t) {
    result = ec;
    done = true;
  });
  if (!RunUntil(done, deadline) || result) return false;

  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // The head may take up to 1024 * 1024 bytes, and the body size is not capped.
  parser.header_limit(1024 * 1024);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // skip(true) makes the parser treat a HEAD reply as bodiless despite its Content-Length, so the
  // read ends after the headers.
  if (headOnly) parser.skip(true);
  done = false;
  auto onRead = [&](const error_code& ec, size_t) {
    result = ec;
    done = true;
  };
  if (stream_->IsTls()) {
    http::async_read(stream_->tls(), buffer, parser, onRead);
  } else {
    http::async_read(stream_->socket(), buffer, parser, onRead);
  }
  if (!RunUntil(done, deadline) || result) return false;

  auto& message = parser.get();
  std::lock_guard lock(resultMutex_);
  status_ = static_cast<USHORT>(message.result_int());
  // Headers keep the server's order and duplicates. Each Set-Cookie also yields a name/value pair
  // when SplitCookie accepts it.
  for (const auto& field : message) {
    auto& header =
        headers_.emplace_back(std::string(field.name_string()), std::string(field.value()));
    std::string name, value;
    if (EqualsNoCase(header.first, "Set-Cookie") && SplitCookie(header.second, &name, &value)) {
      cookies_.emplace_back(std::move(name), std::move(value));
    }
  }
  body_ = std::move(message.body());
  *keepAlive = message.keep_alive();
  return true;
}

BOOL SyncClient::OpenUrl(LPCSTR method, LPCSTR url, const HP_THeader* headers, int headerCount,
                         const BYTE* body, int length, BOOL forceReconnect) {
  // A null or empty method or URL, a negative count or length, or a missing array for a positive
  // count is refused before any network work.
  if (!method || !*method || !url || headerCount < 0 || length < 0) return FALSE;
  if ((headerCount > 0 && !headers) || (length > 0 && !body)) return FALSE;
  // Line breaks are refused in method, URL and each header, so no input can add lines to the
  // request head.
  if (HasLineBreak(method) || HasLineBreak(url)) return FALSE;
  UrlParts parts;
  // The URL scheme must match the client kind: an HTTPS client refuses http URLs and the reverse.
  if (!ParseUrl(url, &parts) || parts.secure != secure_) return FALSE;

  std::string text;
  text.reserve(256 + static_cast<size_t>(length));
  text.append(method).append(" ").append(parts.target).append(" HTTP/1.1\r\n");
  bool hasHost = false, hasLength = false, hasTransferEncoding = false;
  for (int i = 0; i < headerCount; ++i) {
    const char* name = headers[i].name;
    const char* value = headers[i].value ? headers[i].value : "";
    if (!name || !*name || HasLineBreak(name) || HasLineBreak(value)) return FALSE;
    text.append(name).append(": ").append(value).append("\r\n");
    if (EqualsNoCase(name, "Host")) hasHost = true;
    if (EqualsNoCase(name, "Content-Length")) hasLength = true;
    if (EqualsNoCase(name, "Transfer-Encoding")) hasTransferEncoding = true;
  }
  // Host is added from the URL only when the caller gave none.
  if (!hasHost) text.append("Host: ").append(parts.hostHeader).append("\r\n");
  // Content-Length is added when the caller set no framing header and there is a body or the
  // method is POST, PUT or PATCH. So an empty POST sends "Content-Length: 0".
  const bool bodyMethod =
      EqualsNoCase(method, "POST") || EqualsNoCase(method, "PUT") || EqualsNoCase(method, "PATCH");
  if (!hasLength && !hasTransferEncoding && (length > 0 || bodyMethod)) {
    text.append("Content-Length: ").append(std::to_string(length)).append("\r\n");
  }
  text.append("\r\n");
  if (length > 0) text.append(reinterpret_cast<const char*>(body), static_cast<size_t>(length));

  // The lock is taken only after the text is built, and the previous answer is cleared before
  // sending.
  std::lock_guard call(callMutex_);
  CleanupResult();
  try {
    const bool headOnly = EqualsNoCase(method, "HEAD");
    const bool reuse =
        !forceReconnect && stream_ && connectedHost_ == parts.host && connectedPort_ == parts.port;
    // Attempt starts at 1 when not reusing, so a new connection gets exactly one exchange. Only a
    // reused stream can fall through to a second, freshly connected attempt.
    for (int attempt = reuse ? 0 : 1; attempt < 2; ++attempt) {
      if (attempt == 1) {
        // Each attempt gets fresh deadlines: connectTimeoutMs for Connect and requestTimeoutMs for
        // the exchange, 30000 ms each by default.
        const auto connectDeadline =
            Clock::now() + std::chrono::milliseconds(connectTimeoutMs.load());
        if (!Connect(parts.host, parts.port, connectDeadline)) return FALSE;
      }
      bool keepAlive = false;
      const auto deadline = Clock::now() + std::chrono::milliseconds(requestTimeoutMs.load());
      if (Exchange(text, headOnly, deadline, &keepAlive)) {
        // When the server will not keep the stream, it is dropped so the next call reconnects.
        if (!keepAlive) Disconnect();
        return TRUE;
      }
      Disconnect();
      CleanupResult();
      // A kept connection the server had closed meanwhile gets one fresh try.
    }
  } catch (...) {
    // Any exception drops the stream so a half-used connection is never reused.
    Disconnect();
  }
  return FALSE;
}

void SyncClient::CleanupResult() {
  std::lock_guard lock(resultMutex_);
  status_ = 0;
  headers_.clear();
  cookies_.clear();
  body_.clear();
}

BOOL SyncClient::SetupTls(int verifyMode, const char* certificate, const char* key,
                          const char* password, const char* ca, bool byMemory) {
  // The context is built before taking the lock; on failure the old context and connection stay.
  auto context = MakeTlsContext(false, verifyMode, certificate, key, password, ca, byMemory);
  if (!context) return FALSE;
  std::lock_guard call(callMutex_);
  // The open connection was made with the old context, so it is closed before the new one takes
  // effect.
  Disconnect();
  tls_ = std::move(context);
  // Host name checking follows the SSL_VM_PEER bit of the verify mode.
  verifyHost_ = (verifyMode & SSL_VM_PEER) != 0;
  return TRUE;
}

void SyncClient::CleanupTls() {
  std::lock_guard call(callMutex_);
  Disconnect();
  // After this a secure client's Connect fails until SetupTls succeeds again.
  tls_.reset();
}

USHORT SyncClient::StatusCode() {
  std::lock_guard lock(resultMutex_);
  return status_;
}

bool SyncClient::Body(LPCBYTE* body, int* length) {
  std::lock_guard lock(resultMutex_);
  // Refuses a body longer than INT32_MAX because the length goes out as int. The pointer stays
  // valid until the result is cleared or replaced.
  if (body_.size() > static_cast<size_t>(INT32_MAX)) return false;
  *body = reinterpret_cast<LPCBYTE>(body_.data());
  *length = static_cast<int>(body_.size());
  return true;
}

// Returns the first case-insensitive match; the pointer lives until the result is cleared or
// replaced.
LPCSTR SyncClient::HeaderValue(const char* name) {
  std::lock_guard lock(resultMutex_);
  for (auto& header : headers_) {
    if (EqualsNoCase(header.first, name)) return header.second.c_str();
  }
  return nullptr;
}

// Always returns the count but fills the array only when one is given and large enough: with 5
// headers and capacity 3, nothing is written and 5 is returned.
DWORD SyncClient::AllHeaders(HP_THeader* headers, DWORD capacity) {
  std::lock_guard lock(resultMutex_);
  const DWORD count = static_cast<DWORD>(headers_.size());
  if (headers && count <= capacity) {
    for (DWORD i = 0; i < count; ++i) {
      headers[i] = {headers_[i].first.c_str(), headers_[i].second.c_str()};
    }
  }
  return count;
}

// Same all-or-nothing rule as AllHeaders, for the cookie pairs taken from Set-Cookie.
DWORD SyncClient::AllCookies(HP_TCookie* cookies, DWORD capacity) {
  std::lock_guard lock(resultMutex_);
  const DWORD count = static_cast<DWORD>(cookies_.size());
  if (cookies && count <= capacity) {
    for (DWORD i = 0; i < count; ++i) {
      cookies[i] = {cookies_[i].first.c_str(), cookies_[i].second.c_str()};
    }
  }
  return count;
}

}  // namespace hpsocket4c
