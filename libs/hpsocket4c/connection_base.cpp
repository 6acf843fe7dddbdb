/*
 * Implements ConnectionBase's getters and recorders, each taking mutex_ so the worker's parsing
 * and any caller's reads see one consistent state. ResetMessage is the exception: it relies on its
 * caller already holding the lock. Getters that return texts pointing into the header, cookie or
 * parse-error lists first pass the current list to KeepForReader, whose per-thread ring keeps it
 * alive after the connection swaps in fresh lists. Recorders replace whole objects instead of
 * editing them, so earlier texts stay where they were.
 */
#include "libs/hpsocket4c/connection_base.h"

#include <array>

namespace hpsocket4c {
// The lists this thread read texts from most recently stay alive: the texts
// point into them, and the connection replaces its lists with every message
// and frees them when it closes, both on threads of its own.
void ConnectionBase::KeepForReader(std::shared_ptr<const void> list) {
  // Each thread holds at most eight lists. Slots fill in turn, so a ninth distinct list overwrites
  // slot 0 and drops this thread's hold on the oldest list, whose texts may then be freed.
  constexpr size_t kKeptLists = 8;
  thread_local std::array<std::shared_ptr<const void>, kKeptLists> kept;
  thread_local size_t next = 0;
  // A list already held is not stored again, so a thread calling several getters on one message
  // uses one slot instead of pushing out older lists.
  for (const auto& held : kept) {
    if (held == list) return;
  }
  kept[next] = std::move(list);
  next = (next + 1) % kKeptLists;
}

bool ConnectionBase::IsOpen() {
  std::lock_guard lock(mutex_);
  return open_;
}

DWORD ConnectionBase::ConnectPeriodMs() {
  std::lock_guard lock(mutex_);
  // A closed connection reports 0 rather than a time measured from a stale connect.
  return open_ ? MillisecondsSince(connectTime_) : 0;
}

bool ConnectionBase::SilencePeriodMs(DWORD* period) {
  std::lock_guard lock(mutex_);
  // *period is left untouched when closed, so callers must check the result first.
  if (!open_) return false;
  *period = MillisecondsSince(lastReceiveTime_);
  return true;
}

int ConnectionBase::PendingBytes() {
  std::lock_guard lock(mutex_);
  return sendQueue_.PendingBytes();
}

bool ConnectionBase::LocalAddress(std::string* address, USHORT* port) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  *address = localAddress_;
  *port = localPort_;
  return true;
}

bool ConnectionBase::RemoteAddress(std::string* address, USHORT* port) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  *address = remoteAddress_;
  *port = remotePort_;
  return true;
}

bool ConnectionBase::KeepAlive() {
  std::lock_guard lock(mutex_);
  return keepAlive_;
}

USHORT ConnectionBase::Version() {
  std::lock_guard lock(mutex_);
  return version_;
}

ULONGLONG ConnectionBase::ContentLength() {
  std::lock_guard lock(mutex_);
  return contentLength_;
}

LPCSTR ConnectionBase::HeaderValue(const char* name) {
  std::lock_guard lock(mutex_);
  KeepForReader(headers_);
  return FirstHeaderValue(*headers_, name);
}

DWORD ConnectionBase::HeaderValues(const char* name, LPCSTR* values, DWORD capacity) {
  std::lock_guard lock(mutex_);
  KeepForReader(headers_);
  return HeaderValuesNamed(*headers_, name, values, capacity);
}

DWORD ConnectionBase::AllHeaders(HP_THeader* headers, DWORD capacity) {
  std::lock_guard lock(mutex_);
  KeepForReader(headers_);
  return CopyPairs(*headers_, headers, capacity);
}

DWORD ConnectionBase::AllHeaderNames(LPCSTR* names, DWORD capacity) {
  std::lock_guard lock(mutex_);
  KeepForReader(headers_);
  return DistinctHeaderNames(*headers_, names, capacity);
}

DWORD ConnectionBase::AllCookies(HP_TCookie* cookies, DWORD capacity) {
  std::lock_guard lock(mutex_);
  KeepForReader(cookies_);
  return CopyPairs(*cookies_, cookies, capacity);
}

En_HP_HttpUpgradeType ConnectionBase::UpgradeType() {
  std::lock_guard lock(mutex_);
  return upgradeType_;
}

USHORT ConnectionBase::ParseError(LPCSTR* description) {
  std::lock_guard lock(mutex_);
  // A null description asks for the code alone and keeps no list.
  if (description) {
    KeepForReader(parseErrorDesc_);
    *description = parseErrorDesc_->c_str();
  }
  return parseErrorCode_;
}

bool ConnectionBase::WsState(WsFrameState* state, const BYTE** mask) {
  std::lock_guard lock(mutex_);
  if (!hasWsState_) return false;
  *state = wsState_;
  *mask = wsState_.masked ? wsState_.mask : nullptr;
  return true;
}

// No lock is taken here: callers already hold mutex_, and locking the non-recursive std::mutex
// again would deadlock.
void ConnectionBase::ResetMessage() {
  version_ = 0;
  keepAlive_ = false;
  contentLength_ = 0;
  headers_ = std::make_shared<NameValues>();
  cookies_ = std::make_shared<NameValues>();
  upgradeType_ = HUT_NONE;
}

void ConnectionBase::RecordParseError(int code, const std::string& description) {
  std::lock_guard lock(mutex_);
  parseErrorCode_ = static_cast<USHORT>(code);
  // This makes a new string rather than assigning into the old one, so a description pointer
  // handed out earlier stays valid in the string a reader still keeps.
  parseErrorDesc_ = std::make_shared<const std::string>(description);
}

void ConnectionBase::RecordFrameHeader(const WsFrameState& state) {
  std::lock_guard lock(mutex_);
  wsState_ = state;
  hasWsState_ = true;
}

void ConnectionBase::RecordFrameRemain(uint64_t bodyRemain) {
  std::lock_guard lock(mutex_);
  // Only the remaining count changes; the rest of the frame header and hasWsState_ stay as
  // RecordFrameHeader left them.
  wsState_.bodyRemain = bodyRemain;
}

}  // namespace hpsocket4c
