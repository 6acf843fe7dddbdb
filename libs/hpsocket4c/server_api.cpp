// The flat C functions of the HTTP server. Each entry catches every exception: none may
// cross the C interface.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "libs/hpsocket4c/api_support.h"
#include "libs/hpsocket4c/connection_api.h"
#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/http_server.h"
#include "libs/hpsocket4c/server_connection.h"

using hpsocket4c::CopyAddress;
using hpsocket4c::FinishList;
using hpsocket4c::Guarded;
using hpsocket4c::Server;
using hpsocket4c::ServerConnection;
using hpsocket4c::ServerListener;

namespace {

// Handles are plain pointers to the C++ objects, turned back with a static cast; a null handle
// stays null.
Server* AsServer(HP_Server handle) {
  return static_cast<Server*>(handle);
}
// Listener handles are converted the same way as server handles; null stays null.
ServerListener* AsListener(HP_HttpServerListener handle) {
  return static_cast<ServerListener*>(handle);
}

// Lets the entries below pass the raw HP_Server handle to the shared hpsocket4c::WithConnection
// with the same fallback and body. Because this is noexcept, an exception escaping it would end
// the program rather than cross into C.
template <typename Result, typename Body>
Result WithConnection(HP_Server server, HP_CONNID connId, Result fallback, Body body) noexcept {
  return hpsocket4c::WithConnection(AsServer(server), connId, fallback, std::move(body));
}

// A null listener fails before anything is built. Otherwise construction runs inside Guarded, with
// nullptr given as its fallback.
HP_HttpServer CreateServer(HP_HttpServerListener listener, bool secure) {
  if (!listener) return nullptr;
  return Guarded<HP_HttpServer>(nullptr, [&] { return new Server(AsListener(listener), secure); });
}

// Guarded needs a result, so the lambda returns a dummy 0. Deleting a null handle does nothing.
void DestroyServer(HP_HttpServer server) {
  Guarded(0, [&] {
    delete AsServer(server);
    return 0;
  });
}

}  // namespace

extern "C" {

// ---- creation ----

HP_HttpServerListener Create_HP_HttpServerListener(void) {
  // The nothrow form of new gives null when allocation fails, so no exception leaves this entry
  // even though it does not use Guarded.
  return new (std::nothrow) ServerListener();
}

// Deleting a null listener is a no-op, so no check is needed.
void Destroy_HP_HttpServerListener(HP_HttpServerListener pListener) {
  delete AsListener(pListener);
}

// Plain and TLS servers are the same class; only the secure flag given at construction differs,
// and HP_Server_IsSecure reports it.
HP_HttpServer Create_HP_HttpServer(HP_HttpServerListener pListener) {
  return CreateServer(pListener, false);
}

void Destroy_HP_HttpServer(HP_HttpServer pServer) {
  DestroyServer(pServer);
}

HP_HttpServer Create_HP_HttpsServer(HP_HttpServerListener pListener) {
  return CreateServer(pListener, true);
}

// Both kinds are the same class, so every destroy entry shares one path.
void Destroy_HP_HttpsServer(HP_HttpServer pServer) {
  DestroyServer(pServer);
}

// Defines HP_Set_FN_HttpServer_<Event>, which stores fn in the listener member of the same event.
// A null listener is ignored, and a null fn is stored as given.
#define QVK_LISTENER_SETTER(Event, member)                           \
  void HP_Set_FN_HttpServer_##Event(HP_HttpServerListener pListener, \
                                    HP_FN_HttpServer_##Event fn) {   \
    if (pListener) AsListener(pListener)->member = fn;               \
  }

// Each line below produces one setter; each member must accept the matching HP_FN_HttpServer_
// function type.
QVK_LISTENER_SETTER(OnPrepareListen, onPrepareListen)
QVK_LISTENER_SETTER(OnAccept, onAccept)
QVK_LISTENER_SETTER(OnHandShake, onHandShake)
QVK_LISTENER_SETTER(OnSend, onSend)
QVK_LISTENER_SETTER(OnReceive, onReceive)
QVK_LISTENER_SETTER(OnClose, onClose)
QVK_LISTENER_SETTER(OnShutdown, onShutdown)
QVK_LISTENER_SETTER(OnMessageBegin, onMessageBegin)
QVK_LISTENER_SETTER(OnRequestLine, onRequestLine)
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

