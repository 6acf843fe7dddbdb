// The flat C functions of the HTTP agent. Each entry catches every exception: none may
// cross the C interface.
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "libs/hpsocket4c/agent_connection.h"
#include "libs/hpsocket4c/api_support.h"
#include "libs/hpsocket4c/connection_api.h"
#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/http_agent.h"

using hpsocket4c::Agent;
using hpsocket4c::AgentListener;
using hpsocket4c::Connection;
using hpsocket4c::CopyAddress;
using hpsocket4c::FinishList;
using hpsocket4c::Guarded;

namespace {

// The handle is the Agent pointer itself, cast back without any check, so a null handle stays
// null; entries below either test it before use or hand it unchanged to a hpsocket4c helper. HTTP
// entries pass their HP_HttpAgent handle here too, so both handle kinds name the same Agent.
Agent* AsAgent(HP_Agent handle) {
  return static_cast<Agent*>(handle);
}
// The listener handle is likewise the AgentListener pointer; deleting a null one does nothing, and
// the setters test for null before writing.
AgentListener* AsListener(HP_HttpAgentListener handle) {
  return static_cast<AgentListener*>(handle);
}

// Runs `body` with the connection, or answers `fallback` when the agent or the
// connection is unknown or anything throws.
template <typename Result, typename Body>
Result WithConnection(HP_Agent agent, HP_CONNID connId, Result fallback, Body body) noexcept {
  // Only adapts the C handle; finding the connection, catching and falling back all happen in the
  // shared hpsocket4c template, which receives the pointer even when it is null.
  return hpsocket4c::WithConnection(AsAgent(agent), connId, fallback, std::move(body));
}

// Common path of every HTTP request entry, the local-file one included: method, path, headers and
// body go to Connection::SendHttpRequest unchanged, and its bool becomes TRUE or FALSE.
BOOL SendRequest(HP_HttpAgent agent, HP_CONNID connId, LPCSTR method, LPCSTR path,
                 const HP_THeader headers[], int count, const BYTE* body, int length) {
  return WithConnection(agent, connId, FALSE, [&](Connection& c) {
    return c.SendHttpRequest(method, path, headers, count, body, length) ? TRUE : FALSE;
  });
}

}  // namespace

extern "C" {

// ---- creation ----

HP_HttpAgentListener Create_HP_HttpAgentListener(void) {
  // std::nothrow makes an allocation failure return null to the C caller instead of throwing
  // across the interface.
  return new (std::nothrow) AgentListener();
}

void Destroy_HP_HttpAgentListener(HP_HttpAgentListener pListener) {
  delete AsListener(pListener);
}

HP_HttpAgent Create_HP_HttpAgent(HP_HttpAgentListener pListener) {
  // A null listener is refused before any Agent is built, so this entry never constructs an Agent
  // without one.
  if (!pListener) return nullptr;
  // Guarded turns any exception from the allocation or the Agent constructor into the null result.
  return Guarded<HP_HttpAgent>(nullptr, [&] { return new Agent(AsListener(pListener)); });
}

void Destroy_HP_HttpAgent(HP_HttpAgent pAgent) {
  // Guarded needs a result, so the lambda returns a dummy 0; an exception from the Agent
  // destructor is caught there instead of crossing the C interface.
  Guarded(0, [&] {
    delete AsAgent(pAgent);
    return 0;
  });
}

// ---- listener setters ----

#define QVK_LISTENER_SETTER(Event, member)                                                       \
  void HP_Set_FN_HttpAgent_##Event(HP_HttpAgentListener pListener, HP_FN_HttpAgent_##Event fn) { \
    if (pListener) AsListener(pListener)->member = fn;                                           \
  }

