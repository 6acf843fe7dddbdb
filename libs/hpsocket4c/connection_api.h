// The flat functions the agent and the server offer alike, written once over the owner
// (Agent or Server) and its connections. Each answers its fallback when the owner or
// the connection is unknown or anything throws: no exception crosses the C interface.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "libs/hpsocket4c/api_support.h"
#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/ws_frame.h"

namespace hpsocket4c {

// Runs `body` with the connection; an unknown connection sets the owner's last error.
template <typename Owner, typename Result, typename Body>
Result WithConnection(Owner* owner, HP_CONNID connId, Result fallback, Body body) noexcept {
  // A null owner answers the fallback without recording a last error, since there is nothing to
  // record it on.
  if (!owner) return fallback;
  try {
    auto connection = owner->Find(connId);
    if (!connection) {
      // Only an unknown connection records SE_INVALID_PARAM; a body that fails or throws leaves
      // the last error as it was.
      owner->SetLastError(SE_INVALID_PARAM);
      return fallback;
    }
    return body(*connection);
  } catch (...) {
    return fallback;
  }
}

template <typename Owner>
BOOL SendPartOf(Owner* owner, HP_CONNID connId, const BYTE* buffer, int length, int offset) {
  // Arguments are checked before the lookup, so bad ones answer FALSE without touching the owner's
  // last error. `offset` is not compared with any buffer size.
  if (length < 0 || offset < 0 || (length > 0 && !buffer)) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    // With length 0, both ends are null and the vector is empty. Otherwise, for example, offset 3
    // and length 5 copy buffer[3] through buffer[7].
    const BYTE* start = length > 0 ? buffer + offset : nullptr;
    return c.SendBytes(std::vector<uint8_t>(start, start + length)) ? TRUE : FALSE;
  });
}

template <typename Owner>
BOOL SendPacketsOf(Owner* owner, HP_CONNID connId, const WSABUF buffers[], int count) {
  if (count < 0 || (count > 0 && !buffers)) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    // Gathered into one piece so that no other send lands between the buffers.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
      // A null buffer with a nonzero length abandons the whole call before anything is queued.
      if (buffers[i].len > 0 && !buffers[i].buf) return FALSE;
      // Buffers of 3 and 4 bytes become one 7-byte piece, queued by a single SendBytes.
      bytes.insert(bytes.end(), buffers[i].buf, buffers[i].buf + buffers[i].len);
    }
    return c.SendBytes(std::move(bytes)) ? TRUE : FALSE;
  });
}

template <typename Owner>
BOOL PauseReceiveOf(Owner* owner, HP_CONNID connId, BOOL pause) {
  return WithConnection(owner, connId, FALSE,
                        [&](auto& c) { return c.PauseReceive(pause != FALSE) ? TRUE : FALSE; });
}

template <typename Owner>
BOOL SetExtraOf(Owner* owner, HP_CONNID connId, PVOID extra) {
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    // For a known connection this always succeeds; the pointer is stored without being looked at.
    c.SetExtra(extra);
    return TRUE;
  });
}

template <typename Owner>
BOOL GetExtraOf(Owner* owner, HP_CONNID connId, PVOID* extra) {
  // A null destination is refused before the lookup, so no last error is recorded.
  if (!extra) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    *extra = c.Extra();
    return TRUE;
  });
}

template <typename Owner>
BOOL AllConnectionIdsOf(Owner* owner, HP_CONNID ids[], DWORD* count) {
  if (!owner || !count) return FALSE;
  // Unlike the per-connection functions, an empty set or an exception never records a last error
  // here.
  return Guarded(FALSE, [&] {
    // One snapshot of the ids gives both the count and the copy, so they agree even if connections
    // come and go meanwhile.
    auto known = owner->ConnectionIds();
    const DWORD needed = static_cast<DWORD>(known.size());
    // With a capacity of 2 and 3 connections, *count becomes 3 and the answer is FALSE, so the
    // caller can retry with room for 3. With no connections the answer is TRUE and the count is 0,
    // unlike FinishList.
    if (needed > *count || (needed > 0 && !ids)) {
      *count = needed;
      return FALSE;
    }
    std::copy(known.begin(), known.end(), ids);
    *count = needed;
    return TRUE;
  });
}

