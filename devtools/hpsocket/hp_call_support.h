// How the wrapper classes hand lists and texts to HPSocket4C.so and read them back:
// header lists as pair arrays for one call, and the library's two-pass getters.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "devtools/hpsocket/header_pair.h"
#include "libs/hpsocket4c/hpsocket4c.h"

namespace devtools::detail {

// The header list as the library's pair array; it points at the caller's texts and
// lives for the one call.
inline std::vector<HP_THeader> PairArray(const std::vector<HeaderPair>& headers) {
  std::vector<HP_THeader> pairs;
  pairs.reserve(headers.size());
  for (const auto& header : headers) pairs.push_back({header.name.c_str(), header.value.c_str()});
  return pairs;
}

inline const HP_THeader* ArrayOrNull(const std::vector<HP_THeader>& pairs) {
  return pairs.empty() ? nullptr : pairs.data();
}

inline const BYTE* BytesOrNull(std::span<const std::uint8_t> bytes) {
  return bytes.empty() ? nullptr : bytes.data();
}

inline std::string CopyText(LPCSTR text) {
  return text ? std::string(text) : std::string();
}

// The text up to its terminator, from a buffer the library filled.
inline std::string TrimAtTerminator(std::string text) {
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Address getters: a first call with length 0 learns the length (50 when the library
// reports none), a second fills a text of that size. `call(buffer, &length)`.
template <typename Call>
bool TwoPassAddress(Call call, std::string& text) {
  int length = 0;
  call(nullptr, &length);
  if (length <= 0) length = 50;
  std::string buffer(static_cast<size_t>(length), ' ');
  const bool found = call(buffer.data(), &length) != FALSE;
  text = found ? TrimAtTerminator(std::move(buffer)) : std::string();
  return found;
}

// The text-list getters' two passes; count 0 after the first gives false.
template <typename Call>
bool TwoPassTexts(Call call, std::vector<std::string>& texts) {
  texts.clear();
  DWORD count = 0;
  call(nullptr, &count);
  if (count == 0) return false;
  std::vector<LPCSTR> pointers(count, nullptr);
  const bool found = call(pointers.data(), &count) != FALSE;
  for (DWORD i = 0; i < count && i < pointers.size(); ++i) texts.push_back(CopyText(pointers[i]));
  return found;
}

template <typename Call>
bool TwoPassPairs(Call call, std::vector<HeaderPair>& pairs) {
  pairs.clear();
  DWORD count = 0;
  call(nullptr, &count);
  if (count == 0) return false;
  std::vector<HP_TNVPair> raw(count, HP_TNVPair{nullptr, nullptr});
  const bool found = call(raw.data(), &count) != FALSE;
  for (DWORD i = 0; i < count && i < raw.size(); ++i) {
    pairs.push_back({CopyText(raw[i].name), CopyText(raw[i].value)});
  }
  return found;
}

}  // namespace devtools::detail
