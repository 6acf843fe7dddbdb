// What the agent's and the server's connections share: the state other threads may ask
// about or add to, guarded by one mutex, and its getters. The strand-side work stays
// with each connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/message_fields.h"
#include "libs/hpsocket4c/send_queue.h"
#include "libs/hpsocket4c/ws_frame.h"

namespace hpsocket4c {

class ConnectionBase {
 public:
  // Thread-safe getters.
  bool IsOpen();
  DWORD ConnectPeriodMs();
  bool SilencePeriodMs(DWORD* period);
  int PendingBytes();
  bool LocalAddress(std::string* address, USHORT* port);
  bool RemoteAddress(std::string* address, USHORT* port);

  // The current message. Returned texts stay valid until the calling thread
  // has read texts from several other lists, even when the connection moves on
  // to its next message or is closed and freed by another thread meanwhile.
  bool KeepAlive();
  USHORT Version();
  ULONGLONG ContentLength();
  LPCSTR HeaderValue(const char* name);
  DWORD HeaderValues(const char* name, LPCSTR* values, DWORD capacity);
  DWORD AllHeaders(HP_THeader* headers, DWORD capacity);
  DWORD AllHeaderNames(LPCSTR* names, DWORD capacity);
  DWORD AllCookies(HP_TCookie* cookies, DWORD capacity);
  En_HP_HttpUpgradeType UpgradeType();
  USHORT ParseError(LPCSTR* description);
  bool WsState(WsFrameState* state, const BYTE** mask);

 protected:
  using Clock = std::chrono::steady_clock;

  explicit ConnectionBase(USHORT remotePort = 0) : remotePort_(remotePort) {}
  ~ConnectionBase() = default;

  // With mutex_ held, before a getter returns a text that points into `list`:
  // keeps the list alive for the calling thread.
  static void KeepForReader(std::shared_ptr<const void> list);

  // With mutex_ held: whether sends are still taken.
  bool AcceptsSends() const { return open_ && !sendQueue_.Closing(); }
  // With mutex_ held: forgets the last message before the next one is parsed.
  void ResetMessage();
  void RecordParseError(int code, const std::string& description);
  void RecordFrameHeader(const WsFrameState& state);
  void RecordFrameRemain(uint64_t bodyRemain);

  // Guarded by mutex_: what other threads may ask about or add to.
  std::mutex mutex_;
  bool open_ = false;
  SendQueue sendQueue_;
  Clock::time_point connectTime_{};
  Clock::time_point lastReceiveTime_{};
  std::string localAddress_;
  USHORT localPort_ = 0;
  std::string remoteAddress_;
  // The agent's is fixed when the connection is made; the server's set on accepting.
  USHORT remotePort_;
  USHORT version_ = 0;
  bool keepAlive_ = false;
  ULONGLONG contentLength_ = 0;
  // Each message gets fresh lists rather than emptied ones: texts a getter
  // handed out live on in the old lists for as long as the reading thread
  // keeps them (see connection_base.cpp).
  std::shared_ptr<NameValues> headers_ = std::make_shared<NameValues>();
  std::shared_ptr<NameValues> cookies_ = std::make_shared<NameValues>();
  En_HP_HttpUpgradeType upgradeType_ = HUT_NONE;
  USHORT parseErrorCode_ = 0;
  std::shared_ptr<const std::string> parseErrorDesc_ = std::make_shared<const std::string>();
  WsFrameState wsState_;
  bool hasWsState_ = false;
};

}  // namespace hpsocket4c
