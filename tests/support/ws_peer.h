// A WebSocket server for transport tests, on 127.0.0.1 and a free port. Each accepted
// connection reads one HTTP request (Boost.Beast), answers it as told, and then decodes
// the raw frames that arrive, keeping their exact wire form (length field size, mask)
// so that tests can check what the client put on the wire.
//
//   testsupport::WsPeer peer;
//   ... connect to 127.0.0.1:peer.Port(), send the upgrade request ...
//   auto session = peer.WaitSession(0);
//   std::vector<testsupport::WsFrame> frames;
//   ASSERT_TRUE(session->WaitFrames(1, frames));
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct WsFrame {
  bool final = false;
  std::uint8_t reserved = 0;
  std::uint8_t opCode = 0;
  bool masked = false;
  std::array<std::uint8_t, 4> mask{};
  int lengthBits = 7;                 // 7, 16 or 64: how the payload length was written
  std::vector<std::uint8_t> payload;  // unmasked
};

struct SeenRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in wire order
  std::string body;
  std::string Header(const std::string& name) const;  // first match, any case; "" when absent
};

// One frame in wire form, optionally masked; `lengthBits` forces a longer length
// field than needed (0: the shortest).
std::vector<std::uint8_t> EncodeWsFrame(bool final, std::uint8_t opCode,
                                        const std::vector<std::uint8_t>& payload,
                                        const std::array<std::uint8_t, 4>* mask = nullptr,
                                        std::uint8_t reserved = 0);

// Takes the first whole frame off the front of `pending` into `frame`, its
// payload unmasked; false (nothing taken) while `pending` holds no whole frame.
bool DecodeWsFrame(std::vector<std::uint8_t>& pending, WsFrame& frame);

// The Sec-WebSocket-Accept answer to a Sec-WebSocket-Key (RFC 6455).
std::string WsAcceptFor(const std::string& key);

class WsPeer {
 public:
  enum class Answer {
    kUpgrade,      // 101 with the right Sec-WebSocket-Accept, then frames
    kWrongAccept,  // 101 with a Sec-WebSocket-Accept for another key
    kRaw,          // the given bytes as they are, then frames are still read
  };

  class Session {
   public:
    // The request the client sent; false when none came in time.
    bool WaitRequest(SeenRequest& request,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until at least `count` frames have arrived and gives all arrived so far.
    bool WaitFrames(std::size_t count, std::vector<WsFrame>& frames,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits until the client closed the connection.
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool Send(const std::vector<std::uint8_t>& bytes);
    void Close();  // closes the server side
    // Whether the bytes that arrived broke WebSocket framing.
    bool FramingBroken();

   private:
    friend class WsPeer;
    struct State;
    std::shared_ptr<State> state_;
  };

  WsPeer();
  ~WsPeer();
  WsPeer(const WsPeer&) = delete;
  WsPeer& operator=(const WsPeer&) = delete;

  std::uint16_t Port() const { return port_; }
  // How connections accepted from now on answer their request.
  void SetAnswer(Answer answer, std::string raw = {});
  // Bytes written in the same write as the 101 answer.
  void SetBytesAfterUpgrade(std::vector<std::uint8_t> bytes);
  // The `index`-th accepted connection (0-based); null when it did not come in time.
  std::shared_ptr<Session> WaitSession(
      std::size_t index, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::size_t SessionCount();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace testsupport