BOOL HP_Server_Start(HP_Server pServer, LPCSTR lpszBindAddress, USHORT usPort) {
  // A null handle answers FALSE at once; otherwise Start runs inside Guarded with FALSE as its
  // fallback.
  if (!pServer) return FALSE;
  return Guarded(FALSE, [&] { return AsServer(pServer)->Start(lpszBindAddress, usPort); });
}

BOOL HP_Server_Stop(HP_Server pServer) {
  if (!pServer) return FALSE;
  return Guarded(FALSE, [&] { return AsServer(pServer)->Stop(); });
}

// Send is SendPart with an offset of 0, so both go through one set of checks in SendPartOf.
BOOL HP_Server_Send(HP_Server pServer, HP_CONNID dwConnID, const BYTE* pBuffer, int iLength) {
  return HP_Server_SendPart(pServer, dwConnID, pBuffer, iLength, 0);
}

BOOL HP_Server_SendPart(HP_Server pServer, HP_CONNID dwConnID, const BYTE* pBuffer, int iLength,
                        int iOffset) {
  // Unlike Start and Stop, this entry has no null check: the handle goes straight to the shared
  // helper.
  return hpsocket4c::SendPartOf(AsServer(pServer), dwConnID, pBuffer, iLength, iOffset);
}

BOOL HP_Server_SendPackets(HP_Server pServer, HP_CONNID dwConnID, const WSABUF pBuffers[],
                           int iCount) {
  return hpsocket4c::SendPacketsOf(AsServer(pServer), dwConnID, pBuffers, iCount);
}

BOOL HP_Server_PauseReceive(HP_Server pServer, HP_CONNID dwConnID, BOOL bPause) {
  return hpsocket4c::PauseReceiveOf(AsServer(pServer), dwConnID, bPause);
}

BOOL HP_Server_Disconnect(HP_Server pServer, HP_CONNID dwConnID, BOOL bForce) {
  if (!pServer) return FALSE;
  // bForce is passed on unchanged; Disconnect chooses between a graceful and a forced close.
  return Guarded(FALSE, [&] { return AsServer(pServer)->Disconnect(dwConnID, bForce); });
}

BOOL HP_Server_DisconnectLongConnections(HP_Server pServer, DWORD dwPeriod, BOOL bForce) {
  if (!pServer) return FALSE;
  // The long-connection entry and the silence entry share DisconnectOlderThan and differ only in
  // the last argument, false here and true in the silence one.
  return Guarded(FALSE,
                 [&] { return AsServer(pServer)->DisconnectOlderThan(dwPeriod, bForce, false); });
}

BOOL HP_Server_DisconnectSilenceConnections(HP_Server pServer, DWORD dwPeriod, BOOL bForce) {
  if (!pServer) return FALSE;
  return Guarded(FALSE,
                 [&] { return AsServer(pServer)->DisconnectOlderThan(dwPeriod, bForce, true); });
}

BOOL HP_Server_SetConnectionExtra(HP_Server pServer, HP_CONNID dwConnID, PVOID pExtra) {
  return hpsocket4c::SetExtraOf(AsServer(pServer), dwConnID, pExtra);
}

BOOL HP_Server_GetConnectionExtra(HP_Server pServer, HP_CONNID dwConnID, PVOID* ppExtra) {
  return hpsocket4c::GetExtraOf(AsServer(pServer), dwConnID, ppExtra);
}

BOOL HP_Server_IsSecure(HP_Server pServer) {
  // The && binds tighter than ?:, so a null handle gives FALSE without calling Secure().
  return pServer && AsServer(pServer)->Secure() ? TRUE : FALSE;
}

