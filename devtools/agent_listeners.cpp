// The twelve routines the core registers on its agent's listener. Five do work
// (receive.h); the others let the agent go on.
#include "devtools/agent_listeners.h"

#include "devtools/core.h"
#include "devtools/receive.h"

namespace devtools {
namespace {

// The receive routines key connections by int32_t, so the agent's connection id is converted here.
int32_t Id(HP_CONNID connectionId) {
  return static_cast<int32_t>(connectionId);
}

// Only kAgentError makes the agent see a failure; any other value counts as handled.
En_HP_HandleResult Handled(int result) {
  return result == kAgentError ? HR_ERROR : HR_OK;
}

// The HTTP-level callbacks below only report success, so connecting, headers and plain HTTP bodies
// take no action. The WebSocket upgrade is driven from the handshake callback, and frames from the
// three WebSocket callbacks.
En_HP_HandleResult OnConnect(HP_Agent, HP_CONNID) {
  return HR_OK;
}
// Once the socket handshake is done, the upgrade request goes out on the same connection id.
En_HP_HandleResult OnAgentHandShake(HP_Agent, HP_CONNID connectionId) {
  return Handled(SendUpgradeRequest(Id(connectionId)));
}
En_HP_HandleResult OnAgentClose(HP_Agent, HP_CONNID connectionId, En_HP_SocketOperation, int) {
  return Handled(ForgetClosedConnection(Id(connectionId)));
}
En_HP_HttpParseResult OnBody(HP_Http, HP_CONNID, const BYTE*, int) {
  return HPR_OK;
}
En_HP_HttpParseResult OnHeader(HP_Http, HP_CONNID, LPCSTR, LPCSTR) {
  return HPR_OK;
}
En_HP_HttpParseResult OnHeadersComplete(HP_Http, HP_CONNID) {
  return HPR_OK;
}
En_HP_HttpParseResult OnMessageComplete(HP_Http, HP_CONNID) {
  return HPR_OK;
}
En_HP_HttpParseResult OnUpgrade(HP_Http, HP_CONNID, En_HP_HttpUpgradeType) {
  return HPR_OK;
}
En_HP_HttpParseResult OnParseError(HP_Http, HP_CONNID, int, LPCSTR) {
  return HPR_OK;
}
En_HP_HandleResult OnWsMessageHeader(HP_Http, HP_CONNID connectionId, BOOL final, BYTE, BYTE opcode,
                                     const BYTE*, ULONGLONG bodyLength) {
  return Handled(ReceiveFrameHeader(Id(connectionId), final != FALSE, opcode, bodyLength));
}
// Empty bodies are acknowledged without a call, so ReceiveMessageBody only sees a positive length
// that converts to size_t unchanged.
En_HP_HandleResult OnWsMessageBody(HP_Http, HP_CONNID connectionId, const BYTE* data, int length) {
  if (length <= 0) return HR_OK;
  return Handled(ReceiveMessageBody(Id(connectionId), data, static_cast<size_t>(length)));
}
En_HP_HandleResult OnWsMessageComplete(HP_Http, HP_CONNID connectionId) {
  return Handled(ReceiveMessageComplete(Id(connectionId)));
}

}  // namespace

// Sets all twelve routines: the three agent-level ones (connect, handshake, close), then the HTTP
// parse routines, then the WebSocket frame routines.
void RegisterAgentListeners(HpHttpAgent& agent) {
  agent.SetOnConnect(OnConnect);
  agent.SetOnHandShake(OnAgentHandShake);
  agent.SetOnClose(OnAgentClose);
  agent.SetOnBody(OnBody);
  agent.SetOnHeader(OnHeader);
  agent.SetOnHeadersComplete(OnHeadersComplete);
  agent.SetOnMessageComplete(OnMessageComplete);
  agent.SetOnUpgrade(OnUpgrade);
  agent.SetOnParseError(OnParseError);
  agent.SetOnWSMessageHeader(OnWsMessageHeader);
  agent.SetOnWSMessageBody(OnWsMessageBody);
  agent.SetOnWSMessageComplete(OnWsMessageComplete);
}

}  // namespace devtools
