/*
 * Runs a loopback TCP listener on its own thread, serving one connection at a time in the mode and
 * with the pieces fixed before Start. State is held through a shared pointer and holds the
 * settings, both descriptors and what was recorded. An eventfd, written once by the destructor,
 * wakes every poll in the thread so it can finish, and the destructor joins before closing
 * anything. Requests and client closes are counted under the mutex, because the test thread reads
 * them while the server thread writes them.
 */
#include "tests/support/public_ip_stand_in.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace testsupport {

// mode, pieces and pieceDelayMs are set before the thread starts and only read by it afterwards,
// so they take no lock.
struct PublicIpStandIn::State {
  Mode mode = Mode::kAnswer;
  std::vector<std::string> pieces;
  int pieceDelayMs = 0;
  int listener = -1;
  int stop = -1;  // eventfd: readable once the stand-in goes
  std::uint16_t port = 0;
  mutable std::mutex mutex;
  std::vector<std::string> requests;  // mutex
  int closedByClient = 0;             // mutex
  std::thread thread;

  // Waits for `fd` to be readable; false once the stand-in is stopping.
  bool WaitReadable(int fd, int timeoutMs = -1) const {
    // Returns false on time-out or poll error, and whenever stop is readable, even when `fd` is
    // readable too.
    pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    if (poll(p, 2, timeoutMs) <= 0) return false;
    return (p[1].revents & POLLIN) == 0;
  }
  bool Pause(int ms) const {
    // True only when the wait ends by time-out; false as soon as stop becomes readable.
    pollfd p{stop, POLLIN, 0};
    return poll(&p, 1, ms) == 0;
  }

  // Reads until the blank line, a peer close, an error or stop, and records whatever arrived, even
  // a partial request.
  void Serve(int connection) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && WaitReadable(connection)) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
    }
    if (mode == Mode::kSilent) {
      WaitReadable(stop);
      return;
    }
    // With delay 100, the first piece goes at once and each later one follows 100 ms after the one
    // before; stop aborts the rest. MSG_NOSIGNAL keeps a closed client from raising SIGPIPE.
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0 && !Pause(pieceDelayMs)) return;
      send(connection, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
    }
    if (mode == Mode::kKeepOpen) WaitForClientClose(connection);
  }

  // Holds the connection open, reading whatever else comes, until the
  // client closes it (counted) or the stand-in goes.
  void WaitForClientClose(int connection) {
    char buffer[1024];
    while (WaitReadable(connection)) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got > 0) continue;
      // Only an orderly close (recv 0) is counted; a receive error or stop returns without
      // counting.
      if (got == 0) {
        std::lock_guard lock(mutex);
        ++closedByClient;
      }
      return;
    }
  }

  void Run() {
    // Connections are served one after another, and others wait in the backlog meanwhile; a failed
    // accept is skipped.
    while (WaitReadable(listener)) {
      const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      Serve(connection);
      close(connection);
    }
  }
};

namespace {

// A bound loopback socket on a port of the system's choosing.
int BindLoopback(std::uint16_t& port) {
  // sin_port is left at zero, so bind takes a free port, which getsockname then reads back.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

PublicIpStandIn::PublicIpStandIn(std::vector<std::string> pieces, int pieceDelayMs, Mode mode)
    : state_(std::make_shared<State>()) {
  state_->mode = mode;
  state_->pieces = std::move(pieces);
  state_->pieceDelayMs = pieceDelayMs;
  Start();
}

PublicIpStandIn::PublicIpStandIn(Mode mode) : state_(std::make_shared<State>()) {
  state_->mode = mode;
  Start();
}

// Both constructors set the state first and then call this. In refused mode the listener is closed
// but the port is kept, so connections to it are refused; on other failures the port is 0 and no
// thread starts.
void PublicIpStandIn::Start() {
  state_->stop = eventfd(0, EFD_CLOEXEC);
  state_->listener = BindLoopback(state_->port);
  // Refused: the port was just free and nobody listens on it.
  if (state_->listener < 0 || state_->mode == Mode::kRefused || listen(state_->listener, 8) != 0) {
    if (state_->listener >= 0) close(state_->listener);
    state_->listener = -1;
    if (state_->mode != Mode::kRefused) state_->port = 0;
    return;
  }
  // A raw pointer is enough because the destructor joins the thread before state_ can go.
  state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

PublicIpStandIn::~PublicIpStandIn() {
  const uint64_t one = 1;
  // The eventfd counter is never read back, so it stays readable and every later poll in the
  // thread returns.
  [[maybe_unused]] const ssize_t written = write(state_->stop, &one, sizeof one);
  // Joining before closing keeps the thread from polling descriptors that are already closed.
  if (state_->thread.joinable()) state_->thread.join();
  if (state_->listener >= 0) close(state_->listener);
  close(state_->stop);
}

std::uint16_t PublicIpStandIn::Port() const {
  return state_->port;
}

std::vector<std::string> PublicIpStandIn::Requests() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy taken under the lock.
  return state_->requests;
}

int PublicIpStandIn::ClosedByClient() const {
  std::lock_guard lock(state_->mutex);
  return state_->closedByClient;
}

}  // namespace testsupport
