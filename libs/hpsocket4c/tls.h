// TLS for the transport's connections: building a context from HP-Socket's settings,
// and a TCP stream that may carry TLS on top.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <memory>
#include <optional>
#include <string>

namespace hpsocket4c {

using TlsContext = boost::asio::ssl::context;

// A context from HP-Socket's setup arguments: PEM files (or PEM texts with `byMemory`),
// all optional. Without a CA the system's trusted authorities are used. Null when a
// given file or text cannot be used.
std::shared_ptr<TlsContext> MakeTlsContext(bool server, int verifyMode, const char* certificate,
                                           const char* key, const char* keyPassword,
                                           const char* caCertificate, bool byMemory);

// A connected TCP socket, plain or with a TLS session over it.
class TransportStream {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  using Tls = boost::asio::ssl::stream<Socket&>;

  explicit TransportStream(boost::asio::io_context& io) : socket_(io) {}

  Socket& socket() { return socket_; }
  bool IsTls() const { return tls_.has_value(); }
  Tls& tls() { return *tls_; }

  // Starts a client session: the server name goes out as SNI (not for an address), and
  // when the context verifies peers the certificate must name `host`. False when the
  // session cannot be made.
  bool BeginClientTls(TlsContext& context, const std::string& host, bool verifyHost);
  bool BeginServerTls(TlsContext& context);

  template <typename Buffers, typename Handler>
  void AsyncReadSome(const Buffers& buffers, Handler&& handler) {
    if (tls_) {
      tls_->async_read_some(buffers, std::forward<Handler>(handler));
    } else {
      socket_.async_read_some(buffers, std::forward<Handler>(handler));
    }
  }

  template <typename Buffers, typename Handler>
  void AsyncWrite(const Buffers& buffers, Handler&& handler) {
    if (tls_) {
      boost::asio::async_write(*tls_, buffers, std::forward<Handler>(handler));
    } else {
      boost::asio::async_write(socket_, buffers, std::forward<Handler>(handler));
    }
  }

  // Closes the socket (a TLS session ends with it).
  void Close();

 private:
  Socket socket_;
  std::optional<Tls> tls_;
};

}  // namespace hpsocket4c
