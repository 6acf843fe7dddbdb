// A loopback stand-in for the public-IP service: a plain TCP listener on
// 127.0.0.1 that reads one request up to its blank line, records its bytes
// and answers by its mode.
//
//   testsupport::PublicIpStandIn ip({"HTTP/1.1 200 OK\r\n\r\n", "203.0.113.7"}, 100);
//   ... query 127.0.0.1:ip.Port() ...
//   ip.Requests()[0]  // the request's raw bytes
//
// Modes: answer (the pieces in order, `pieceDelayMs` before each but the
// first, then close), keep-open (the pieces the same way, then the
// connection stays open, as a keep-alive server keeps it, until the client
// closes it or the stand-in goes), silent (read the request, then say
// nothing and keep the connection open until the stand-in goes), refused
// (Port() names a port that nobody listens on).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class PublicIpStandIn {
 public:
  enum class Mode { kAnswer, kKeepOpen, kSilent, kRefused };

  // Answer or keep-open.
  explicit PublicIpStandIn(std::vector<std::string> pieces, int pieceDelayMs = 0,
                           Mode mode = Mode::kAnswer);
  // Silent or refused.
  explicit PublicIpStandIn(Mode mode);
  ~PublicIpStandIn();
  PublicIpStandIn(const PublicIpStandIn&) = delete;
  PublicIpStandIn& operator=(const PublicIpStandIn&) = delete;

  std::uint16_t Port() const;
  std::vector<std::string> Requests() const;
  // Keep-open: how many connections the client closed while the stand-in
  // still held them open.
  int ClosedByClient() const;

 private:
  void Start();
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace testsupport
