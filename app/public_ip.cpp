#include "app/public_ip.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "app/settings.h"
#include "foundation/threads.h"
#include "foundation/waits.h"
#include "platform/process_halt.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

// The most of an answer that is read; no address answer comes near it.
constexpr size_t kMaxAnswerBytes = 512;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

int RemainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on the socket until the deadline; false on time-out or
// error, and on the window thread once the user has closed the window.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  foundation::WaitWatch watch;
  for (;;) {
    const int left = RemainingMs(deadline);
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, left > 0 ? static_cast<int>(watch.Stretch(left)) : 0);
    if (ready > 0) return (p.revents & (events | POLLHUP)) != 0;
    if (ready < 0 && errno != EINTR) return false;
    if ((ready == 0 && left == 0) || watch.Ended()) return false;
  }
}

using Addresses = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// One name lookup, shared by its caller and the thread that may run it.
struct NameLookup {
  std::string host;
  std::string port;
  addrinfo* found = nullptr;  // written by Run, read once it has returned

  ~NameLookup() {
    if (found) freeaddrinfo(found);
  }
  void Run() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) found = nullptr;
  }
  Addresses Take() { return Addresses(std::exchange(found, nullptr), freeaddrinfo); }
};

// The IPv4 addresses of `host`; none on failure or at the deadline. A lookup
// takes as long as the resolver gives it (10 s and more with silent name
// servers), so it runs on a thread of its own and counts into the query's
// time-out: at the deadline, or once the calling thread's waits have ended
// (on the window thread, the user's close), the wait for it ends and the
// lookup ends unobserved. Without a thread for it there is no lookup.
Addresses LookUp(std::string host, std::string port, Clock::time_point deadline) {
  auto lookup = std::make_shared<NameLookup>();
  lookup->host = std::move(host);
  lookup->port = std::move(port);
  const foundation::ThreadHandle thread =
      foundation::StartThread([lookup](std::uintptr_t) { lookup->Run(); });
  // Run here instead, the lookup would hold the caller, the window thread
  // among them, as long as the name server stays silent.
  if (!thread) return Addresses(nullptr, freeaddrinfo);
  // A second at most between looks at the thread's waits, as an exchange's.
  constexpr int64_t kLongestWaitMs = 1000;
  foundation::WaitWatch watch;
  for (;;) {
    const int left = RemainingMs(deadline);
    if (left == 0) return Addresses(nullptr, freeaddrinfo);
    if (thread.Wait(watch.Stretch(std::min<int64_t>(left, kLongestWaitMs))) !=
        platform::kWaitTimeout)
      return lookup->Take();
    if (watch.Ended()) return Addresses(nullptr, freeaddrinfo);
  }
}

bool Connect(int fd, const addrinfo& address, Clock::time_point deadline) {
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (!WaitFor(fd, POLLOUT, deadline)) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// What the headers say of the body's length.
struct BodyLength {
  enum class Kind {
    kUntilClose,  // missing, unreadable, contradicted or decided by a transfer coding
    kGiven,
    kTooLong,  // longer than a whole answer may be: no address answer is
  };
  Kind kind = Kind::kUntilClose;
  size_t bytes = 0;
};

// The body length the headers give: their one Content-Length (several that
// agree count as one).
BodyLength BodyLengthOf(std::string_view head) {
  std::optional<uint64_t> length;
  size_t at = head.find("\r\n");  // past the status line
  while (at != std::string_view::npos && at + 2 < head.size()) {
    const size_t start = at + 2;
    at = head.find("\r\n", start);
    std::string_view line = head.substr(start, at == std::string_view::npos ? at : at - start);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    const std::string_view name = line.substr(0, colon);
    if (SameLetters(name, "Transfer-Encoding")) return {};
    if (!SameLetters(name, "Content-Length")) continue;
    uint64_t number = 0;
    // from_chars refuses a number beyond 64 bits.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) return {};
    if (length && *length != number) return {};
    length = number;
  }
  if (!length) return {};
  // Bounded before any sum with it, so no length wraps the answer's end.
  if (*length > kMaxAnswerBytes) return {BodyLength::Kind::kTooLong};
  return {BodyLength::Kind::kGiven, static_cast<size_t>(*length)};
}

// The answer: until its end is reached, the peer closes, the cap or the
// deadline. A service that keeps the connection open is not waited for once
// the whole answer is in; an answer may arrive in several pieces. Empty for
// an answer whose length no address answer can have.
std::string ReceiveAnswer(int fd, Clock::time_point deadline) {
  std::string answer;
  char buffer[kMaxAnswerBytes];
  while (answer.size() < kMaxAnswerBytes) {
    if (const size_t headEnd = answer.find("\r\n\r\n"); headEnd != std::string::npos) {
      const BodyLength body = BodyLengthOf(std::string_view(answer).substr(0, headEnd + 2));
      if (body.kind == BodyLength::Kind::kTooLong) return {};
      const size_t end = headEnd + 4 + body.bytes;
      if (body.kind == BodyLength::Kind::kGiven && end <= answer.size()) {
        answer.resize(end);
        break;
      }
    }
    if (!WaitFor(fd, POLLIN, deadline)) break;
    const ssize_t got = recv(fd, buffer, kMaxAnswerBytes - answer.size(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  return answer;
}

// Four decimal numbers up to 255 joined by dots, each written the one way
// (no leading zeros: "010" reads as octal elsewhere).
bool IsDottedIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    size_t digits = 0;
    int value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + (text[digits] - '0');
      if (++digits > 3) return false;
    }
    if (digits == 0 || value > 255 || (digits > 1 && text.front() == '0')) return false;
    ++parts;
    text.remove_prefix(digits);
    if (text.empty()) return parts == 4;
    if (text.front() != '.' || parts == 4) return false;
    text.remove_prefix(1);
  }
}

}  // namespace

std::string AddressOfAnswer(std::string_view answer) {
  const size_t lineEnd = answer.rfind("\r\n");
  if (lineEnd == std::string_view::npos) return {};
  std::string_view last = answer.substr(lineEnd + 2);
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!last.empty() && blank(last.front())) last.remove_prefix(1);
  while (!last.empty() && blank(last.back())) last.remove_suffix(1);
  return IsDottedIpv4(last) ? std::string(last) : std::string();
}

std::string QueryPublicIp(std::string_view host, uint16_t port, int timeoutMs) {
  if (host.empty() || port == 0 || !platform::MayProceed()) return {};
  const std::string hostText(host);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const Addresses addresses = LookUp(hostText, std::to_string(port), deadline);
  if (!addresses) return {};

  const Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return {};
  if (!Connect(socket.fd(), *addresses, deadline)) return {};
  const std::string request =
      "GET / HTTP/1.1\r\nAccept-Language: zh-CN,zh;q=0.9\r\nHost:" + hostText + "\r\n\r\n";
  if (!SendAll(socket.fd(), request, deadline)) return {};
  return AddressOfAnswer(ReceiveAnswer(socket.fd(), deadline));
}

std::string GetPublicIp() {
  const int port = gSettings.publicIpPort;
  if (port <= 0 || port > 65535) return {};
  return QueryPublicIp(gSettings.publicIpHost, static_cast<uint16_t>(port), kPublicIpTimeoutMs);
}

}  // namespace app
