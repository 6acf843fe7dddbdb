/*
 * Runs a blocking HTTP/1.1 server on loopback. An accept thread gives each connection its own
 * thread, which parses requests with Beast and writes replies by hand. Shared state sits in State
 * behind one mutex, and one condition variable wakes both request waiters and replies that are
 * paused until stop. A reply comes from an exact-path route, else from the handler, else it is a
 * 404. Stop sets the stopping flag, shuts down the open sockets, wakes accept and joins every
 * thread.
 */
#include "tests/support/test_http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testsupport {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Beast 1.74 compares a length with an empty optional limit as always too big,
// so "no limit" is a very large one.
constexpr std::uint64_t kNoBodyLimit = std::uint64_t{1} << 40;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool HasHeaderIn(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

// An empty reason from Beast is replaced by "Status", so the status line still carries a phrase.
std::string ReasonOf(int status) {
  auto reason = http::obsolete_reason(static_cast<http::status>(status));
  return reason.empty() ? std::string("Status") : std::string(reason);
}

// Chunk sizes go out in lowercase hex without padding, e.g. 26 becomes "1a".
std::string Hex(std::size_t n) {
  char text[32];
  snprintf(text, sizeof text, "%zx", n);
  return text;
}

}  // namespace

std::string HttpRequestSeen::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (EqualsNoCase(key, name)) return value;
  return {};
}

bool HttpRequestSeen::HasHeader(std::string_view name) const {
  return HasHeaderIn(headers, name);
}

