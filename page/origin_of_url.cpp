/*
 * Derives an origin from an address: it finds the host after the first "://", then prefixes the
 * scheme recognised from the address's first five characters.
 */
#include "page/origin_of_url.h"

namespace page {
namespace {

// The text between `from` and the next `delimiter`; empty when it is missing.
std::string_view UpTo(std::string_view text, size_t from, char delimiter) {
  const size_t at = text.find(delimiter, from);
  return at == std::string_view::npos ? std::string_view() : text.substr(from, at - from);
}

}  // namespace

std::string OriginOfUrl(std::string_view address) {
  const size_t marker = address.find("://");
  if (marker == std::string_view::npos) return {};
  const size_t from = marker + 3;
  const std::string_view beforeSlash = UpTo(address, from, '/');
  const std::string_view beforeQuery = UpTo(address, from, '?');
  std::string_view host;
  if (beforeSlash.empty() || beforeQuery.empty())
    host = beforeSlash.empty() ? beforeQuery : beforeSlash;
  else
    host = beforeQuery.size() < beforeSlash.size() ? beforeQuery : beforeSlash;
  if (host.empty()) return {};
  const std::string_view scheme = address.substr(0, 5);
  if (scheme == "https") return "https://" + std::string(host);
  if (scheme == "http:") return "http://" + std::string(host);
  return {};
}

}  // namespace page