// Each expansion defines HP_Set_FN_HttpAgent_<Event>, which writes the callback into the listener
// member of the matching name, for example OnBody into onBody; a null listener handle is ignored
// and nothing tells the caller so.
QVK_LISTENER_SETTER(OnPrepareConnect, onPrepareConnect)
QVK_LISTENER_SETTER(OnConnect, onConnect)
QVK_LISTENER_SETTER(OnHandShake, onHandShake)
QVK_LISTENER_SETTER(OnSend, onSend)
QVK_LISTENER_SETTER(OnReceive, onReceive)
QVK_LISTENER_SETTER(OnClose, onClose)
QVK_LISTENER_SETTER(OnShutdown, onShutdown)
QVK_LISTENER_SETTER(OnMessageBegin, onMessageBegin)
QVK_LISTENER_SETTER(OnStatusLine, onStatusLine)
QVK_LISTENER_SETTER(OnHeader, onHeader)
QVK_LISTENER_SETTER(OnHeadersComplete, onHeadersComplete)
QVK_LISTENER_SETTER(OnBody, onBody)
QVK_LISTENER_SETTER(OnChunkHeader, onChunkHeader)
QVK_LISTENER_SETTER(OnChunkComplete, onChunkComplete)
QVK_LISTENER_SETTER(OnMessageComplete, onMessageComplete)
QVK_LISTENER_SETTER(OnUpgrade, onUpgrade)
QVK_LISTENER_SETTER(OnParseError, onParseError)
QVK_LISTENER_SETTER(OnWSMessageHeader, onWSMessageHeader)
QVK_LISTENER_SETTER(OnWSMessageBody, onWSMessageBody)
QVK_LISTENER_SETTER(OnWSMessageComplete, onWSMessageComplete)

#undef QVK_LISTENER_SETTER

// ---- connections ----

BOOL HP_Agent_Start(HP_Agent pAgent, LPCSTR lpszBindAddress, BOOL bAsyncConnect) {
  // The null test comes before Guarded because AsAgent does not check; the bind address and the
  // async flag reach Start as given.
  if (!pAgent) return FALSE;
  return Guarded(FALSE, [&] { return AsAgent(pAgent)->Start(lpszBindAddress, bAsyncConnect); });
}

BOOL HP_Agent_Stop(HP_Agent pAgent) {
  if (!pAgent) return FALSE;
  return Guarded(FALSE, [&] { return AsAgent(pAgent)->Stop(); });
}

BOOL HP_Agent_ConnectWithExtraAndLocalAddressPort(HP_Agent pAgent, LPCSTR lpszRemoteAddress,
                                                  USHORT usPort, HP_CONNID* pdwConnID, PVOID pExtra,
                                                  USHORT usLocalPort, LPCSTR lpszLocalAddress) {
  if (!pAgent) return FALSE;
  return Guarded(FALSE, [&] {
    // pdwConnID, pExtra and the local port and address are forwarded as they are; any filling of
    // *pdwConnID is left to Agent::Connect.
    return AsAgent(pAgent)->Connect(lpszRemoteAddress, usPort, pdwConnID, pExtra, usLocalPort,
                                    lpszLocalAddress);
  });
}

BOOL HP_Agent_Send(HP_Agent pAgent, HP_CONNID dwConnID, const BYTE* pBuffer, int iLength) {
  // A whole-buffer send is a partial send from offset 0, so both entries share the checks of
  // SendPartOf.
  return HP_Agent_SendPart(pAgent, dwConnID, pBuffer, iLength, 0);
}

BOOL HP_Agent_SendPart(HP_Agent pAgent, HP_CONNID dwConnID, const BYTE* pBuffer, int iLength,
                       int iOffset) {
  // No null test here: the pointer, null or not, goes to the shared hpsocket4c helper, as in every
  // other ...Of forward in this file.
  return hpsocket4c::SendPartOf(AsAgent(pAgent), dwConnID, pBuffer, iLength, iOffset);
}

BOOL HP_Agent_SendPackets(HP_Agent pAgent, HP_CONNID dwConnID, const WSABUF pBuffers[],
                          int iCount) {
  return hpsocket4c::SendPacketsOf(AsAgent(pAgent), dwConnID, pBuffers, iCount);
}

BOOL HP_Agent_PauseReceive(HP_Agent pAgent, HP_CONNID dwConnID, BOOL bPause) {
  return hpsocket4c::PauseReceiveOf(AsAgent(pAgent), dwConnID, bPause);
}

