/*
 * A loopback WebSocket peer for tests. The constructor listens on a port the kernel picks and
 * starts a thread that serves one connection at a time. For each connection it records the upgrade
 * request and answers with a fixed 101 reply. It then parses incoming frames, unmasks them, stores
 * them and hands text frames to an optional responder. Tests wait on changed_ under mutex_ for the
 * request, a frame count or the close. Sends hold writeMutex_, and the serving thread closes the
 * descriptor under that same lock. Destruction stops any flood, shuts the connection and wakes the
 * thread through a pipe.
 */
#include "fake_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace devtools::testing {
namespace {

// The accept value for the one key the core sends.
constexpr std::string_view kUpgradeAnswer =
    "HTTP/1.1 101 Switching Protocols\r\n"
    "Upgrade: websocket\r\n"
    "Connection: Upgrade\r\n"
    "Sec-WebSocket-Accept: A0/D2IgyLSGW3dK8JXztbDr3KBM=\r\n\r\n";

}  // namespace

FakePeer::FakePeer() {
  // The zeroed sin_port asks the kernel for a free port, which getsockname reads back. If any step
  // fails, the constructor returns before port_ is set and before the thread starts.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listenFd_, 8) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe(wakeFd_) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

FakePeer::~FakePeer() {
  // A flood blocked on a full socket ends when the connection does.
  flooding_ = false;
  // Drop must come before StopFlood: the shutdown makes a flood send that is blocked on a full
  // buffer fail, so the join can finish.
  Drop();
  StopFlood();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so Serve sees it when the current connection ends.
    stopping_ = true;
  }
  // The byte is never read, so the pipe stays readable and every later poll in both loops returns
  // at once.
  if (wakeFd_[1] >= 0) (void)!::write(wakeFd_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listenFd_, wakeFd_[0], wakeFd_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void FakePeer::SetResponder(std::function<void(FakePeer&, const std::string&)> responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

// Copies the digits after the first "id": into a reply: {"id":12,"method":"X"} gets
// {"id":12,"result":{}}. A payload without "id": gets no reply.
void FakePeer::AnswerWithEmptyResult(FakePeer& peer, const std::string& payload) {
  // {"id":N,...} or {...,"id":N}
  const size_t at = payload.find("\"id\":");
  if (at == std::string::npos) return;
  size_t end = at + 5;
  while (end < payload.size() && payload[end] >= '0' && payload[end] <= '9') ++end;
  peer.SendText("{\"id\":" + payload.substr(at + 5, end - at - 5) + ",\"result\":{}}");
}

void FakePeer::Serve() {
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The wake pipe is checked before accept, so a stop wins over a pending connection.
    if (fds[1].revents) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ServeConnection(fd);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
  }
}

void FakePeer::ServeConnection(int fd) {
  {
    // Per-connection state is reset, so WaitForRequest waits for this connection's upgrade
    // request.
    std::lock_guard<std::mutex> lock(mutex_);
    connectionFd_ = fd;
    closed_ = false;
    requestSeen_ = false;
    request_.clear();
  }
  std::string input;
  bool upgraded = false;
  char chunk[65536];
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // End of stream or a read error ends the connection.
    if (got <= 0) break;
    input.append(chunk, static_cast<size_t>(got));
    // Bytes after the blank line stay in input and are parsed as frames in the same pass.
    if (!upgraded) {
      const size_t end = input.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = input.substr(0, end + 4);
        requestSeen_ = true;
      }
      changed_.notify_all();
      input.erase(0, end + 4);
      upgraded = true;
      WriteAll(kUpgradeAnswer);
    }
    // Frames: 2 header bytes, extended length, mask, payload.
    while (input.size() >= 2) {
      const auto b0 = static_cast<unsigned char>(input[0]);
      const auto b1 = static_cast<unsigned char>(input[1]);
      size_t header = 2;
      uint64_t length = b1 & 0x7F;
      // For example, b1 = 0xFE is masked with length code 126: the length comes from bytes 2 and
      // 3, and the header grows to 4 bytes, then to 8 with the mask key.
      if (length == 126) {
        if (input.size() < 4) break;
        length = (static_cast<unsigned char>(input[2]) << 8) | static_cast<unsigned char>(input[3]);
        header = 4;
      } else if (length == 127) {
        if (input.size() < 10) break;
        length = 0;
        for (int i = 0; i < 8; ++i)
          length = (length << 8) | static_cast<unsigned char>(input[2 + i]);
        header = 10;
      }
      const bool masked = (b1 & 0x80) != 0;
      const size_t maskAt = header;
      if (masked) header += 4;
      if (input.size() < header + length) break;
      PeerFrame frame;
      frame.raw = input.substr(0, header + length);
      frame.final = (b0 & 0x80) != 0;
      frame.opcode = b0 & 0x0F;
      frame.masked = masked;
      frame.payload = input.substr(header, length);
      if (masked) {
        // Each payload byte is XORed with mask key byte i % 4.
        for (size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= input[maskAt + i % 4];
      }
      input.erase(0, header + length);
      // The responder is copied under the lock and called outside it, so a responder that sends
      // does not block on mutex_.
      std::function<void(FakePeer&, const std::string&)> responder;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(frame);
        responder = responder_;
      }
      changed_.notify_all();
      // Only text frames (opcode 1) reach the responder; other frames are only recorded.
      if (frame.opcode == 1 && responder) responder(*this, frame.payload);
    }
  }
  {
    // Closed under the write lock: a sender on another thread never writes to
    // a descriptor that was closed, or closed and reused, meanwhile.
    std::lock_guard<std::mutex> write(writeMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    connectionFd_ = -1;
    closed_ = true;
    ::close(fd);
  }
  changed_.notify_all();
}

// The descriptor is read under mutex_, and the send loop runs without it. MSG_NOSIGNAL turns a
// send to a closed peer into an error instead of a signal.
bool FakePeer::WriteAll(std::string_view bytes) {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fd = connectionFd_;
  }
  if (fd < 0) return false;
  while (!bytes.empty()) {
    const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// Builds an unmasked frame: a final text frame with a 300-byte payload starts 0x81, 126, 0x01,
// 0x2C.
bool FakePeer::SendFrame(int opcode, std::string_view payload, bool final, size_t pieceBytes) {
  std::string frame;
  frame.push_back(static_cast<char>((final ? 0x80 : 0) | (opcode & 0x0F)));
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(payload.size()));
  } else if (payload.size() < 65536) {
    frame.push_back(126);
    frame.push_back(static_cast<char>(payload.size() >> 8));
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    frame.push_back(127);
    for (int i = 7; i >= 0; --i)
      frame.push_back(static_cast<char>((payload.size() >> (8 * i)) & 0xFF));
  }
  frame.append(payload);
  std::lock_guard<std::mutex> lock(writeMutex_);
  // With pieceBytes at 0, the frame goes out in one write; otherwise it goes in pieces. Either way
  // writeMutex_ is held throughout, so no other frame can land in between.
  if (pieceBytes == 0) return WriteAll(frame);
  std::string_view rest = frame;
  while (!rest.empty()) {
    const size_t n = std::min(pieceBytes, rest.size());
    if (!WriteAll(rest.substr(0, n))) return false;
    rest.remove_prefix(n);
    // Gives the receiver a chance to see the pieces one by one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool FakePeer::SendRaw(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  return WriteAll(bytes);
}

// Any earlier flood is stopped first. The loop ends when flooding_ is cleared or a send fails.
void FakePeer::StartFlood(std::string payload) {
  StopFlood();
  flooding_ = true;
  flood_ = std::thread([this, payload = std::move(payload)] {
    while (flooding_ && SendText(payload)) {
    }
  });
}

void FakePeer::StopFlood() {
  flooding_ = false;
  if (flood_.joinable()) flood_.join();
}

bool FakePeer::WaitForRequest(std::string& request, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return requestSeen_; })) {
    return false;
  }
  request = request_;
  return true;
}

// Counts every frame recorded so far, not only those from the current connection.
bool FakePeer::WaitForFrames(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return frames_.size() >= count; });
}

std::vector<PeerFrame> FakePeer::Frames() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

bool FakePeer::WaitClosed(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return closed_; });
}

// Shutdown rather than close, so the serving thread's read returns and that thread closes the
// descriptor itself.
void FakePeer::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (connectionFd_ >= 0) ::shutdown(connectionFd_, SHUT_RDWR);
}

}  // namespace devtools::testing
