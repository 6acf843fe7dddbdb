#include "page/web_socket_url.h"

#include <charconv>

namespace page {

bool ParseWebSocketUrl(std::string_view address, bool& secure, std::string& host, int32_t& port,
                       std::string& path) {
  host.clear();
  path.clear();
  port = 0;
  secure = false;
  size_t schemeLength = 0;
  if (address.starts_with("wss://")) {
    secure = true;
    schemeLength = 6;
  } else if (address.starts_with("ws://")) {
    schemeLength = 5;
  } else {
    return false;
  }
  const std::string_view rest = address.substr(schemeLength);
  const size_t slash = rest.find('/');
  const std::string_view hostPart = rest.substr(0, slash);
  if (hostPart.empty()) return false;
  path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  const size_t colon = hostPart.find(':');
  if (colon == std::string_view::npos) {
    host = std::string(hostPart);
    port = secure ? 443 : 80;
  } else {
    host = std::string(hostPart.substr(0, colon));
    std::string_view portPiece = hostPart.substr(colon + 1);
    // Anything after a second colon is dropped. From the digits, "h:9222:x" gives 9222,
    // "h:9222abc" also gives 9222, and "h:" gives 0.
    portPiece = portPiece.substr(0, portPiece.find(':'));
    port = DecimalValue(portPiece);
  }
  return true;
}

// Takes everything up to the end, so "…/devtools/page/ABC?x" gives "ABC?x".
std::string TargetIdOfBoundUrl(std::string_view webSocketUrl) {
  constexpr std::string_view kMarker = "tools/page/";
  const size_t at = webSocketUrl.find(kMarker);
  if (at == std::string_view::npos) return {};
  return std::string(webSocketUrl.substr(at + kMarker.size()));
}

// Uses the last marker, which differs from TargetIdOfBoundUrl only when the marker appears more
// than once.
std::string TargetIdOfPageUrl(std::string_view webSocketUrl) {
  constexpr std::string_view kMarker = "/devtools/page/";
  const size_t at = webSocketUrl.rfind(kMarker);
  if (at == std::string_view::npos) return {};
  return std::string(webSocketUrl.substr(at + kMarker.size()));
}

// from_chars rejects a leading '+' but accepts '-', so the '+' is stripped first. Examples: "+80"
// gives 80, "-5" gives -5, "x1" gives 0, and "99999999999" is out of range and gives 0.
int32_t DecimalValue(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

}  // namespace page