template <typename Owner>
BOOL ConnectPeriodOf(Owner* owner, HP_CONNID connId, DWORD* period) {
  if (!period) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    // A connection that is not open answers FALSE and leaves *period unchanged.
    if (!c.IsOpen()) return FALSE;
    *period = c.ConnectPeriodMs();
    return TRUE;
  });
}

template <typename Owner>
BOOL SilencePeriodOf(Owner* owner, HP_CONNID connId, DWORD* period) {
  // If silence marking is off, the answer is FALSE before any lookup, so even an unknown id
  // records no last error.
  if (!period || !owner || !owner->Settings().markSilence.load()) return FALSE;
  return WithConnection(owner, connId, FALSE,
                        [&](auto& c) { return c.SilencePeriodMs(period) ? TRUE : FALSE; });
}

template <typename Owner>
BOOL LocalAddressOf(Owner* owner, HP_CONNID connId, char address[], int* length, USHORT* port) {
  if (!length || !port) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    std::string text;
    if (!c.LocalAddress(&text, port)) return FALSE;
    return CopyAddress(text, address, length);
  });
}

template <typename Owner>
BOOL RemoteAddressOf(Owner* owner, HP_CONNID connId, char address[], int* length, USHORT* port) {
  if (!length || !port) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    std::string text;
    if (!c.RemoteAddress(&text, port)) return FALSE;
    return CopyAddress(text, address, length);
  });
}

template <typename Owner>
BOOL PendingDataLengthOf(Owner* owner, HP_CONNID connId, int* pending) {
  if (!pending) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    // Only an open connection reports its pending count.
    if (!c.IsOpen()) return FALSE;
    *pending = c.PendingBytes();
    return TRUE;
  });
}

template <typename Owner>
BOOL IsPauseReceiveOf(Owner* owner, HP_CONNID connId, BOOL* paused) {
  if (!paused) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    *paused = c.IsPaused() ? TRUE : FALSE;
    return TRUE;
  });
}

template <typename Owner>
BOOL IsConnectedOf(Owner* owner, HP_CONNID connId) {
  return WithConnection(owner, connId, FALSE, [&](auto& c) { return c.IsOpen() ? TRUE : FALSE; });
}

// ---- HTTP: sending and the current message ----

template <typename Owner>
BOOL SendChunkOf(Owner* owner, HP_CONNID connId, const BYTE* data, int length, LPCSTR extensions) {
  // No argument checks here; `data`, `length` and `extensions` go unchanged to SendChunk, which
  // decides on them.
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    return c.SendChunk(data, length, extensions) ? TRUE : FALSE;
  });
}

template <typename Owner>
BOOL StartHttpOf(Owner* owner, HP_CONNID connId) {
  return WithConnection(owner, connId, FALSE,
                        [&](auto& c) { return c.StartHttp() ? TRUE : FALSE; });
}

template <typename Owner>
BOOL IsUpgradeOf(Owner* owner, HP_CONNID connId) {
  return WithConnection(owner, connId, FALSE,
                        [](auto& c) { return c.IsUpgraded() ? TRUE : FALSE; });
}

template <typename Owner>
BOOL IsKeepAliveOf(Owner* owner, HP_CONNID connId) {
  return WithConnection(owner, connId, FALSE, [](auto& c) { return c.KeepAlive() ? TRUE : FALSE; });
}

template <typename Owner>
USHORT VersionOf(Owner* owner, HP_CONNID connId) {
  // Result is named as USHORT; otherwise the literal 0 would make it int.
  return WithConnection<Owner, USHORT>(owner, connId, 0, [](auto& c) { return c.Version(); });
}

template <typename Owner>
ULONGLONG ContentLengthOf(Owner* owner, HP_CONNID connId) {
  return WithConnection<Owner, ULONGLONG>(owner, connId, 0,
                                          [](auto& c) { return c.ContentLength(); });
}