BOOL HP_Agent_TakeReceive(HP_Agent pAgent, HP_CONNID dwConnID) {
  // FALSE stands both for TakeReceive's own false and for an unknown connection or a caught
  // exception, so the result alone cannot tell them apart.
  return WithConnection(pAgent, dwConnID, FALSE,
                        [](Connection& c) { return c.TakeReceive() ? TRUE : FALSE; });
}

int HP_Agent_ReceiveOnCaller(HP_Agent pAgent, HP_CONNID dwConnID, DWORD dwWaitMs) {
  // Unlike the BOOL entries, the fallback is CRR_ENDED cast to int, so an unknown agent or
  // connection, or a thrown exception, reports that code; the wait time reaches the connection
  // unchanged.
  return WithConnection(pAgent, dwConnID, static_cast<int>(CRR_ENDED),
                        [&](Connection& c) { return c.ReceiveOnCaller(dwWaitMs); });
}

BOOL HP_Agent_ReleaseReceive(HP_Agent pAgent, HP_CONNID dwConnID) {
  return WithConnection(pAgent, dwConnID, FALSE,
                        [](Connection& c) { return c.ReleaseReceive() ? TRUE : FALSE; });
}

void HP_Agent_WakeReceivers(HP_Agent pAgent) {
  if (!pAgent) return;
  // WakeReceivers has no result, so Guarded is given the dummy 0 only to catch exceptions.
  Guarded(0, [&] {
    AsAgent(pAgent)->WakeReceivers();
    return 0;
  });
}

BOOL HP_Agent_Disconnect(HP_Agent pAgent, HP_CONNID dwConnID, BOOL bForce) {
  if (!pAgent) return FALSE;
  // bForce is passed on unchanged; FALSE covers a null agent, an exception and whatever Disconnect
  // itself refuses.
  return Guarded(FALSE, [&] { return AsAgent(pAgent)->Disconnect(dwConnID, bForce); });
}

BOOL HP_Agent_DisconnectLongConnections(HP_Agent pAgent, DWORD dwPeriod, BOOL bForce) {
  if (!pAgent) return FALSE;
  // The third argument false selects the test used for long connections; the silence entry below
  // differs only in passing true.
  return Guarded(FALSE,
                 [&] { return AsAgent(pAgent)->DisconnectOlderThan(dwPeriod, bForce, false); });
}

BOOL HP_Agent_DisconnectSilenceConnections(HP_Agent pAgent, DWORD dwPeriod, BOOL bForce) {
  if (!pAgent) return FALSE;
  // The same call with the flag true; dwPeriod and bForce pass on unchanged in both.
  return Guarded(FALSE,
                 [&] { return AsAgent(pAgent)->DisconnectOlderThan(dwPeriod, bForce, true); });
}

BOOL HP_Agent_SetConnectionExtra(HP_Agent pAgent, HP_CONNID dwConnID, PVOID pExtra) {
  return hpsocket4c::SetExtraOf(AsAgent(pAgent), dwConnID, pExtra);
}

BOOL HP_Agent_GetConnectionExtra(HP_Agent pAgent, HP_CONNID dwConnID, PVOID* ppExtra) {
  return hpsocket4c::GetExtraOf(AsAgent(pAgent), dwConnID, ppExtra);
}

BOOL HP_Agent_IsSecure(HP_Agent pAgent) {
  // && binds tighter than ?:, so this reads (pAgent && Secure()) ? TRUE : FALSE; Secure is called
  // directly, outside Guarded.
  return pAgent && AsAgent(pAgent)->Secure() ? TRUE : FALSE;
}

BOOL HP_Agent_HasStarted(HP_Agent pAgent) {
  // Only SS_STARTED counts, so any other state gives FALSE; the bool result converts to 1 or 0.
  return pAgent && AsAgent(pAgent)->State() == SS_STARTED;
}

En_HP_ServiceState HP_Agent_GetState(HP_Agent pAgent) {
  // A null agent reports SS_STOPPED, the same answer as a stopped one.
  return pAgent ? AsAgent(pAgent)->State() : SS_STOPPED;
}

DWORD HP_Agent_GetConnectionCount(HP_Agent pAgent) {
  if (!pAgent) return 0;
  // The explicit Guarded<DWORD> makes the literal 0 fallback a DWORD, matching the count's type.
  return Guarded<DWORD>(0, [&] { return AsAgent(pAgent)->ConnectionCount(); });
}

