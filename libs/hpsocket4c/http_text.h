// Small text rules shared by the HTTP server and the synchronous client.
#pragma once

#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

namespace hpsocket4c {

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A line break inside a request or answer part would let the text write headers or
// messages of its own.
inline bool HasLineBreak(const char* text) {
  return text && std::strpbrk(text, "\r\n") != nullptr;
}

// The name and value of the cookie a "Set-Cookie" (or one item of a "Cookie") header
// carries; false when it has none.
bool SplitCookie(std::string_view text, std::string* name, std::string* value);

// The usual reason phrase of an HTTP status code; "" for an unknown one.
const char* StandardReasonPhrase(unsigned status);

}  // namespace hpsocket4c
