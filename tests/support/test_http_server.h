// A loopback HTTP/1.1 server of the tests' own: it listens on 127.0.0.1 on a
// port of the system's choosing, answers scripted routes or a handler, and
// records every request it reads. With Tls::SelfSigned it speaks HTTPS with a
// certificate made when the server starts (not trusted by anyone unless a
// client is given CertificatePem()).
//
//   testsupport::TestHttpServer server;
//   server.Route("/a", {.status = 200, .headers = {{"Set-Cookie", "s=1; Path=/"}},
//                       .body = "hello"});
//   server.Route("/old", testsupport::HttpReply::Redirect(302, "/a"));
//   server.SetHandler([](const testsupport::HttpRequestSeen& r) { ... });
//   ... request server.Url("/a") ...
//   server.Requests()[0].Header("user-agent");
//
// Each connection has its own thread; keep-alive is honoured. The destructor
// ends hanging and trickling answers at once and joins every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server read it.
struct HttpRequestSeen {
  std::string method;    // as sent, e.g. "PUT"
  std::string target;    // path and query, e.g. "/json/list?x=1"
  std::string path;      // target without its query
  HeaderList headers{};  // in the order they arrived, names as sent
  std::string body{};

  // The value of the first header of that name (ASCII case-insensitive), or "".
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

// What the server sends back. The header list goes out as given, in order
// (several "Set-Cookie" lines are fine); "Content-Length" is added unless the
// list has one or the body is chunked.
struct HttpReply {
  int status = 200;
  HeaderList headers{};
  std::string body{};
  bool chunked = false;               // "Transfer-Encoding: chunked", one chunk per piece
  std::size_t pieceBytes = 0;         // > 0: the body goes out in pieces of this size
  int pieceDelayMs = 0;               // pause before each piece (a slow, trickled body)
  int headerDelayMs = 0;              // pause before the status line (a slow answer)
  bool hang = false;                  // read the request, never answer
  std::int64_t stallAfterBytes = -1;  // >= 0: send the head and this much body, then hang
  bool closeAfter = false;            // close the connection after this answer

  static HttpReply Text(int status, std::string body);
  static HttpReply Redirect(int status, std::string location);
  static HttpReply Hang();
};

class TestHttpServer {
 public:
  enum class Tls { Off, SelfSigned };

  // Starts listening at once; Port() is 0 when the server could not start.
  explicit TestHttpServer(Tls tls = Tls::Off);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  std::uint16_t Port() const;
  // "http://127.0.0.1:<port>" + path (or "https://..." with TLS).
  std::string Url(std::string_view path = "") const;
  // The PEM text of the server's certificate (TLS only), for clients that
  // should trust it.
  const std::string& CertificatePem() const;

  // A fixed answer for an exact path (query ignored). Replaces an earlier one.
  void Route(std::string path, HttpReply reply);
  // Called for paths without a route, on the connection's thread; without a
  // handler such paths get 404.
  void SetHandler(std::function<HttpReply(const HttpRequestSeen&)> handler);

  std::vector<HttpRequestSeen> Requests() const;
  std::size_t RequestCount() const;
  // Waits until at least `count` requests have been read; false on time-out.
  bool WaitForRequests(std::size_t count, int timeoutMs) const;
  // Connections accepted so far (a refused TLS handshake still counts).
  std::size_t ConnectionCount() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A self-signed certificate for 127.0.0.1 and "localhost" (P-256 key), made
// with OpenSSL; both texts empty on failure.
struct PemPair {
  std::string certificate;
  std::string privateKey;
};
PemPair MakeSelfSignedCertificate();

}  // namespace testsupport
