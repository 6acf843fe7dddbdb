// Shared rules of the flat C functions: no exception crosses the interface, and the
// getters' capacity contracts.
#pragma once

#include <cstring>
#include <string>

#include "libs/hpsocket4c/hpsocket4c.h"

namespace hpsocket4c {

// Runs `body`, or answers `fallback` when it throws.
template <typename Result, typename Body>
Result Guarded(Result fallback, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

// The address getters' contract: capacity in, length with terminator out.
inline BOOL CopyAddress(const std::string& text, char* buffer, int* length) {
  const int needed = static_cast<int>(text.size()) + 1;
  if (!buffer || *length < needed) {
    *length = needed;
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), static_cast<size_t>(needed));
  *length = needed;
  return TRUE;
}

// The list getters' contract: capacity in, needed count out; FALSE when it did not fit.
inline BOOL FinishList(DWORD needed, DWORD* count) {
  const DWORD capacity = *count;
  *count = needed;
  return needed > 0 && needed <= capacity ? TRUE : FALSE;
}

// HP-Socket's description of an error code.
LPCSTR SocketErrorText(En_HP_SocketError error);

}  // namespace hpsocket4c
