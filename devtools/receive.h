// What the agent's worker threads do for a page connection: send the upgrade
// request, collect and classify messages, answer pings, forget a closed page.
// Each returns the agent's result code.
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
// Still without a path, it leaves the request to the record's Add.
int SendUpgradeRequest(int32_t connectionId);
// On close: the page's record goes and its state is purged, unless a
// controller released it first.
int ForgetClosedConnection(int32_t connectionId);
// The header of a frame: a data frame that begins a message starts collecting
// it when the page holds a slot; continuations add to it; control frames are
// kept apart, so a ping between two fragments leaves the message whole.
int ReceiveFrameHeader(int32_t connectionId, bool final, int opcode, uint64_t bodyLength);
// A piece of the current frame's payload.
int ReceiveMessageBody(int32_t connectionId, const void* data, size_t length);
// The end of a frame. The end of a message's last frame: classified, then the
// reply handed to its sender here, a console event run here, other events
// queued for the pool, the rest dropped. A ping is answered with a pong of the
// same payload; no control frame is taken as a message; kAgentError after a
// close frame.
int ReceiveMessageComplete(int32_t connectionId);
// Drops what the receive path kept of every connection; for the shut-down,
// once no connection is left.
void ForgetReceiveStates();

}  // namespace devtools
