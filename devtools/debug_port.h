// Choice of Chrome's remote-debugging port, and the owner of a local port.
#pragma once

#include <cstdint>
#include <string>

namespace devtools {

// A port in 30000 ... 40000 that IsPortFree(port, mode) accepts, after at most
// 2000 random draws; -1 when none is found.
int PickFreeDebugPort(int mode = 0);

// A cheap pseudo-random number in low ... high, drawn from the processor's
// time-stamp counter; low when low > high.
std::uint32_t RandomInRange(std::uint32_t low, std::uint32_t high);

// Mode 0: no TCP or UDP socket, IPv4 or IPv6, holds the port as its local
// port; a socket whose owner cannot be found (another user's) holds it too.
// Any other mode: a TCP socket can bind 0.0.0.0:port and listen.
bool IsPortFree(int port, int mode = 0);

// The id of the process whose socket (TCP in any state, then UDP; IPv4, then
// IPv6) has the local port; 0 when none does or the owner cannot be told.
int PortOwnerPid(int port);

namespace detail {
// The folder read in place of /proc (tables and process folders); empty
// restores /proc.
void SetProcRootForTesting(std::string root);
}  // namespace detail

}  // namespace devtools
