// A loopback stand-in for a browser's page WebSocket: it accepts connections
// on 127.0.0.1, records the upgrade request and answers it with 101, records
// every frame byte for byte, and can answer commands and send messages of its
// own. One connection is served at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace devtools::testing {

struct PeerFrame {
  std::string raw;  // every byte of the frame as it arrived
  bool final = false;
  int opcode = 0;
  bool masked = false;
  std::string payload;  // unmasked
};

class FakePeer {
 public:
  FakePeer();
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  uint16_t Port() const { return port_; }

  // Called on the peer's thread for every text frame; may call Send*.
  // The default answers {"id":N,"result":{}} for the command's id.
  void SetResponder(std::function<void(FakePeer&, const std::string& payload)> responder);
  static void AnswerWithEmptyResult(FakePeer& peer, const std::string& payload);

  // Waits until the upgrade request (its head) has arrived.
  bool WaitForRequest(std::string& request, int timeoutMs = 10000);
  bool WaitForFrames(size_t count, int timeoutMs = 10000);
  std::vector<PeerFrame> Frames();

  // An unmasked server frame, written in TCP pieces of `pieceBytes` (0: at once).
  bool SendFrame(int opcode, std::string_view payload, bool final = true, size_t pieceBytes = 0);
  bool SendText(std::string_view payload, size_t pieceBytes = 0) {
    return SendFrame(1, payload, true, pieceBytes);
  }
  bool SendClose() { return SendFrame(8, std::string_view("\x03\xE8", 2)); }
  // Bytes as they are, for frames no well-behaved server sends.
  bool SendRaw(std::string_view bytes);
  // Sends `payload` as text frames, one after another, from a thread of its
  // own until StopFlood or until the connection fails.
  void StartFlood(std::string payload);
  void StopFlood();
  // Waits until the client closed the connection.
  bool WaitClosed(int timeoutMs = 10000);
  // Closes the current connection from this side.
  void Drop();

 private:
  void Serve();
  void ServeConnection(int fd);
  bool WriteAll(std::string_view bytes);

  int listenFd_ = -1;
  int wakeFd_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread thread_;
  std::thread flood_;
  std::atomic<bool> flooding_{false};
  std::mutex mutex_;
  std::mutex writeMutex_;
  std::condition_variable changed_;
  int connectionFd_ = -1;
  bool requestSeen_ = false;
  bool closed_ = false;
  bool stopping_ = false;
  std::string request_;
  std::vector<PeerFrame> frames_;
  std::function<void(FakePeer&, const std::string&)> responder_ = AnswerWithEmptyResult;
};

}  // namespace devtools::testing
