/*
 * Serves WebSocket tests on loopback: an accept thread takes each connection, records it as a
 * Session and starts one thread running Impl::Serve for it. Serve reads the HTTP request with
 * Beast, stores it in the session's shared State, writes the configured answer, then reads raw
 * bytes and decodes them into frames. The test thread waits on State's condition variable, which
 * every change of request, frames or closed wakes. The answer mode, raw text and extra bytes are
 * copied at accept time, so the Set calls must come before the client connects.
 */
#include "tests/support/ws_peer.h"

#include <strings.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/uuid/detail/sha1.hpp>

namespace testsupport {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Compares names without regard to case and returns the first match in wire order, or an empty
// string when no header matches.
std::string SeenRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

std::vector<std::uint8_t> EncodeWsFrame(bool final, std::uint8_t opCode,
                                        const std::vector<std::uint8_t>& payload,
                                        const std::array<std::uint8_t, 4>* mask,
                                        std::uint8_t reserved) {
  std::vector<std::uint8_t> out;
  // FIN is bit 7, the reserved bits go to bits 4 to 6, and the opcode takes the low nibble.
  out.push_back(static_cast<std::uint8_t>((final ? 0x80 : 0) | (reserved << 4) | opCode));
  const std::uint8_t maskBit = mask ? 0x80 : 0;
  const std::uint64_t n = payload.size();
  // Uses the shortest length form: 100 bytes fit in the seven-bit field, 200 bytes become 126 then
  // 0x00 0xC8, and 70000 bytes become 127 then eight big-endian bytes.
  if (n < 126) {
    out.push_back(static_cast<std::uint8_t>(maskBit | n));
  } else if (n < 65536) {
    out.push_back(maskBit | 126);
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  } else {
    out.push_back(maskBit | 127);
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  }
  // When a mask is given, the four key bytes follow the length, and each payload byte is XORed
  // with key byte i mod 4.
  if (mask) out.insert(out.end(), mask->begin(), mask->end());
  for (std::size_t i = 0; i < payload.size(); ++i) {
    out.push_back(mask ? payload[i] ^ (*mask)[i % 4] : payload[i]);
  }
  return out;
}

// Until the whole frame is present every return leaves `pending` untouched, so callers can append
// more bytes and retry; the erase at the end is the only change.
bool DecodeWsFrame(std::vector<std::uint8_t>& pending, WsFrame& frame) {
  if (pending.size() < 2) return false;
  const std::uint8_t b0 = pending[0], b1 = pending[1];
  std::size_t pos = 2;
  std::uint64_t length = b1 & 0x7F;
  // Reset here, so a frame that uses the seven-bit length keeps the default lengthBits of 7.
  frame = WsFrame();
  if (length == 126) {
    if (pending.size() < 4) return false;
    length = (pending[2] << 8) | pending[3];
    pos = 4;
    frame.lengthBits = 16;
  } else if (length == 127) {
    if (pending.size() < 10) return false;
    length = 0;
    for (int i = 0; i < 8; ++i) length = (length << 8) | pending[2 + i];
    pos = 10;
    frame.lengthBits = 64;
  }
  frame.masked = (b1 & 0x80) != 0;
  if (frame.masked) {
    if (pending.size() < pos + 4) return false;
    std::copy_n(pending.begin() + static_cast<std::ptrdiff_t>(pos), 4, frame.mask.begin());
    pos += 4;
  }
  // The header alone is not enough: the whole payload must also be buffered before anything is
  // taken.
  if (pending.size() < pos + length) return false;
  frame.final = (b0 & 0x80) != 0;
  frame.reserved = (b0 >> 4) & 7;
  frame.opCode = b0 & 0x0F;
  frame.payload.assign(pending.begin() + static_cast<std::ptrdiff_t>(pos),
                       pending.begin() + static_cast<std::ptrdiff_t>(pos + length));
  if (frame.masked) {
    for (std::size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= frame.mask[i % 4];
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pos + length));
  return true;
}

std::string WsAcceptFor(const std::string& key) {
  boost::uuids::detail::sha1 sha;
  // The key is joined with the fixed GUID that RFC 6455 defines before hashing.
  const std::string material = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  sha.process_bytes(material.data(), material.size());
  boost::uuids::detail::sha1::digest_type words;
  sha.get_digest(words);
  unsigned char digest[20];
  // Splits each of the five 32-bit digest words into four big-endian bytes to form the 20-byte
  // SHA-1 digest.
  for (int i = 0; i < 5; ++i) {
    for (int b = 0; b < 4; ++b)
      digest[i * 4 + b] = static_cast<unsigned char>(words[i] >> (24 - 8 * b));
  }
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Base64 of 20 bytes needs seven groups; the last one, at i = 18, has only two bytes, so it ends
  // in a single '=' and the result is 28 characters long.
  for (int i = 0; i < 20; i += 3) {
    unsigned value = digest[i] << 16;
    if (i + 1 < 20) value |= digest[i + 1] << 8;
    if (i + 2 < 20) value |= digest[i + 2];
    out.push_back(kAlphabet[(value >> 18) & 63]);
    out.push_back(kAlphabet[(value >> 12) & 63]);
    out.push_back(i + 1 < 20 ? kAlphabet[(value >> 6) & 63] : '=');
    out.push_back(i + 2 < 20 ? kAlphabet[value & 63] : '=');
  }
  return out;
}

// Shared between the session's Serve thread and the test thread. `mutex` guards the request,
// frames, closed and broken fields, and `writeMutex` stops Send from interleaving with Serve's
// first write.
struct WsPeer::Session::State {
  explicit State(tcp::socket s) : socket(std::move(s)) {}

