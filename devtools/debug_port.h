// Choice of Chrome's remote-debugging port, and the owner of a local port.
#pragma once

#include <cstdint>

namespace devtools {

// A port in 30000 ... 40000 that IsPortFree(port, mode) accepts, after at most
// 2000 random draws; -1 when none is found.
int PickFreeDebugPort(int mode = 0);

// A cheap pseudo-random number in low ... high, drawn from the processor's
// time-stamp counter; low when low > high.
std::uint32_t RandomInRange(std::uint32_t low, std::uint32_t high);

// Mode 0: no IPv4 TCP or UDP socket of a process holds the port as its local
// port. Any other mode: a TCP socket can bind 0.0.0.0:port and listen.
bool IsPortFree(int port, int mode = 0);

// The id of the process whose IPv4 socket (TCP in any state, then UDP) has the
// local port; 0 when none does or the owner cannot be told.
int PortOwnerPid(int port);

}  // namespace devtools