BOOL HP_Agent_GetAllConnectionIDs(HP_Agent pAgent, HP_CONNID pIDs[], DWORD* pdwCount) {
  return hpsocket4c::AllConnectionIdsOf(AsAgent(pAgent), pIDs, pdwCount);
}

BOOL HP_Agent_GetConnectPeriod(HP_Agent pAgent, HP_CONNID dwConnID, DWORD* pdwPeriod) {
  return hpsocket4c::ConnectPeriodOf(AsAgent(pAgent), dwConnID, pdwPeriod);
}

BOOL HP_Agent_GetSilencePeriod(HP_Agent pAgent, HP_CONNID dwConnID, DWORD* pdwPeriod) {
  return hpsocket4c::SilencePeriodOf(AsAgent(pAgent), dwConnID, pdwPeriod);
}

BOOL HP_Agent_GetLocalAddress(HP_Agent pAgent, HP_CONNID dwConnID, char lpszAddress[],
                              int* piAddressLen, USHORT* pusPort) {
  return hpsocket4c::LocalAddressOf(AsAgent(pAgent), dwConnID, lpszAddress, piAddressLen, pusPort);
}

BOOL HP_Agent_GetRemoteAddress(HP_Agent pAgent, HP_CONNID dwConnID, char lpszAddress[],
                               int* piAddressLen, USHORT* pusPort) {
  return hpsocket4c::RemoteAddressOf(AsAgent(pAgent), dwConnID, lpszAddress, piAddressLen, pusPort);
}

BOOL HP_Agent_GetRemoteHost(HP_Agent pAgent, HP_CONNID dwConnID, char lpszHost[], int* piHostLen,
                            USHORT* pusPort) {
  // Both output pointers are checked before the lookup; lpszHost is not, and goes to CopyAddress
  // as given.
  if (!piHostLen || !pusPort) return FALSE;
  return WithConnection(pAgent, dwConnID, FALSE, [&](Connection& c) {
    *pusPort = c.RemotePort();
    // The port is written before the host is copied, so *pusPort is already set when CopyAddress
    // returns FALSE.
    return CopyAddress(c.RemoteHost(), lpszHost, piHostLen);
  });
}

En_HP_SocketError HP_Agent_GetLastError(HP_Agent pAgent) {
  return pAgent ? AsAgent(pAgent)->LastError() : SE_INVALID_PARAM;
}

LPCSTR HP_Agent_GetLastErrorDesc(HP_Agent pAgent) {
  // The null case returns a string literal, which stays valid for the whole run of the program.
  return pAgent ? AsAgent(pAgent)->LastErrorDesc() : "Invalid Parameter";
}

BOOL HP_Agent_GetPendingDataLength(HP_Agent pAgent, HP_CONNID dwConnID, int* piPending) {
  return hpsocket4c::PendingDataLengthOf(AsAgent(pAgent), dwConnID, piPending);
}

BOOL HP_Agent_IsPauseReceive(HP_Agent pAgent, HP_CONNID dwConnID, BOOL* pbPaused) {
  return hpsocket4c::IsPauseReceiveOf(AsAgent(pAgent), dwConnID, pbPaused);
}

BOOL HP_Agent_IsConnected(HP_Agent pAgent, HP_CONNID dwConnID) {
  return hpsocket4c::IsConnectedOf(AsAgent(pAgent), dwConnID);
}

// ---- settings ----

#define QVK_AGENT_SETTING(SetName, GetName, Type, member)               \
  void HP_Agent_##SetName(HP_Agent pAgent, Type value) {                \
    if (pAgent) AsAgent(pAgent)->Settings().member = value;             \
  }                                                                     \
  Type HP_Agent_##GetName(HP_Agent pAgent) {                            \
    return pAgent ? AsAgent(pAgent)->Settings().member.load() : Type{}; \
  }