BOOL HP_Server_HasStarted(HP_Server pServer) {
  // The bool result converts to 0 or 1, which match FALSE and TRUE.
  return pServer && AsServer(pServer)->State() == SS_STARTED;
}

En_HP_ServiceState HP_Server_GetState(HP_Server pServer) {
  // A null handle reads as stopped rather than failing.
  return pServer ? AsServer(pServer)->State() : SS_STOPPED;
}

En_HP_SocketError HP_Server_GetLastError(HP_Server pServer) {
  // A null handle has no server to ask, so it reports SE_INVALID_PARAM, with a fixed text in the
  // next entry.
  return pServer ? AsServer(pServer)->LastError() : SE_INVALID_PARAM;
}

LPCSTR HP_Server_GetLastErrorDesc(HP_Server pServer) {
  return pServer ? AsServer(pServer)->LastErrorDesc() : "Invalid Parameter";
}

BOOL HP_Server_GetPendingDataLength(HP_Server pServer, HP_CONNID dwConnID, int* piPending) {
  return hpsocket4c::PendingDataLengthOf(AsServer(pServer), dwConnID, piPending);
}

BOOL HP_Server_IsPauseReceive(HP_Server pServer, HP_CONNID dwConnID, BOOL* pbPaused) {
  return hpsocket4c::IsPauseReceiveOf(AsServer(pServer), dwConnID, pbPaused);
}

BOOL HP_Server_IsConnected(HP_Server pServer, HP_CONNID dwConnID) {
  return hpsocket4c::IsConnectedOf(AsServer(pServer), dwConnID);
}

DWORD HP_Server_GetConnectionCount(HP_Server pServer) {
  if (!pServer) return 0;
  // Zero is both the answer for a null handle and the Guarded fallback, so the result alone cannot
  // tell a failure from a server without connections.
  return Guarded<DWORD>(0, [&] { return AsServer(pServer)->ConnectionCount(); });
}

BOOL HP_Server_GetAllConnectionIDs(HP_Server pServer, HP_CONNID pIDs[], DWORD* pdwCount) {
  return hpsocket4c::AllConnectionIdsOf(AsServer(pServer), pIDs, pdwCount);
}

BOOL HP_Server_GetConnectPeriod(HP_Server pServer, HP_CONNID dwConnID, DWORD* pdwPeriod) {
  return hpsocket4c::ConnectPeriodOf(AsServer(pServer), dwConnID, pdwPeriod);
}

BOOL HP_Server_GetSilencePeriod(HP_Server pServer, HP_CONNID dwConnID, DWORD* pdwPeriod) {
  return hpsocket4c::SilencePeriodOf(AsServer(pServer), dwConnID, pdwPeriod);
}

BOOL HP_Server_GetListenAddress(HP_Server pServer, char lpszAddress[], int* piAddressLen,
                                USHORT* pusPort) {
  // The length and port pointers are required; the address buffer itself is handed on to
  // CopyAddress.
  if (!pServer || !piAddressLen || !pusPort) return FALSE;
  return Guarded(FALSE, [&] {
    std::string address;
    // Nothing is copied when ListenAddress fails; CopyAddress fills the caller's buffer and length
    // from the text.
    if (!AsServer(pServer)->ListenAddress(&address, pusPort)) return FALSE;
    return CopyAddress(address, lpszAddress, piAddressLen);
  });
}

BOOL HP_Server_GetLocalAddress(HP_Server pServer, HP_CONNID dwConnID, char lpszAddress[],
                               int* piAddressLen, USHORT* pusPort) {
  return hpsocket4c::LocalAddressOf(AsServer(pServer), dwConnID, lpszAddress, piAddressLen,
                                    pusPort);
}

BOOL HP_Server_GetRemoteAddress(HP_Server pServer, HP_CONNID dwConnID, char lpszAddress[],
                                int* piAddressLen, USHORT* pusPort) {
  return hpsocket4c::RemoteAddressOf(AsServer(pServer), dwConnID, lpszAddress, piAddressLen,
                                     pusPort);
}

