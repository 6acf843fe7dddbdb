// Addresses of the outside services whose host is a setting.
#pragma once

#include <string>
#include <string_view>

namespace app {

// "https://" + host + path (path and query as given); empty for an empty
// host or one that is not a plain host[:port], which would change the
// address's path or user part.
std::string HttpsUrlOfHost(std::string_view host, std::string_view path);

}  // namespace app