// Each expansion defines a setter and a getter over one atomic field of Settings(), for example
// HP_Agent_SetSendPolicy and HP_Agent_GetSendPolicy over sendPolicy. A null agent makes the setter
// do nothing and the getter return Type{}, which is 0 for the DWORD and BOOL fields. Values are
// stored unchecked, unlike the local HTTP version below.
QVK_AGENT_SETTING(SetSendPolicy, GetSendPolicy, En_HP_SendPolicy, sendPolicy)
QVK_AGENT_SETTING(SetOnSendSyncPolicy, GetOnSendSyncPolicy, En_HP_OnSendSyncPolicy,
                  onSendSyncPolicy)
QVK_AGENT_SETTING(SetFreeSocketObjLockTime, GetFreeSocketObjLockTime, DWORD, freeSocketObjLockTime)
QVK_AGENT_SETTING(SetFreeSocketObjPool, GetFreeSocketObjPool, DWORD, freeSocketObjPool)
QVK_AGENT_SETTING(SetFreeBufferObjPool, GetFreeBufferObjPool, DWORD, freeBufferObjPool)
QVK_AGENT_SETTING(SetFreeSocketObjHold, GetFreeSocketObjHold, DWORD, freeSocketObjHold)
QVK_AGENT_SETTING(SetFreeBufferObjHold, GetFreeBufferObjHold, DWORD, freeBufferObjHold)
QVK_AGENT_SETTING(SetMaxConnectionCount, GetMaxConnectionCount, DWORD, maxConnectionCount)
QVK_AGENT_SETTING(SetWorkerThreadCount, GetWorkerThreadCount, DWORD, workerThreadCount)
QVK_AGENT_SETTING(SetMarkSilence, IsMarkSilence, BOOL, markSilence)

#undef QVK_AGENT_SETTING

// ---- HTTP requests ----

BOOL HP_HttpAgent_SendRequest(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszMethod,
                              LPCSTR lpszPath, const HP_THeader lpHeaders[], int iHeaderCount,
                              const BYTE* pBody, int iLength) {
  // The method text is the caller's here, whereas the named entries below fix it.
  return SendRequest(pAgent, dwConnID, lpszMethod, lpszPath, lpHeaders, iHeaderCount, pBody,
                     iLength);
}

BOOL HP_HttpAgent_SendLocalFile(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszFileName,
                                LPCSTR lpszMethod, LPCSTR lpszPath, const HP_THeader lpHeaders[],
                                int iHeaderCount) {
  // Only the file name is checked here; method, path and headers are left to SendRequest.
  if (!lpszFileName) return FALSE;
  // Guarded covers what the connection lookup's own catch does not: opening and reading the file
  // and allocating the buffer, so a std::bad_alloc gives FALSE.
  return Guarded(FALSE, [&] {
    // Binary mode keeps every byte as it is on disk; a file that cannot be opened gives FALSE
    // before any connection lookup.
    std::ifstream file(lpszFileName, std::ios::binary);
    if (!file) return FALSE;
    // The whole file is read into memory at once; the extra parentheses keep this a variable
    // definition rather than a function declaration.
    std::vector<BYTE> body((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // bad() reports a read failure; the size cap keeps the length within int, as it is passed on
    // as int, so a file of 3,000,000,000 bytes is refused rather than having its length wrap. An
    // empty file passes with length 0.
    if (file.bad() || body.size() > static_cast<size_t>(INT32_MAX)) return FALSE;
    return SendRequest(pAgent, dwConnID, lpszMethod, lpszPath, lpHeaders, iHeaderCount, body.data(),
                       static_cast<int>(body.size()));
  });
}

// Methods whose requests carry a body: the caller's pBody and iLength go to SendRequest unchanged.
#define QVK_BODY_REQUEST(Name, Method)                                                        \
  BOOL HP_HttpAgent_##Name(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,          \
                           const HP_THeader lpHeaders[], int iHeaderCount, const BYTE* pBody, \
                           int iLength) {                                                     \
    return SendRequest(pAgent, dwConnID, Method, lpszPath, lpHeaders, iHeaderCount, pBody,    \
                       iLength);                                                              \
  }
// Methods without a body: the expansion passes nullptr and 0, so no body parameters appear in
// their signatures.
#define QVK_PLAIN_REQUEST(Name, Method)                                                          \
  BOOL HP_HttpAgent_##Name(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,             \
                           const HP_THeader lpHeaders[], int iHeaderCount) {                     \
    return SendRequest(pAgent, dwConnID, Method, lpszPath, lpHeaders, iHeaderCount, nullptr, 0); \
  }

