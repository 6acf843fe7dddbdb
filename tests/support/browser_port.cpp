/*
 * Picks a free debugging port from a band just below the system's ephemeral range, drawing at
 * random up to kDraws times and giving -1 if every draw is taken.
 */
#include "tests/support/browser_port.h"

#include <fstream>

#include "devtools/debug_port.h"

namespace testsupport {
namespace {

// Linux's default lower bound when the setting cannot be read.
constexpr int kDefaultEphemeralLow = 32768;
constexpr int kSpan = 12000;
constexpr int kDraws = 200;

int EphemeralLow() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  // The lower bound must exceed kSpan so the band stays above zero; otherwise, or when unreadable,
  // 32768 is used.
  return range >> low && low > kSpan ? low : kDefaultEphemeralLow;
}

}  // namespace

int PickBrowserPort() {
  const int high = EphemeralLow() - 1;
  for (int draw = 0; draw < kDraws; ++draw) {
    // With a lower bound of 32768 the band runs from 20767 to 32767.
    const int port = static_cast<int>(devtools::RandomInRange(high - kSpan, high));
    if (devtools::IsPortFree(port)) return port;
  }
  return -1;
}

}  // namespace testsupport