// ---- settings ----

#define QVK_SERVER_SETTING(SetName, GetName, Type, member)                 \
  void HP_Server_##SetName(HP_Server pServer, Type value) {                \
    if (pServer) AsServer(pServer)->Settings().member = value;             \
  }                                                                        \
  Type HP_Server_##GetName(HP_Server pServer) {                            \
    return pServer ? AsServer(pServer)->Settings().member.load() : Type{}; \
  }

// Each line defines a setter and a getter. Setting through a null handle does nothing, and reading
// through one gives Type{}, which is 0 or the enum's zero value.
QVK_SERVER_SETTING(SetSendPolicy, GetSendPolicy, En_HP_SendPolicy, sendPolicy)
QVK_SERVER_SETTING(SetOnSendSyncPolicy, GetOnSendSyncPolicy, En_HP_OnSendSyncPolicy,
                   onSendSyncPolicy)
QVK_SERVER_SETTING(SetFreeSocketObjLockTime, GetFreeSocketObjLockTime, DWORD, freeSocketObjLockTime)
QVK_SERVER_SETTING(SetFreeSocketObjPool, GetFreeSocketObjPool, DWORD, freeSocketObjPool)
QVK_SERVER_SETTING(SetFreeBufferObjPool, GetFreeBufferObjPool, DWORD, freeBufferObjPool)
QVK_SERVER_SETTING(SetFreeSocketObjHold, GetFreeSocketObjHold, DWORD, freeSocketObjHold)
QVK_SERVER_SETTING(SetFreeBufferObjHold, GetFreeBufferObjHold, DWORD, freeBufferObjHold)
QVK_SERVER_SETTING(SetMaxConnectionCount, GetMaxConnectionCount, DWORD, maxConnectionCount)
QVK_SERVER_SETTING(SetWorkerThreadCount, GetWorkerThreadCount, DWORD, workerThreadCount)
QVK_SERVER_SETTING(SetMarkSilence, IsMarkSilence, BOOL, markSilence)

#undef QVK_SERVER_SETTING

// ---- TLS ----

BOOL HP_SSLServer_SetupSSLContext(HP_SSLServer pServer, int iVerifyMode, LPCSTR lpszPemCertFile,
                                  LPCSTR lpszPemKeyFile, LPCSTR lpszKeyPassword,
                                  LPCSTR lpszCAPemCertFileOrPath,
                                  HP_Fn_SNI_ServerNameCallback fnServerNameCallback) {
  // One context per server: a server-name routine has nothing to choose from.
  if (!pServer || fnServerNameCallback) return FALSE;
  // The final false tells SetupTls that the texts are file names; the by-memory entry passes true
  // for PEM contents.
  return Guarded(FALSE, [&] {
    return AsServer(pServer)->SetupTls(iVerifyMode, lpszPemCertFile, lpszPemKeyFile,
                                       lpszKeyPassword, lpszCAPemCertFileOrPath, false);
  });
}

BOOL HP_SSLServer_SetupSSLContextByMemory(HP_SSLServer pServer, int iVerifyMode, LPCSTR lpszPemCert,
                                          LPCSTR lpszPemKey, LPCSTR lpszKeyPassword,
                                          LPCSTR lpszCAPemCert,
                                          HP_Fn_SNI_ServerNameCallback fnServerNameCallback) {
  // A server-name routine is refused here too, since the server keeps one context.
  if (!pServer || fnServerNameCallback) return FALSE;
  return Guarded(FALSE, [&] {
    return AsServer(pServer)->SetupTls(iVerifyMode, lpszPemCert, lpszPemKey, lpszKeyPassword,
                                       lpszCAPemCert, true);
  });
}

// Contexts per server name are not offered: the server has one context.
int HP_SSLServer_AddSSLContext(HP_SSLServer, int, LPCSTR, LPCSTR, LPCSTR, LPCSTR) {
  // Returns -1 for every call, whatever the arguments.
  return -1;
}

