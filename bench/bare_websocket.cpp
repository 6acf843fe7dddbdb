/*
 * A blocking WebSocket client on one loopback TCP socket. Open sends the upgrade request and reads
 * up to the end of the response headers, SendText writes one masked text frame, and ReceiveText
 * joins incoming frames. Bytes read past what a step needs stay in pending_, so frame bytes that
 * arrive with the headers are kept for the next read. Open must succeed before the other calls.
 */
#include "bare_websocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

BareWebSocket::~BareWebSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool BareWebSocket::Open(uint16_t port, std::string_view path) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  std::string request = "GET " + std::string(path) +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\n\r\n";
  if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return false;
  }
  char chunk[4096];
  while (pending_.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got <= 0) return false;
    pending_.append(chunk, static_cast<size_t>(got));
  }
  // Only a 101 status counts as switched; the headers are dropped either way, keeping any frame
  // bytes behind them.
  const bool switched = pending_.starts_with("HTTP/1.1 101");
  pending_.erase(0, pending_.find("\r\n\r\n") + 4);
  return switched;
}

bool BareWebSocket::SendText(std::string_view payload) {
  static constexpr unsigned char kMask[4] = {0x11, 0x22, 0x33, 0x44};
  std::string frame;
  frame.push_back(static_cast<char>(0x81));
  if (payload.size() < 126) {
    // Lengths under 126 fit beside the mask bit; longer ones use the marker 126 and two big-endian
    // bytes, so 300 gives 0x01 then 0x2C.
    frame.push_back(static_cast<char>(0x80 | payload.size()));
  } else {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(payload.size() >> 8));
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
  }
  frame.append(reinterpret_cast<const char*>(kMask), 4);
  // Frames from a client must be masked: each byte is XORed with the mask byte at its position
  // modulo 4.
  for (size_t i = 0; i < payload.size(); ++i) frame.push_back(payload[i] ^ kMask[i % 4]);
  return ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(frame.size());
}

// Serves buffered bytes first and reads only while fewer than count are held; false on end of
// stream or a read error.
bool BareWebSocket::ReadExactly(size_t count, std::string& out) {
  char chunk[65536];
  while (pending_.size() < count) {
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got <= 0) return false;
    pending_.append(chunk, static_cast<size_t>(got));
  }
  out.assign(pending_, 0, count);
  pending_.erase(0, count);
  return true;
}

bool BareWebSocket::ReceiveText(std::string& payload) {
  payload.clear();
  while (true) {
    std::string head;
    if (!ReadExactly(2, head)) return false;
    const int opcode = head[0] & 0x0F;
    const bool final = (head[0] & 0x80) != 0;
    // Values 126 and 127 mean a two- or eight-byte big-endian length follows.
    uint64_t length = static_cast<unsigned char>(head[1]) & 0x7F;
    std::string extended;
    if (length == 126) {
      if (!ReadExactly(2, extended)) return false;
      length =
          (static_cast<unsigned char>(extended[0]) << 8) | static_cast<unsigned char>(extended[1]);
    } else if (length == 127) {
      if (!ReadExactly(8, extended)) return false;
      length = 0;
      for (char byte : extended) length = (length << 8) | static_cast<unsigned char>(byte);
    }
    std::string body;
    if (!ReadExactly(length, body)) return false;
    // A close frame ends the read with false, after its body was consumed.
    if (opcode == 8) return false;
    payload += body;
    // Bodies accumulate until a final text or continuation frame, so a text fragment "ab" then a
    // final continuation "cd" give "abcd".
    if (final && (opcode == 1 || opcode == 0)) return true;
  }
}

}  // namespace bench
