// Reading a page's DevTools WebSocket address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace page {

// Splits "ws://host[:port][/path]" or "wss://...": the port defaults to 80
// (443 when secure), the path to "/". False for any other scheme or an empty
// host; the outputs are then left empty or 0.
bool ParseWebSocketUrl(std::string_view address, bool& secure, std::string& host, int32_t& port,
                       std::string& path);

// The text after the first "tools/page/" up to the end; empty when absent.
std::string TargetIdOfBoundUrl(std::string_view webSocketUrl);
// The text after the last "/devtools/page/"; empty when absent.
std::string TargetIdOfPageUrl(std::string_view webSocketUrl);

// The decimal number at the start of `text` (an optional sign, then digits);
// 0 when there is none or it does not fit.
int32_t DecimalValue(std::string_view text);

}  // namespace page