int HP_SSLServer_AddSSLContextByMemory(HP_SSLServer, int, LPCSTR, LPCSTR, LPCSTR, LPCSTR) {
  return -1;
}

// Binding a server name always fails, since there is no second context to bind.
BOOL HP_SSLServer_BindSSLServerName(HP_SSLServer, LPCSTR, int) {
  return FALSE;
}

void HP_SSLServer_CleanupSSLContext(HP_SSLServer pServer) {
  // On a null handle this does nothing, and the function returns no result.
  if (pServer) AsServer(pServer)->CleanupTls();
}

BOOL HP_SSLServer_StartSSLHandShake(HP_SSLServer pServer, HP_CONNID dwConnID) {
  // When the connection id cannot be used, WithConnection is given FALSE as its fallback.
  return WithConnection(pServer, dwConnID, FALSE,
                        [&](ServerConnection& c) { return c.StartHandShake() ? TRUE : FALSE; });
}

void HP_SSLServer_SetSSLAutoHandShake(HP_SSLServer pServer, BOOL bAutoHandShake) {
  if (pServer) AsServer(pServer)->Settings().sslAutoHandShake = bAutoHandShake;
}

BOOL HP_SSLServer_IsSSLAutoHandShake(HP_SSLServer pServer) {
  return pServer ? AsServer(pServer)->Settings().sslAutoHandShake.load() : FALSE;
}

// Session info is never offered: the answer is FALSE and the out pointer is never written.
BOOL HP_SSLServer_GetSSLSessionInfo(HP_SSLServer, HP_CONNID, En_HP_SSLSessionInfo, PVOID*) {
  return FALSE;
}

// ---- answers ----

BOOL HP_HttpServer_SendResponse(HP_HttpServer pServer, HP_CONNID dwConnID, USHORT usStatusCode,
                                LPCSTR lpszDesc, const HP_THeader lpHeaders[], int iHeaderCount,
                                const BYTE* pData, int iLength) {
  return WithConnection(pServer, dwConnID, FALSE, [&](ServerConnection& c) {
    // Status, reason, headers and body go to the connection in one call; its bool becomes TRUE or
    // FALSE.
    return c.SendResponse(usStatusCode, lpszDesc, lpHeaders, iHeaderCount, pData, iLength) ? TRUE
                                                                                           : FALSE;
  });
}