HttpReply HttpReply::Text(int status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::Redirect(int status, std::string location) {
  HttpReply reply;
  reply.status = status;
  reply.headers = {{"Location", std::move(location)}};
  return reply;
}

HttpReply HttpReply::Hang() {
  HttpReply reply;
  reply.hang = true;
  return reply;
}

// Each call makes a new key and certificate, which is its own issuer.
PemPair MakeSelfSignedCertificate() {
  PemPair result;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key && cert) {
    X509_set_version(cert, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const std::pair<int, const char*> extensions[] = {
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_subject_key_identifier, "hash"},
        {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
    };
    for (const auto& [nid, value] : extensions) {
      if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
      }
    }
    if (X509_sign(cert, key, EVP_sha256()) > 0) {
      auto toText = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        std::string text;
        if (write(bio) == 1) {
          char* data = nullptr;
          long size = BIO_get_mem_data(bio, &data);
          text.assign(data, static_cast<std::size_t>(size));
        }
        BIO_free(bio);
        return text;
      };
      result.certificate = toText([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
      result.privateKey = toText([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
      });
    }
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  if (result.certificate.empty() || result.privateKey.empty()) result = {};
  return result;
}

// The mutex guards everything from stopping down; io, tls and port are set before the accept
// thread starts.
struct TestHttpServer::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::unique_ptr<asio::ssl::context> tls;
  std::string certificatePem;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::map<std::string, HttpReply> routes;
  std::function<HttpReply(const HttpRequestSeen&)> handler;
  std::vector<HttpRequestSeen> requests;
  std::size_t connections = 0;
  std::set<int> openSockets;  // native handles, shut down to wake blocked threads at stop
  std::list<std::thread> threads;
  std::thread acceptThread;

  // False when the server stops during the pause.
  bool Pause(int ms) {
    std::unique_lock lock(mutex);
    // A zero or negative delay skips the wait but still reports an earlier stop.
    if (ms <= 0) return !stopping;
    // wait_for with a predicate returns true when stopping became true, so the result is inverted
    // to mean the pause ran its full length.
    return !changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }
  void HangUntilStop() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopping; });
  }

  HttpReply ReplyFor(const HttpRequestSeen& request) {
    std::function<HttpReply(const HttpRequestSeen&)> fallback;
    {
      std::lock_guard lock(mutex);
      // The request is recorded and waiters are woken before any routing, so hung or failing
      // replies still count in Requests().
      requests.push_back(request);
      changed.notify_all();
      if (auto it = routes.find(request.path); it != routes.end()) return it->second;
      // The handler is copied out and called after the lock is released, so it can be slow or call
      // the server's locking methods without deadlock.
      fallback = handler;
    }
    if (fallback) return fallback(request);
    return HttpReply::Text(404, "not found");
  }

  void AcceptLoop() {
    for (;;) {
      tcp::socket socket(io);
      boost::system::error_code ec;
      // accept blocks without the lock; Stop wakes it with its own connection, and the stopping
      // check below then drops that connection.
      acceptor.accept(socket, ec);
      std::lock_guard lock(mutex);
      if (stopping) return;
      if (ec) continue;
      ++connections;
      // The handle is registered under the same lock as the stopping check, so Stop either shuts
      // it down or the loop has already returned.
      openSockets.insert(socket.native_handle());
      // The socket moves into the new thread, and the thread is listed for Stop to join.
      threads.emplace_back([this, s = std::move(socket)]() mutable { Serve(std::move(s)); });
    }
  }

  void Serve(tcp::socket socket) {
    const int handle = socket.native_handle();
    if (tls) {
      asio::ssl::stream<tcp::socket&> stream(socket, *tls);
      boost::system::error_code ec;
      // A failed handshake ends the connection before any request is read, though accept already
      // counted it.
      stream.handshake(asio::ssl::stream_base::server, ec);
      if (!ec) Exchange(stream);
    } else {
      Exchange(socket);
    }
    std::lock_guard lock(mutex);
    // Erasing and closing under the lock keeps Stop from shutting down a handle the system may
    // have reused.
    openSockets.erase(handle);
    boost::system::error_code ignored;
    socket.close(ignored);
  }

  template <class Stream>
  void Exchange(Stream& stream) {
    // The buffer lives across iterations, so bytes read past one request on a kept-alive
    // connection begin the next one.
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(kNoBodyLimit);
      parser.header_limit(1 << 20);
      boost::system::error_code ec;
      http::read_header(stream, buffer, parser, ec);
      if (ec) return;
      // A client that sends "Expect: 100-continue" waits for this interim line before sending the
      // body, so it must go out before the body is read.
      if (EqualsNoCase(std::string(parser.get()[http::field::expect]), "100-continue")) {
        asio::write(stream, asio::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")), ec);
        if (ec) return;
      }
      http::read(stream, buffer, parser, ec);
      if (ec) return;
      const auto& message = parser.get();
      HttpRequestSeen request;
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      // The path is everything before the first "?"; npos keeps the whole target, e.g. "/a?x=1"
      // gives "/a".
      request.path = request.target.substr(0, request.target.find('?'));
      for (const auto& field : message)
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      request.body = message.body();
      const bool keepAlive = message.keep_alive();

      HttpReply reply = ReplyFor(request);
      // The loop ends on a failed or hanging answer, on a reply that asks to close, or when the
      // request did not keep the connection alive.
      if (!Answer(stream, request, reply) || reply.closeAfter || !keepAlive) return;
    }
  }

  template <class Stream>
  bool Write(Stream& stream, std::string_view bytes) {
    boost::system::error_code ec;
    asio::write(stream, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  }

  // False when the connection must end.
  template <class Stream>
  bool Answer(Stream& stream, const HttpRequestSeen& request, const HttpReply& reply) {
    if (reply.hang) {
      HangUntilStop();
      return false;
    }
    // The header delay can be interrupted: a stop during it ends the connection with nothing sent.
    if (!Pause(reply.headerDelayMs)) return false;
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    // Chunked replies get no Content-Length; otherwise one is added from the full body size, even
    // when stallAfterBytes will cut the body short, unless the list already has one.
    if (reply.chunked)
      head += "Transfer-Encoding: chunked\r\n";
    else if (!HasHeaderIn(reply.headers, "Content-Length"))
      head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (reply.closeAfter) head += "Connection: close\r\n";
    head += "\r\n";
    if (!Write(stream, head)) return false;
    // A HEAD answer keeps its length header but sends no body, and the connection may go on.
    if (request.method == "HEAD") return true;

    std::string_view body = reply.body;
    const bool stalls = reply.stallAfterBytes >= 0;
    // substr clamps, so a stall point past the end sends the whole body before hanging.
    if (stalls) body = body.substr(0, static_cast<std::size_t>(reply.stallAfterBytes));
    const std::size_t piece =
        reply.pieceBytes > 0 ? reply.pieceBytes : std::max<std::size_t>(body.size(), 1);
    for (std::size_t at = 0; at < body.size(); at += piece) {
      if (reply.pieceDelayMs > 0 && !Pause(reply.pieceDelayMs)) return false;
      std::string_view part = body.substr(at, piece);
      bool ok = reply.chunked
                    ? Write(stream, Hex(part.size()) + "\r\n" + std::string(part) + "\r\n")
                    : Write(stream, part);
      if (!ok) return false;
    }
    // A stalled reply never sends the closing zero chunk; it waits for stop and then ends the
    // connection.
    if (stalls) {
      HangUntilStop();
      return false;
    }
    if (reply.chunked && !Write(stream, "0\r\n\r\n")) return false;
    return true;
  }

  void Stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      changed.notify_all();
      // Shutting the sockets down makes threads blocked in reads or writes return with an error,
      // so they can leave.
      for (int handle : openSockets) ::shutdown(handle, SHUT_RDWR);
    }
    if (acceptThread.joinable()) {
      // Wake the blocking accept with a connection of our own.
      boost::system::error_code ec;
      tcp::socket wake(io);
      // The result of this connection is ignored; only its arrival matters, because it makes
      // accept return and the loop see stopping.
      wake.connect({asio::ip::address_v4::loopback(), port}, ec);
      acceptThread.join();
    }
    std::list<std::thread> joining;
    {
      std::lock_guard lock(mutex);
      // The accept thread has returned, so the list can no longer grow; the threads are joined
      // outside the lock because each Serve takes the mutex as it exits.
      joining.swap(threads);
    }
    for (auto& thread : joining) thread.join();
    boost::system::error_code ignored;
    acceptor.close(ignored);
  }
};

