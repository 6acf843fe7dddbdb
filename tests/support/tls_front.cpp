/*
 * Terminates TLS on a loopback port and relays each decrypted connection as plain TCP to a backend
 * port on 127.0.0.1. Everything runs asynchronously on one io_context driven by a single thread.
 * Accept re-arms itself for each connection; each Session handshakes, connects to the backend and
 * then pumps both directions independently. Handshake outcomes are counted atomically for readers
 * on other threads.
 */
#include "tests/support/tls_front.h"

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <thread>

namespace testsupport {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// One client: its TLS side and the plain connection to the backend.
struct Session : std::enable_shared_from_this<Session> {
  Session(tcp::socket socket, asio::ssl::context& context, asio::io_context& io)
      : tls(std::move(socket), context), backend(io) {}

  void Close() {
    error_code ignored;
    // Closing both sockets makes any pending operation on either one finish with an error, so the
    // pump for the other direction stops too.
    tls.next_layer().close(ignored);
    backend.close(ignored);
  }

  // Moves bytes from one side to the other until either side ends.
  template <typename From, typename To>
  void Pump(From& from, To& to, std::array<char, 16384>& buffer) {
    // The handler holds a shared_ptr to the session, which keeps alive the streams and buffer that
    // the captured references point into while an operation is pending.
    from.async_read_some(asio::buffer(buffer), [self = shared_from_this(), &from, &to, &buffer](
                                                   const error_code& ec, std::size_t n) {
      if (ec) {
        self->Close();
        return;
      }
      // Only the n bytes just read are written, and the next read waits until they are all sent,
      // so each direction's single buffer is never overwritten while in use.
      asio::async_write(to, asio::buffer(buffer.data(), n),
                        [self, &from, &to, &buffer](const error_code& error, std::size_t) {
                          if (error) {
                            self->Close();
                            return;
                          }
                          self->Pump(from, to, buffer);
                        });
    });
  }

  asio::ssl::stream<tcp::socket> tls;
  tcp::socket backend;
  std::array<char, 16384> up{};
  std::array<char, 16384> down{};
};

}  // namespace

struct TlsFront::Impl {
  asio::io_context io;
  asio::ssl::context context{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::uint16_t backendPort = 0;
  std::uint16_t port = 0;
  std::atomic<std::size_t> handshakes{0};
  std::atomic<std::size_t> failedHandshakes{0};
  std::thread thread;

  void Accept() {
    // A failed accept returns without re-arming, which ends accepting.
    acceptor.async_accept([this](const error_code& ec, tcp::socket socket) {
      if (ec) return;
      auto session = std::make_shared<Session>(std::move(socket), context, io);
      session->tls.async_handshake(
          asio::ssl::stream_base::server, [this, session](const error_code& error) {
            if (error) {
              // A refused handshake is counted separately and never reaches the backend.
              ++failedHandshakes;
              session->Close();
              return;
            }
            ++handshakes;
            session->backend.async_connect(
                tcp::endpoint(asio::ip::address_v4::loopback(), backendPort),
                [session](const error_code& connectError) {
                  if (connectError) {
                    session->Close();
                    return;
                  }
                  session->Pump(session->tls, session->backend, session->up);
                  session->Pump(session->backend, session->tls, session->down);
                });
          });
      // The next accept is armed at once, without waiting for this client's handshake.
      Accept();
    });
  }
};

TlsFront::TlsFront(std::uint16_t backendPort, const PemPair& certificate)
    : impl_(std::make_unique<Impl>()) {
  impl_->backendPort = backendPort;
  error_code ec;
  impl_->context.use_certificate_chain(asio::buffer(certificate.certificate), ec);
  if (!ec)
    impl_->context.use_private_key(asio::buffer(certificate.privateKey), asio::ssl::context::pem,
                                   ec);
  if (ec) return;
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return;
  impl_->port = impl_->acceptor.local_endpoint(ec).port();
  if (ec) {
    impl_->port = 0;
    return;
  }
  impl_->Accept();
  // Accept is armed before run starts, so the io_context has work and run does not return at once.
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

TlsFront::~TlsFront() {
  // Stopping makes run return even with handlers queued; after the join, no thread touches impl_.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t TlsFront::Port() const {
  return impl_->port;
}

std::size_t TlsFront::Handshakes() const {
  return impl_->handshakes;
}

std::size_t TlsFront::FailedHandshakes() const {
  return impl_->failedHandshakes;
}

}  // namespace testsupport