BOOL HP_HttpServer_SendLocalFile(HP_HttpServer pServer, HP_CONNID dwConnID, LPCSTR lpszFileName,
                                 USHORT usStatusCode, LPCSTR lpszDesc, const HP_THeader lpHeaders[],
                                 int iHeaderCount) {
  // A null file name fails before any connection lookup.
  if (!lpszFileName) return FALSE;
  return WithConnection(pServer, dwConnID, FALSE, [&](ServerConnection& c) {
    // The whole file is read into memory and sent as a single response body. A file that cannot be
    // opened gives FALSE.
    std::ifstream file(lpszFileName, std::ios::binary);
    if (!file) return FALSE;
    std::vector<BYTE> body((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // bad() catches a read error. The INT32_MAX limit comes from SendResponse taking an int
    // length, so a 3 GiB file fails instead of turning into a negative length.
    if (file.bad() || body.size() > static_cast<size_t>(INT32_MAX)) return FALSE;
    return c.SendResponse(usStatusCode, lpszDesc, lpHeaders, iHeaderCount, body.data(),
                          static_cast<int>(body.size()))
               ? TRUE
               : FALSE;
  });
}

BOOL HP_HttpServer_SendChunkData(HP_HttpServer pServer, HP_CONNID dwConnID, const BYTE* pData,
                                 int iLength, LPCSTR lpszExtensions) {
  return hpsocket4c::SendChunkOf(AsServer(pServer), dwConnID, pData, iLength, lpszExtensions);
}

BOOL HP_HttpServer_SendWSMessage(HP_HttpServer pServer, HP_CONNID dwConnID, BOOL bFinal,
                                 BYTE iReserved, BYTE iOperationCode, const BYTE* pData,
                                 int iLength, ULONGLONG ullBodyLen) {
  return WithConnection(pServer, dwConnID, FALSE, [&](ServerConnection& c) {
    // Any non-zero bFinal becomes true; the other values pass through unchanged.
    return c.SendWsFrame(bFinal != FALSE, iReserved, iOperationCode, pData, iLength, ullBodyLen)
               ? TRUE
               : FALSE;
  });
}

BOOL HP_HttpServer_Release(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return WithConnection(pServer, dwConnID, FALSE, [&](ServerConnection& c) {
    // Only an open connection can be released; otherwise the answer is FALSE and Release is not
    // called.
    if (!c.IsOpen()) return FALSE;
    c.Release();
    return TRUE;
  });
}

BOOL HP_HttpServer_StartHttp(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return hpsocket4c::StartHttpOf(AsServer(pServer), dwConnID);
}

void HP_HttpServer_SetReleaseDelay(HP_HttpServer pServer, DWORD dwReleaseDelay) {
  // The value is stored as given; reading through a null handle gives 0.
  if (pServer) AsServer(pServer)->Settings().releaseDelay = dwReleaseDelay;
}

DWORD HP_HttpServer_GetReleaseDelay(HP_HttpServer pServer) {
  return pServer ? AsServer(pServer)->Settings().releaseDelay.load() : 0;
}

// ---- the current request ----

USHORT HP_HttpServer_GetUrlFieldSet(HP_HttpServer pServer, HP_CONNID dwConnID) {
  // 0 is the answer when the lookup fails.
  return WithConnection<USHORT>(pServer, dwConnID, 0,
                                [&](ServerConnection& c) { return c.UrlFieldSet(); });
}

LPCSTR HP_HttpServer_GetUrlField(HP_HttpServer pServer, HP_CONNID dwConnID,
                                 En_HP_HttpUrlField enField) {
  // Null is the answer when the lookup fails.
  return WithConnection<LPCSTR>(pServer, dwConnID, nullptr,
                                [&](ServerConnection& c) { return c.UrlField(enField); });
}

LPCSTR HP_HttpServer_GetMethod(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return WithConnection<LPCSTR>(pServer, dwConnID, nullptr,
                                [&](ServerConnection& c) { return c.Method(); });
}

void HP_HttpServer_SetLocalVersion(HP_HttpServer pServer, En_HP_HttpVersion usVersion) {
  if (pServer) AsServer(pServer)->Settings().localVersion = usVersion;
}

En_HP_HttpVersion HP_HttpServer_GetLocalVersion(HP_HttpServer pServer) {
  // A null handle reads as HV_1_1, not the zero value that the settings macros give.
  return pServer ? AsServer(pServer)->Settings().localVersion.load() : HV_1_1;
}

BOOL HP_HttpServer_IsUpgrade(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return hpsocket4c::IsUpgradeOf(AsServer(pServer), dwConnID);
}

BOOL HP_HttpServer_IsKeepAlive(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return hpsocket4c::IsKeepAliveOf(AsServer(pServer), dwConnID);
}

void HP_HttpServer_SetHttpAutoStart(HP_HttpServer pServer, BOOL bAutoStart) {
  if (pServer) AsServer(pServer)->Settings().httpAutoStart = bAutoStart;
}

BOOL HP_HttpServer_IsHttpAutoStart(HP_HttpServer pServer) {
  // A null handle reads as FALSE.
  return pServer ? AsServer(pServer)->Settings().httpAutoStart.load() : FALSE;
}

USHORT HP_HttpServer_GetVersion(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return hpsocket4c::VersionOf(AsServer(pServer), dwConnID);
}

LPCSTR HP_HttpServer_GetHost(HP_HttpServer pServer, HP_CONNID dwConnID) {
  // Host, Content-Type, Content-Encoding and Transfer-Encoding are plain header lookups by name
  // through the same helper.
  return hpsocket4c::HeaderValueOf(AsServer(pServer), dwConnID, "Host");
}

ULONGLONG HP_HttpServer_GetContentLength(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return hpsocket4c::ContentLengthOf(AsServer(pServer), dwConnID);
}

LPCSTR HP_HttpServer_GetContentType(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return hpsocket4c::HeaderValueOf(AsServer(pServer), dwConnID, "Content-Type");
}

LPCSTR HP_HttpServer_GetContentEncoding(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return hpsocket4c::HeaderValueOf(AsServer(pServer), dwConnID, "Content-Encoding");
}

LPCSTR HP_HttpServer_GetTransferEncoding(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return hpsocket4c::HeaderValueOf(AsServer(pServer), dwConnID, "Transfer-Encoding");
}

En_HP_HttpUpgradeType HP_HttpServer_GetUpgradeType(HP_HttpServer pServer, HP_CONNID dwConnID) {
  return hpsocket4c::UpgradeTypeOf(AsServer(pServer), dwConnID);
}

USHORT HP_HttpServer_GetParseErrorCode(HP_HttpServer pServer, HP_CONNID dwConnID,
                                       LPCSTR* lpszErrorDesc) {
  // The code and its description both come from the shared helper; lpszErrorDesc is passed on
  // unchanged.
  return hpsocket4c::ParseErrorCodeOf(AsServer(pServer), dwConnID, lpszErrorDesc);
}

BOOL HP_HttpServer_GetHeader(HP_HttpServer pServer, HP_CONNID dwConnID, LPCSTR lpszName,
                             LPCSTR* lpszValue) {
  return hpsocket4c::HeaderOf(AsServer(pServer), dwConnID, lpszName, lpszValue);
}

BOOL HP_HttpServer_GetHeaders(HP_HttpServer pServer, HP_CONNID dwConnID, LPCSTR lpszName,
                              LPCSTR lpszValue[], DWORD* pdwCount) {
  // lpszValue and pdwCount are passed to the shared header helpers unchanged, as in the other
  // header and cookie entries.
  return hpsocket4c::HeadersOf(AsServer(pServer), dwConnID, lpszName, lpszValue, pdwCount);
}

BOOL HP_HttpServer_GetAllHeaders(HP_HttpServer pServer, HP_CONNID dwConnID, HP_THeader lpHeaders[],
                                 DWORD* pdwCount) {
  return hpsocket4c::AllHeadersOf(AsServer(pServer), dwConnID, lpHeaders, pdwCount);
}

BOOL HP_HttpServer_GetAllHeaderNames(HP_HttpServer pServer, HP_CONNID dwConnID, LPCSTR lpszName[],
                                     DWORD* pdwCount) {
  return hpsocket4c::AllHeaderNamesOf(AsServer(pServer), dwConnID, lpszName, pdwCount);
}

BOOL HP_HttpServer_GetCookie(HP_HttpServer pServer, HP_CONNID dwConnID, LPCSTR lpszName,
                             LPCSTR* lpszValue) {
  return hpsocket4c::CookieOf(AsServer(pServer), dwConnID, lpszName, lpszValue);
}

BOOL HP_HttpServer_GetAllCookies(HP_HttpServer pServer, HP_CONNID dwConnID, HP_TCookie lpCookies[],
                                 DWORD* pdwCount) {
  return hpsocket4c::AllCookiesOf(AsServer(pServer), dwConnID, lpCookies, pdwCount);
}

BOOL HP_HttpServer_GetWSMessageState(HP_HttpServer pServer, HP_CONNID dwConnID, BOOL* lpbFinal,
                                     BYTE* lpiReserved, BYTE* lpiOperationCode, LPCBYTE* lpszMask,
                                     ULONGLONG* lpullBodyLen, ULONGLONG* lpullBodyRemain) {
  // Each out pointer is passed on unchanged to the shared helper, which answers with a BOOL.
  return hpsocket4c::WsMessageStateOf(AsServer(pServer), dwConnID, lpbFinal, lpiReserved,
                                      lpiOperationCode, lpszMask, lpullBodyLen, lpullBodyRemain);
}

}  // extern "C"
