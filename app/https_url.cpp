#include "app/https_url.h"

namespace app {

std::string HttpsUrlOfHost(std::string_view host, std::string_view path) {
  if (host.empty()) return {};
  for (char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!plain) return {};
  }
  return "https://" + std::string(host) + std::string(path);
}

}  // namespace app