// Each line defines HP_HttpAgent_<Name>; SendPost, for example, becomes SendRequest with "POST".
QVK_BODY_REQUEST(SendPost, "POST")
QVK_BODY_REQUEST(SendPut, "PUT")
QVK_BODY_REQUEST(SendPatch, "PATCH")
QVK_PLAIN_REQUEST(SendGet, "GET")
QVK_PLAIN_REQUEST(SendDelete, "DELETE")
QVK_PLAIN_REQUEST(SendHead, "HEAD")
QVK_PLAIN_REQUEST(SendTrace, "TRACE")
QVK_PLAIN_REQUEST(SendOptions, "OPTIONS")
QVK_PLAIN_REQUEST(SendConnect, "CONNECT")

#undef QVK_BODY_REQUEST
#undef QVK_PLAIN_REQUEST

BOOL HP_HttpAgent_SendChunkData(HP_HttpAgent pAgent, HP_CONNID dwConnID, const BYTE* pData,
                                int iLength, LPCSTR lpszExtensions) {
  return hpsocket4c::SendChunkOf(AsAgent(pAgent), dwConnID, pData, iLength, lpszExtensions);
}

BOOL HP_HttpAgent_SendWSMessage(HP_HttpAgent pAgent, HP_CONNID dwConnID, BOOL bFinal,
                                BYTE iReserved, BYTE iOperationCode, const BYTE lpszMask[4],
                                const BYTE* pData, int iLength, ULONGLONG ullBodyLen) {
  return WithConnection(pAgent, dwConnID, FALSE, [&](Connection& c) {
    // bFinal != FALSE makes any nonzero BOOL count as final, not only TRUE; reserved bits, opcode,
    // mask, data and the declared body length pass to SendWsFrame unchanged.
    return c.SendWsFrame(bFinal != FALSE, iReserved, iOperationCode, lpszMask, pData, iLength,
                         ullBodyLen)
               ? TRUE
               : FALSE;
  });
}

BOOL HP_HttpAgent_StartHttp(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  return hpsocket4c::StartHttpOf(AsAgent(pAgent), dwConnID);
}

// ---- HTTP settings and the current message ----

void HP_HttpAgent_SetHttpAutoStart(HP_HttpAgent pAgent, BOOL bAutoStart) {
  // Stored as given into the atomic field; no check limits it to TRUE or FALSE.
  if (pAgent) AsAgent(pAgent)->Settings().httpAutoStart = bAutoStart;
}

BOOL HP_HttpAgent_IsHttpAutoStart(HP_HttpAgent pAgent) {
  return pAgent ? AsAgent(pAgent)->Settings().httpAutoStart.load() : FALSE;
}

USHORT HP_HttpAgent_GetStatusCode(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  // The explicit USHORT makes the 0 fallback match the status code's type; 0 also comes back for
  // an unknown connection or an exception.
  return WithConnection<USHORT>(pAgent, dwConnID, 0, [](Connection& c) { return c.StatusCode(); });
}

void HP_HttpAgent_SetLocalVersion(HP_HttpAgent pAgent, En_HP_HttpVersion usVersion) {
  // Only HV_1_0 and HV_1_1 are accepted; any other version, like a null agent, leaves the setting
  // as it was, and the caller is not told.
  if (pAgent && (usVersion == HV_1_0 || usVersion == HV_1_1)) {
    AsAgent(pAgent)->Settings().localVersion = usVersion;
  }
}

En_HP_HttpVersion HP_HttpAgent_GetLocalVersion(HP_HttpAgent pAgent) {
  // A null agent reports HV_1_1.
  return pAgent ? AsAgent(pAgent)->Settings().localVersion.load() : HV_1_1;
}

BOOL HP_HttpAgent_IsUpgrade(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  return hpsocket4c::IsUpgradeOf(AsAgent(pAgent), dwConnID);
}

BOOL HP_HttpAgent_IsKeepAlive(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  return hpsocket4c::IsKeepAliveOf(AsAgent(pAgent), dwConnID);
}

