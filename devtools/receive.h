// What the agent's worker threads do for a page connection: send the upgrade
// request, collect and classify messages, forget a closed page. Each returns
// the agent's result code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devtools {

inline constexpr int kAgentOk = 0;
inline constexpr int kAgentError = 2;  // the agent closes the connection

// The fixed upgrade header values.
inline constexpr const char* kWebSocketKey = "Pu8eTq2LzW5nRc7vKj4mYA==";

// On the TCP handshake: asks the page path of the connection (three tries,
// 10 ms apart, since the controller records it only after its connect call
// returned), sets the connection's extra value and sends the upgrade request.
int SendUpgradeRequest(int32_t connectionId);
// On close: the page's record goes and its state is purged, unless a
// controller released it first.
int ForgetClosedConnection(int32_t connectionId);
// A piece of the current WebSocket message.
int ReceiveMessageBody(int32_t connectionId, const void* data, size_t length);
// The end of a WebSocket message: classified and queued, run, or dropped;
// kAgentError after a close frame.
int ReceiveMessageComplete(int32_t connectionId);

}  // namespace devtools
