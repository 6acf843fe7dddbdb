// Small text rules shared by the HTTP agent, the server and the synchronous client.
#pragma once

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace hpsocket4c {

// The most header bytes one message may carry.
inline constexpr uint32_t kHeaderLimit = 1024 * 1024;

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a comma-separated header value lists `token` (case-insensitive).
inline bool HasToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (EqualsNoCase(item, token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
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
