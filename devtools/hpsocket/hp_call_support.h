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

// ---- calls the agent and the server wrap alike: `fn` is the library routine, null
// when the library lacks it, and `handle` the agent or server it acts on ----

template <typename Fn, typename Handle, typename Packet>
bool SendPacketsVia(Fn* fn, Handle handle, HP_CONNID connectionId, std::vector<Packet>& packets) {
  if (!fn) return false;
  std::vector<WSABUF> buffers;
  buffers.reserve(packets.size());
  for (auto& packet : packets) {
    // A length beyond the record's bytes would make the library read past them.
    if (packet.length < 0 || static_cast<size_t>(packet.length) > packet.data.size()) {
      return false;
    }
    buffers.push_back({static_cast<UINT>(packet.length), packet.data.data()});
  }
  const bool sent = fn(handle, connectionId, buffers.empty() ? nullptr : buffers.data(),
                       static_cast<int>(buffers.size())) != FALSE;
  for (size_t i = 0; i < packets.size(); ++i) {
    packets[i].length = static_cast<std::int32_t>(buffers[i].len);
  }
  return sent;
}

template <typename Fn, typename Handle>
bool ConnectionExtraVia(Fn* fn, Handle handle, HP_CONNID connectionId, std::uintptr_t& extra) {
  if (!fn) return false;
  PVOID value = reinterpret_cast<PVOID>(extra);
  const bool found = fn(handle, connectionId, &value) != FALSE;
  extra = reinterpret_cast<std::uintptr_t>(value);
  return found;
}

template <typename Fn, typename Handle>
bool ConnectionIdsVia(Fn* fn, Handle handle, std::vector<HP_CONNID>& ids) {
  if (!fn) return false;
  DWORD count = 0;
  fn(handle, ids.data(), &count);
  ids.assign(count, 0);
  return fn(handle, ids.data(), &count) != FALSE;
}

template <typename Fn, typename Handle>
bool PauseReceiveStateVia(Fn* fn, Handle handle, HP_CONNID connectionId, bool& paused) {
  if (!fn) return false;
  BOOL value = paused;
  const bool found = fn(handle, connectionId, &value) != FALSE;
  paused = value != FALSE;
  return found;
}

template <typename Fn, typename Handle>
USHORT ParseErrorCodeVia(Fn* fn, Handle handle, HP_CONNID connectionId, std::string& description) {
  if (!fn) return 0;
  LPCSTR text = nullptr;
  const USHORT code = fn(handle, connectionId, &text);
  description = CopyText(text);
  return code;
}

// One header's or cookie's value by name; "" when there is none.
template <typename Fn, typename Handle>
std::string ValueByNameVia(Fn* fn, Handle handle, HP_CONNID connectionId, const std::string& name) {
  LPCSTR value = nullptr;
  if (!fn || !fn(handle, connectionId, name.c_str(), &value)) return std::string();
  return CopyText(value);
}

template <typename Fn, typename Handle>
bool ValuesByNameVia(Fn* fn, Handle handle, HP_CONNID connectionId, const std::string& name,
                     std::vector<std::string>& values) {
  if (!fn) {
    values.clear();
    return false;
  }
  return TwoPassTexts(
      [&](LPCSTR* array, DWORD* count) {
        return fn(handle, connectionId, name.c_str(), array, count);
      },
      values);
}

template <typename Fn, typename Handle>
bool AllTextsVia(Fn* fn, Handle handle, HP_CONNID connectionId, std::vector<std::string>& texts) {
  if (!fn) {
    texts.clear();
    return false;
  }
  return TwoPassTexts(
      [&](LPCSTR* array, DWORD* count) { return fn(handle, connectionId, array, count); }, texts);
}

template <typename Fn, typename Handle>
bool AllPairsVia(Fn* fn, Handle handle, HP_CONNID connectionId, std::vector<HeaderPair>& pairs) {
  if (!fn) {
    pairs.clear();
    return false;
  }
  return TwoPassPairs(
      [&](HP_TNVPair* array, DWORD* count) { return fn(handle, connectionId, array, count); },
      pairs);
}

template <typename Fn, typename Handle>
bool WsMessageStateVia(Fn* fn, Handle handle, HP_CONNID connectionId, bool& final,
                       std::uint8_t& reserved, std::uint8_t& operationCode,
                       const std::uint8_t*& mask, std::uint64_t& bodyLength,
                       std::uint64_t& bodyRemain) {
  if (!fn) return false;
  BOOL isFinal = final;
  const bool found = fn(handle, connectionId, &isFinal, &reserved, &operationCode, &mask,
                        &bodyLength, &bodyRemain) != FALSE;
  final = isFinal != FALSE;
  return found;
}

}  // namespace devtools::detail
