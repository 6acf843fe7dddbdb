// A minimal blocking WebSocket client on a plain socket, for the lower bound
// of a round trip: one upgrade, masked text frames out, frames in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

class BareWebSocket {
 public:
  BareWebSocket() = default;
  ~BareWebSocket();
  BareWebSocket(const BareWebSocket&) = delete;
  BareWebSocket& operator=(const BareWebSocket&) = delete;

  bool Open(uint16_t port, std::string_view path);
  bool SendText(std::string_view payload);
  // The payload of the next text frame; false when the connection failed.
  bool ReceiveText(std::string& payload);

 private:
  bool ReadExactly(size_t count, std::string& out);

  int fd_ = -1;
  std::string pending_;
};

}  // namespace bench
