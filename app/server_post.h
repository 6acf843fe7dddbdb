// Form posts to the maker's server (its contract: maker_server.h). The
// server's host is a setting; TLS is verified as for every exchange.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The server's answer as text (code page 936) and its HTTP status, 0 when
// the exchange failed (no host set, no connection, refused certificate).
struct ServerAnswer {
  std::string text;
  int status = 0;
  bool Succeeded() const { return status >= 200 && status < 300; }
};

// Posts `form` (code page 936, sent as UTF-8) as it is: the caller has
// joined its values and escaped their "&" (maker::FormValue).
ServerAnswer PostFormToServer(std::string_view form);

// The answer's text alone; empty when the exchange failed.
std::string PostToServer(std::string_view form);

}  // namespace app