USHORT HP_HttpAgent_GetVersion(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  return hpsocket4c::VersionOf(AsAgent(pAgent), dwConnID);
}

ULONGLONG HP_HttpAgent_GetContentLength(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  return hpsocket4c::ContentLengthOf(AsAgent(pAgent), dwConnID);
}

LPCSTR HP_HttpAgent_GetContentType(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  // The three header getters differ only in the fixed header name handed to HeaderValueOf.
  return hpsocket4c::HeaderValueOf(AsAgent(pAgent), dwConnID, "Content-Type");
}

LPCSTR HP_HttpAgent_GetContentEncoding(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  return hpsocket4c::HeaderValueOf(AsAgent(pAgent), dwConnID, "Content-Encoding");
}

LPCSTR HP_HttpAgent_GetTransferEncoding(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  return hpsocket4c::HeaderValueOf(AsAgent(pAgent), dwConnID, "Transfer-Encoding");
}

En_HP_HttpUpgradeType HP_HttpAgent_GetUpgradeType(HP_HttpAgent pAgent, HP_CONNID dwConnID) {
  return hpsocket4c::UpgradeTypeOf(AsAgent(pAgent), dwConnID);
}

USHORT HP_HttpAgent_GetParseErrorCode(HP_HttpAgent pAgent, HP_CONNID dwConnID,
                                      LPCSTR* lpszErrorDesc) {
  return hpsocket4c::ParseErrorCodeOf(AsAgent(pAgent), dwConnID, lpszErrorDesc);
}

BOOL HP_HttpAgent_GetHeader(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszName,
                            LPCSTR* lpszValue) {
  return hpsocket4c::HeaderOf(AsAgent(pAgent), dwConnID, lpszName, lpszValue);
}

BOOL HP_HttpAgent_GetHeaders(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszName,
                             LPCSTR lpszValue[], DWORD* pdwCount) {
  return hpsocket4c::HeadersOf(AsAgent(pAgent), dwConnID, lpszName, lpszValue, pdwCount);
}

BOOL HP_HttpAgent_GetAllHeaders(HP_HttpAgent pAgent, HP_CONNID dwConnID, HP_THeader lpHeaders[],
                                DWORD* pdwCount) {
  return hpsocket4c::AllHeadersOf(AsAgent(pAgent), dwConnID, lpHeaders, pdwCount);
}

BOOL HP_HttpAgent_GetAllHeaderNames(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszName[],
                                    DWORD* pdwCount) {
  return hpsocket4c::AllHeaderNamesOf(AsAgent(pAgent), dwConnID, lpszName, pdwCount);
}

BOOL HP_HttpAgent_GetCookie(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszName,
                            LPCSTR* lpszValue) {
  return hpsocket4c::CookieOf(AsAgent(pAgent), dwConnID, lpszName, lpszValue);
}

BOOL HP_HttpAgent_GetAllCookies(HP_HttpAgent pAgent, HP_CONNID dwConnID, HP_TCookie lpCookies[],
                                DWORD* pdwCount) {
  return hpsocket4c::AllCookiesOf(AsAgent(pAgent), dwConnID, lpCookies, pdwCount);
}

void HP_HttpAgent_SetUseCookie(HP_HttpAgent pAgent, BOOL bUseCookie) {
  if (pAgent) AsAgent(pAgent)->Settings().useCookie = bUseCookie;
}

BOOL HP_HttpAgent_IsUseCookie(HP_HttpAgent pAgent) {
  return pAgent ? AsAgent(pAgent)->Settings().useCookie.load() : FALSE;
}

BOOL HP_HttpAgent_GetWSMessageState(HP_HttpAgent pAgent, HP_CONNID dwConnID, BOOL* lpbFinal,
                                    BYTE* lpiReserved, BYTE* lpiOperationCode, LPCBYTE* lpszMask,
                                    ULONGLONG* lpullBodyLen, ULONGLONG* lpullBodyRemain) {
  return hpsocket4c::WsMessageStateOf(AsAgent(pAgent), dwConnID, lpbFinal, lpiReserved,
                                      lpiOperationCode, lpszMask, lpullBodyLen, lpullBodyRemain);
}

}  // extern "C"
