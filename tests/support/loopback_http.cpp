#include "tests/support/loopback_http.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace testsupport {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Beast 1.74 compares a length with an empty optional limit as always too big,
// so "no limit" is a very large one.
constexpr std::uint64_t kNoBodyLimit = std::uint64_t{1} << 40;

LoopbackAnswer LoopbackRequest(std::uint16_t port, std::string_view method, std::string_view target,
                               int timeoutMs) {
  LoopbackAnswer answer;
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.open(tcp::v4(), ec);
  if (ec) return answer;
  // Blocking calls honour the socket's own time-outs; connect to loopback is immediate.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  socket.connect({asio::ip::address_v4::loopback(), port}, ec);
  if (ec) return answer;

  http::request<http::empty_body> request;
  request.method_string({method.data(), method.size()});
  request.target({target.data(), target.size()});
  request.version(11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::connection, "close");
  http::write(socket, request, ec);
  if (ec) return answer;

  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kNoBodyLimit);
  http::read(socket, buffer, parser, ec);
  if (ec || !parser.is_done()) return answer;
  answer.status = static_cast<int>(parser.get().result_int());
  answer.body = parser.get().body();
  return answer;
}

}  // namespace testsupport
