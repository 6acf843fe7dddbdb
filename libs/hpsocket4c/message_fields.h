// Lookups over the header and cookie lists of one HTTP message and the connection
// clocks, shared by the agent's and the server's connections. Callers hold the lock
// that guards the lists; returned texts live as long as the list entries.
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <utility>

#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/http_text.h"

namespace hpsocket4c {

using NameValue = std::pair<std::string, std::string>;
using NameValues = std::deque<NameValue>;

// The first header of that name (case-insensitive), or null.
inline LPCSTR FirstHeaderValue(const NameValues& headers, const char* name) {
  for (auto& header : headers) {
    if (EqualsNoCase(header.first, name)) return header.second.c_str();
  }
  return nullptr;
}

// Every header of that name; fills at most `capacity` and answers how many there are.
inline DWORD HeaderValuesNamed(const NameValues& headers, const char* name, LPCSTR* values,
                               DWORD capacity) {
  DWORD count = 0;
  for (auto& header : headers) {
    if (!EqualsNoCase(header.first, name)) continue;
    if (values && count < capacity) values[count] = header.second.c_str();
    ++count;
  }
  return count;
}

// All pairs, filled only when they all fit; answers how many there are.
inline DWORD CopyPairs(const NameValues& pairs, HP_TNVPair* out, DWORD capacity) {
  DWORD count = static_cast<DWORD>(pairs.size());
  if (out && count <= capacity) {
    for (DWORD i = 0; i < count; ++i) out[i] = {pairs[i].first.c_str(), pairs[i].second.c_str()};
  }
  return count;
}

// The header names without repeats (case-insensitive), first spelling kept.
inline DWORD DistinctHeaderNames(const NameValues& headers, LPCSTR* names, DWORD capacity) {
  DWORD count = 0;
  for (size_t i = 0; i < headers.size(); ++i) {
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j) seen = EqualsNoCase(headers[j].first, headers[i].first);
    if (seen) continue;
    if (names && count < capacity) names[count] = headers[i].first.c_str();
    ++count;
  }
  return count;
}

inline DWORD MillisecondsSince(std::chrono::steady_clock::time_point since) {
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - since)
                                .count());
}

}  // namespace hpsocket4c
