// The public-IP service: a plain HTTP request over TCP whose answer's last
// line is the caller's public IPv4 address. Its host and port are settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

inline constexpr int kPublicIpTimeoutMs = 5000;

// The address from the settings' service, or the empty text on any failure.
// The whole query, its name lookup included, lasts at most the time-out. On
// the window thread (the record upload calls it there) it watches the window,
// and the user's close ends it.
std::string GetPublicIp();

// One query, within `timeoutMs` from its start: look `host` up, connect (its
// first IPv4 address), send the request, read until the answer's end (its
// headers and the body their Content-Length gives), the peer closes, 512 bytes
// arrived or the time-out, then take what follows the last CR LF. Only a
// canonical dotted IPv4 address counts; else "".
std::string QueryPublicIp(std::string_view host, uint16_t port, int timeoutMs);

// The address a received answer ends with, by the same rule.
std::string AddressOfAnswer(std::string_view answer);

}  // namespace app
