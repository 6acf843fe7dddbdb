// A tiny blocking HTTP/1.1 client for tests: one request to 127.0.0.1, one
// answer, connection closed. For readiness probes and for poking DevTools
// endpoints without going through the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

struct LoopbackAnswer {
  int status = 0;  // 0: no answer (refused, time-out, broken reply)
  std::string body;
};

LoopbackAnswer LoopbackRequest(std::uint16_t port, std::string_view method, std::string_view target,
                               int timeoutMs = 5000);

}  // namespace testsupport