  tcp::socket socket;
  std::mutex mutex;
  std::condition_variable changed;
  bool haveRequest = false;
  SeenRequest request;
  std::vector<WsFrame> frames;
  bool closed = false;
  bool broken = false;
  std::mutex writeMutex;

  // Decodes whole frames from the front of `pending`.
  void Decode(std::vector<std::uint8_t>& pending) {
    WsFrame frame;
    // Takes and publishes one frame at a time, waking waiters after each, so that WaitFrames can
    // see frames before the whole buffer is decoded.
    while (DecodeWsFrame(pending, frame)) {
      std::lock_guard lock(mutex);
      frames.push_back(std::move(frame));
      changed.notify_all();
    }
  }
};

bool WsPeer::Session::WaitRequest(SeenRequest& request, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  // `request` is only written when the wait succeeds.
  if (!state_->changed.wait_for(lock, timeout, [&] { return state_->haveRequest; })) return false;
  request = state_->request;
  return true;
}

bool WsPeer::Session::WaitFrames(std::size_t count, std::vector<WsFrame>& frames,
                                 std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  bool enough =
      state_->changed.wait_for(lock, timeout, [&] { return state_->frames.size() >= count; });
  // Copies every frame that has arrived even on timeout, so a failing test can still show what
  // came.
  frames = state_->frames;
  return enough;
}

bool WsPeer::Session::WaitClosed(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->closed; });
}

bool WsPeer::Session::Send(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(state_->writeMutex);
  boost::system::error_code ec;
  asio::write(state_->socket, asio::buffer(bytes), ec);
  return !ec;
}

// Shutting down both directions makes Serve's blocking read fail, which ends its loop and marks
// the session closed.
void WsPeer::Session::Close() {
  boost::system::error_code ec;
  state_->socket.shutdown(tcp::socket::shutdown_both, ec);
}

bool WsPeer::Session::FramingBroken() {
  std::lock_guard lock(state_->mutex);
  return state_->broken;
}

