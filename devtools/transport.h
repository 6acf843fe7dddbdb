// The core's few calls into its HTTP agent, in one place: everything here
// works on gHttpAgent and gAgentHandle and gives false or 0 while there is no
// agent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace devtools {

// The four masking bytes of every frame the core sends.
inline constexpr unsigned char kWsMask[4] = {0x5A, 0x3C, 0x96, 0xE1};

bool AgentIsConnected(int32_t connectionId);
bool AgentDisconnect(int32_t connectionId);  // forced
// The connection's extra value, which the core uses as its page key; 0 when
// none was set.
int32_t AgentConnectionExtra(int32_t connectionId);
bool AgentSetConnectionExtra(int32_t connectionId, int32_t extra);
// One final, masked text frame carrying `payload`.
bool AgentSendTextFrame(int32_t connectionId, std::string_view payload);

// "GET" of the page path with the four upgrade headers, no body.
bool AgentSendUpgradeRequest(int32_t connectionId, std::string_view pagePath);
// One final, masked control frame (pong, close) carrying `payload`.
bool AgentSendControlFrame(int32_t connectionId, int opcode, std::string_view payload);

// The receiving of a page connection taken onto the calling thread, when no
// other thread is reading the connection (its agent worker waits idle for
// it): a sender waiting for its reply reads the connection itself instead of
// being woken by the worker. Messages keep their ways and their order: replies
// go to their senders, a console event runs on the receiving thread, other
// events go to the pool. Given back to the worker when the object goes (or on
// Release); the agent stays for that long.
class ConnectionReceive {
 public:
  explicit ConnectionReceive(int32_t connectionId);
  ~ConnectionReceive();
  ConnectionReceive(const ConnectionReceive&) = delete;
  ConnectionReceive& operator=(const ConnectionReceive&) = delete;

  bool Held() const { return held_; }
  // Waits up to `waitMs` for bytes and handles what arrives; false once the
  // connection is closing (the close then purges the page and wakes its
  // senders) or the receiving is not held.
  bool Receive(int32_t waitMs);
  void Release();

 private:
  int32_t connectionId_;
  std::intptr_t agent_ = 0;
  bool held_ = false;
};

// Ends the wait of every thread that holds a page connection's receiving, so
// that it looks at its event again.
void WakeConnectionReceivers();

// Returns true once no thread is inside one of the calls above; the
// shut-down, having cleared gAgentHandle, waits here before it destroys the
// agent. False as soon as an end halted the program: a sender the halt holds
// stays inside until the process ends.
bool WaitForAgentUsers();

// Whether QueueForDispatch may use the pool: opened by the start once the pool
// runs; closed by the shut-down, which returns once no queueing is under way,
// before it stops the pool.
void OpenDispatch();
void CloseDispatch();

// Hands a message and its dispatch key to the thread pool, which runs the
// dispatcher with them; false (both freed) when the pool refuses or dispatch
// is closed.
bool QueueForDispatch(int32_t connectionId, std::unique_ptr<std::string> message,
                      std::unique_ptr<std::string> key);

namespace detail {
// Tests take the frames the core sends instead of the agent; an empty sink
// restores the agent.
using FrameSink = std::function<bool(int32_t connectionId, std::string_view payload)>;
void SetFrameSinkForTesting(FrameSink sink);
}  // namespace detail

}  // namespace devtools