// With TLS requested, a failure to make or load the certificate returns before listening, which
// leaves Port() at 0.
TestHttpServer::TestHttpServer(Tls tls) : state_(std::make_shared<State>()) {
  if (tls == Tls::SelfSigned) {
    PemPair pem = MakeSelfSignedCertificate();
    if (pem.certificate.empty()) return;
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    boost::system::error_code ec;
    context->use_certificate(asio::buffer(pem.certificate), asio::ssl::context::pem, ec);
    if (!ec) context->use_private_key(asio::buffer(pem.privateKey), asio::ssl::context::pem, ec);
    if (ec) return;
    state_->tls = std::move(context);
    state_->certificatePem = pem.certificate;
  }
  boost::system::error_code ec;
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  state_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) state_->acceptor.bind(endpoint, ec);
  if (!ec) state_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return;
  state_->port = state_->acceptor.local_endpoint(ec).port();
  if (ec) {
    state_->port = 0;
    return;
  }
  // The thread keeps a raw pointer; the State outlives the thread because the destructor joins it
  // in Stop.
  state_->acceptThread = std::thread([state = state_.get()] { state->AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  state_->Stop();
}

std::uint16_t TestHttpServer::Port() const {
  return state_->port;
}

std::string TestHttpServer::Url(std::string_view path) const {
  return std::string(state_->tls ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

const std::string& TestHttpServer::CertificatePem() const {
  return state_->certificatePem;
}

void TestHttpServer::Route(std::string path, HttpReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->routes[std::move(path)] = std::move(reply);
}

void TestHttpServer::SetHandler(std::function<HttpReply(const HttpRequestSeen&)> handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

std::vector<HttpRequestSeen> TestHttpServer::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t TestHttpServer::RequestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.size();
}

// This waits on the condition variable that ReplyFor notifies; the predicate guards against
// spurious wake-ups, and a count already reached returns true at once.
bool TestHttpServer::WaitForRequests(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state_->requests.size() >= count; });
}

std::size_t TestHttpServer::ConnectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

}  // namespace testsupport