// `answer`, `raw`, `afterUpgrade`, `sessions` and `sessionThreads` are guarded by `mutex`;
// `stopping` is atomic because the accept thread reads it without that lock.
struct WsPeer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread acceptThread;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Session>> sessions;
  std::vector<std::thread> sessionThreads;
  Answer answer = Answer::kUpgrade;
  std::string raw;
  std::vector<std::uint8_t> afterUpgrade;
  std::atomic<bool> stopping{false};

  void Serve(std::shared_ptr<Session::State> state, Answer mode, std::string rawAnswer,
             std::vector<std::uint8_t> extra) {
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code ec;
    http::read(state->socket, buffer, request, ec);
    // A request that never fully arrives marks the session closed without haveRequest, so
    // WaitRequest times out while WaitClosed returns true.
    if (ec) {
      std::lock_guard lock(state->mutex);
      state->closed = true;
      state->changed.notify_all();
      return;
    }
    {
      std::lock_guard lock(state->mutex);
      state->request.method = std::string(request.method_string());
      state->request.target = std::string(request.target());
      for (const auto& field : request.base()) {
        state->request.headers.emplace_back(std::string(field.name_string()),
                                            std::string(field.value()));
      }
      state->request.body = request.body();
      state->haveRequest = true;
      state->changed.notify_all();
    }
    std::string answerText;
    if (mode == Answer::kRaw) {
      answerText = rawAnswer;
    } else {
      std::string key = std::string(request["Sec-WebSocket-Key"]);
      // For kWrongAccept the hash is taken over the key with an extra "x", which yields a
      // well-formed accept value that does not match.
      std::string accept = WsAcceptFor(mode == Answer::kUpgrade ? key : key + "x");
      answerText =
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Accept: " +
          accept + "\r\n\r\n";
    }
    // The answer and the extra bytes go out in one write, so a client gets frames in the same
    // segment as the 101 and must handle them.
    std::vector<std::uint8_t> first(answerText.begin(), answerText.end());
    first.insert(first.end(), extra.begin(), extra.end());
    {
      std::lock_guard lock(state->writeMutex);
      asio::write(state->socket, asio::buffer(first), ec);
    }
    // Whatever Beast read past the request is already frame data.
    std::vector<std::uint8_t> pending(
        static_cast<const std::uint8_t*>(buffer.data().data()),
        static_cast<const std::uint8_t*>(buffer.data().data()) + buffer.size());
    std::uint8_t chunk[65536];
    // Decodes before each read so that frame bytes Beast already buffered are published without
    // waiting for more input.
    for (;;) {
      state->Decode(pending);
      std::size_t n = state->socket.read_some(asio::buffer(chunk), ec);
      if (ec) break;
      pending.insert(pending.end(), chunk, chunk + n);
    }
    std::lock_guard lock(state->mutex);
    // Any bytes left over when the connection ends form an incomplete frame, which counts as
    // broken framing.
    state->broken = !pending.empty();
    state->closed = true;
    state->changed.notify_all();
  }
};

WsPeer::WsPeer() : impl_(std::make_unique<Impl>()) {
  // Port 0 lets the system choose a free port; port_ is read back after listen.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  // The thread holds a raw Impl pointer; the destructor joins it before impl_ goes away.
  impl_->acceptThread = std::thread([impl = impl_.get()] {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket socket(impl->io);
      impl->acceptor.accept(socket, ec);
      // Checking `stopping` after accept lets the destructor's poke connection end the loop
      // without being served.
      if (ec || impl->stopping) return;
      auto session = std::make_shared<Session>();
      session->state_ = std::make_shared<Session::State>(std::move(socket));
      std::lock_guard lock(impl->mutex);
      impl->sessions.push_back(session);
      impl->sessionThreads.emplace_back(&Impl::Serve, impl, session->state_, impl->answer,
                                        impl->raw, impl->afterUpgrade);
      impl->changed.notify_all();
    }
  });
}

WsPeer::~WsPeer() {
  impl_->stopping = true;
  boost::system::error_code ec;
  {
    // Closing a listening socket does not wake a blocked accept(); a connection does.
    tcp::socket poke(impl_->io);
    poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
  }
  impl_->acceptThread.join();
  impl_->acceptor.close(ec);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& session : impl_->sessions) {
      // Unblocks each Serve thread stuck in read_some; the threads are taken out under the lock
      // and joined outside it, since the accept thread, already joined, can add no more.
      session->state_->socket.shutdown(tcp::socket::shutdown_both, ec);
    }
    threads.swap(impl_->sessionThreads);
  }
  for (auto& thread : threads) thread.join();
}

void WsPeer::SetAnswer(Answer answer, std::string raw) {
  std::lock_guard lock(impl_->mutex);
  impl_->answer = answer;
  impl_->raw = std::move(raw);
}

void WsPeer::SetBytesAfterUpgrade(std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->afterUpgrade = std::move(bytes);
}

std::shared_ptr<WsPeer::Session> WsPeer::WaitSession(std::size_t index,
                                                     std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  // Sessions are kept in accept order, so index 1 is the second connection; it returns null on
  // timeout.
  if (!impl_->changed.wait_for(lock, timeout, [&] { return impl_->sessions.size() > index; })) {
    return nullptr;
  }
  return impl_->sessions[index];
}

std::size_t WsPeer::SessionCount() {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions.size();
}

}  // namespace testsupport