// The first header of that name, for the getters of one well-known header.
template <typename Owner>
LPCSTR HeaderValueOf(Owner* owner, HP_CONNID connId, const char* name) {
  // LPCSTR is named because a bare nullptr fallback would deduce std::nullptr_t. The pointer comes
  // from the connection's current message.
  return WithConnection<Owner, LPCSTR>(owner, connId, nullptr,
                                       [&](auto& c) { return c.HeaderValue(name); });
}

template <typename Owner>
En_HP_HttpUpgradeType UpgradeTypeOf(Owner* owner, HP_CONNID connId) {
  return WithConnection(owner, connId, HUT_NONE, [](auto& c) { return c.UpgradeType(); });
}

template <typename Owner>
USHORT ParseErrorCodeOf(Owner* owner, HP_CONNID connId, LPCSTR* description) {
  // For an unknown connection the answer is 0, and `description` is not written.
  return WithConnection<Owner, USHORT>(owner, connId, 0,
                                       [&](auto& c) { return c.ParseError(description); });
}

template <typename Owner>
BOOL HeaderOf(Owner* owner, HP_CONNID connId, LPCSTR name, LPCSTR* value) {
  if (!name || !value) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    LPCSTR found = c.HeaderValue(name);
    // A missing header answers FALSE and leaves *value unchanged. This is the same as the named
    // getters' null, but as a BOOL.
    if (!found) return FALSE;
    *value = found;
    return TRUE;
  });
}

template <typename Owner>
BOOL HeadersOf(Owner* owner, HP_CONNID connId, LPCSTR name, LPCSTR values[], DWORD* count) {
  if (!name || !count) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    // *count is passed in as the capacity of `values` and is then overwritten with the number of
    // matches. For example, 2 matches with a capacity of 1 give count 2 and FALSE. No match at all
    // gives count 0 and FALSE.
    return FinishList(c.HeaderValues(name, values, *count), count);
  });
}

template <typename Owner>
BOOL AllHeadersOf(Owner* owner, HP_CONNID connId, HP_THeader headers[], DWORD* count) {
  if (!count) return FALSE;
  return WithConnection(owner, connId, FALSE,
                        [&](auto& c) { return FinishList(c.AllHeaders(headers, *count), count); });
}

template <typename Owner>
BOOL AllHeaderNamesOf(Owner* owner, HP_CONNID connId, LPCSTR names[], DWORD* count) {
  if (!count) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    return FinishList(c.AllHeaderNames(names, *count), count);
  });
}

template <typename Owner>
BOOL CookieOf(Owner* owner, HP_CONNID connId, LPCSTR name, LPCSTR* value) {
  if (!name || !value) return FALSE;
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    LPCSTR found = c.CookieValue(name);
    if (!found) return FALSE;
    *value = found;
    return TRUE;
  });
}

template <typename Owner>
BOOL AllCookiesOf(Owner* owner, HP_CONNID connId, HP_TCookie cookies[], DWORD* count) {
  if (!count) return FALSE;
  // Same contract as the header lists: *count is the capacity on input and the needed number on
  // output. The answer is TRUE only when at least one cookie exists and all of them fit.
  return WithConnection(owner, connId, FALSE,
                        [&](auto& c) { return FinishList(c.AllCookies(cookies, *count), count); });
}

template <typename Owner>
BOOL WsMessageStateOf(Owner* owner, HP_CONNID connId, BOOL* final, BYTE* reserved, BYTE* opCode,
                      LPCBYTE* mask, ULONGLONG* bodyLength, ULONGLONG* bodyRemain) {
  return WithConnection(owner, connId, FALSE, [&](auto& c) {
    WsFrameState state;
    const BYTE* frameMask = nullptr;
    // When the connection has no frame state to report, the answer is FALSE and every output stays
    // untouched.
    if (!c.WsState(&state, &frameMask)) return FALSE;
    // Each output pointer is optional. A null one is skipped, so a caller can ask for just the
    // fields it needs.
    if (final) *final = state.final ? TRUE : FALSE;
    if (reserved) *reserved = state.reserved;
    if (opCode) *opCode = state.opCode;
    if (mask) *mask = frameMask;
    if (bodyLength) *bodyLength = state.bodyLength;
    if (bodyRemain) *bodyRemain = state.bodyRemain;
    return TRUE;
  });
}

}  // namespace hpsocket4c
