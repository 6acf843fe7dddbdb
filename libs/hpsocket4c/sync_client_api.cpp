// The flat C functions of the synchronous HTTP and HTTPS clients. Each entry catches
// every exception: none may cross the C interface.
#include <new>

#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/sync_client.h"

using hpsocket4c::ClientListener;
using hpsocket4c::SyncClient;

namespace {

// Casts the opaque handle without any check, so every client, HTTP or TLS handle passed in must be
// a SyncClient.
SyncClient* AsClient(HP_Object handle) {
  return static_cast<SyncClient*>(handle);
}

template <typename Result, typename Body>
Result Guarded(Result fallback, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

// Writes the needed count back in every case. It is TRUE only when there is at least one entry and
// it fit. So a first call with a null array learns the size: needed 3 and capacity 0 set *count to
// 3 and return FALSE. No entries also gives FALSE.
BOOL FinishList(DWORD needed, DWORD* count) {
  const DWORD capacity = *count;
  *count = needed;
  return needed > 0 && needed <= capacity ? TRUE : FALSE;
}

}  // namespace

extern "C" {

HP_HttpClientListener Create_HP_HttpClientListener(void) {
  // nothrow new gives null on exhausted memory instead of throwing across the C interface.
  return new (std::nothrow) ClientListener();
}

void Destroy_HP_HttpClientListener(HP_HttpClientListener pListener) {
  delete static_cast<ClientListener*>(pListener);
}

// The listener argument is ignored; the client never refers to it.
HP_HttpSyncClient Create_HP_HttpSyncClient(HP_HttpClientListener) {
  return Guarded<HP_HttpSyncClient>(nullptr, [] { return new SyncClient(false); });
}

void Destroy_HP_HttpSyncClient(HP_HttpSyncClient pClient) {
  Guarded(0, [&] {
    delete AsClient(pClient);
    return 0;
  });
}

HP_HttpSyncClient Create_HP_HttpsSyncClient(HP_HttpClientListener) {
  // true makes the client accept only https URLs and allow TLS setup.
  return Guarded<HP_HttpSyncClient>(nullptr, [] { return new SyncClient(true); });
}

void Destroy_HP_HttpsSyncClient(HP_HttpSyncClient pClient) {
  // Both kinds are the same class, so one destroy function serves them.
  Destroy_HP_HttpSyncClient(pClient);
}

// Defines one exported setter per event, each storing the function pointer in the listener's
// matching atomic field; a null listener is ignored.
#define QVK_CLIENT_SETTER(Event, member)                                 \
  void HP_Set_FN_HttpClient_##Event(HP_HttpClientListener pListener,     \
                                    HP_FN_HttpClient_##Event fn) {       \
    if (pListener) static_cast<ClientListener*>(pListener)->member = fn; \
  }

QVK_CLIENT_SETTER(OnMessageBegin, onMessageBegin)
QVK_CLIENT_SETTER(OnStatusLine, onStatusLine)
QVK_CLIENT_SETTER(OnHeader, onHeader)
QVK_CLIENT_SETTER(OnHeadersComplete, onHeadersComplete)
QVK_CLIENT_SETTER(OnBody, onBody)
QVK_CLIENT_SETTER(OnChunkHeader, onChunkHeader)
QVK_CLIENT_SETTER(OnChunkComplete, onChunkComplete)
QVK_CLIENT_SETTER(OnMessageComplete, onMessageComplete)
QVK_CLIENT_SETTER(OnUpgrade, onUpgrade)
QVK_CLIENT_SETTER(OnParseError, onParseError)
QVK_CLIENT_SETTER(OnWSMessageHeader, onWSMessageHeader)
QVK_CLIENT_SETTER(OnWSMessageBody, onWSMessageBody)
QVK_CLIENT_SETTER(OnWSMessageComplete, onWSMessageComplete)
QVK_CLIENT_SETTER(OnPrepareConnect, onPrepareConnect)
QVK_CLIENT_SETTER(OnHandShake, onHandShake)
QVK_CLIENT_SETTER(OnSend, onSend)
QVK_CLIENT_SETTER(OnReceive, onReceive)
QVK_CLIENT_SETTER(OnClose, onClose)

#undef QVK_CLIENT_SETTER

void HP_TcpClient_SetSocketBufferSize(HP_TcpClient pClient, DWORD dwSocketBufferSize) {
  // The size is only stored in the client and read back by the getter.
  if (pClient) AsClient(pClient)->socketBufferSize = dwSocketBufferSize;
}

DWORD HP_TcpClient_GetSocketBufferSize(HP_TcpClient pClient) {
  return pClient ? AsClient(pClient)->socketBufferSize.load() : 0;
}

void HP_HttpSyncClient_SetConnectTimeout(HP_HttpSyncClient pClient, DWORD dwConnectTimeout) {
  // Time-outs are in milliseconds and are read at each attempt of OpenUrl, so a change applies to
  // the next request.
  if (pClient) AsClient(pClient)->connectTimeoutMs = dwConnectTimeout;
}

void HP_HttpSyncClient_SetRequestTimeout(HP_HttpSyncClient pClient, DWORD dwRequestTimeout) {
  if (pClient) AsClient(pClient)->requestTimeoutMs = dwRequestTimeout;
}

DWORD HP_HttpSyncClient_GetConnectTimeout(HP_HttpSyncClient pClient) {
  return pClient ? AsClient(pClient)->connectTimeoutMs.load() : 0;
}

DWORD HP_HttpSyncClient_GetRequestTimeout(HP_HttpSyncClient pClient) {
  return pClient ? AsClient(pClient)->requestTimeoutMs.load() : 0;
}

BOOL HP_HttpSyncClient_OpenUrl(HP_HttpSyncClient pClient, LPCSTR lpszMethod, LPCSTR lpszUrl,
                               const HP_THeader lpHeaders[], int iHeaderCount, const BYTE* pBody,
                               int iLength, BOOL bForceReconnect) {
  if (!pClient) return FALSE;
  return Guarded(FALSE, [&] {
    return AsClient(pClient)->OpenUrl(lpszMethod, lpszUrl, lpHeaders, iHeaderCount, pBody, iLength,
                                      bForceReconnect);
  });
}

BOOL HP_HttpSyncClient_CleanupRequestResult(HP_HttpSyncClient pClient) {
  if (!pClient) return FALSE;
  // Takes the result lock, so it waits for no request in progress.
  AsClient(pClient)->CleanupResult();
  return TRUE;
}

BOOL HP_HttpSyncClient_GetResponseBody(HP_HttpSyncClient pClient, LPCBYTE* lpszBody,
                                       int* piLength) {
  // The body pointer refers to the client's own storage and changes with the next request or
  // cleanup.
  if (!pClient || !lpszBody || !piLength) return FALSE;
  return AsClient(pClient)->Body(lpszBody, piLength) ? TRUE : FALSE;
}

BOOL HP_SSLClient_SetupSSLContext(HP_SSLClient pClient, int iVerifyMode, LPCSTR lpszPemCertFile,
                                  LPCSTR lpszPemKeyFile, LPCSTR lpszKeyPassword,
                                  LPCSTR lpszCAPemCertFileOrPath) {
  // A plain HTTP client refuses TLS setup before any work.
  if (!pClient || !AsClient(pClient)->Secure()) return FALSE;
  return Guarded(FALSE, [&] {
    return AsClient(pClient)->SetupTls(iVerifyMode, lpszPemCertFile, lpszPemKeyFile,
                                       lpszKeyPassword, lpszCAPemCertFileOrPath, false);
  });
}

BOOL HP_SSLClient_SetupSSLContextByMemory(HP_SSLClient pClient, int iVerifyMode, LPCSTR lpszPemCert,
                                          LPCSTR lpszPemKey, LPCSTR lpszKeyPassword,
                                          LPCSTR lpszCAPemCert) {
  if (!pClient || !AsClient(pClient)->Secure()) return FALSE;
  return Guarded(FALSE, [&] {
    return AsClient(pClient)->SetupTls(iVerifyMode, lpszPemCert, lpszPemKey, lpszKeyPassword,
                                       lpszCAPemCert, true);
  });
}

void HP_SSLClient_CleanupSSLContext(HP_SSLClient pClient) {
  if (pClient)
    Guarded(0, [&] {
      AsClient(pClient)->CleanupTls();
      return 0;
    });
}

USHORT HP_HttpClient_GetStatusCode(HP_Http pClient) {
  return pClient ? AsClient(pClient)->StatusCode() : 0;
}

BOOL HP_HttpClient_GetHeader(HP_Http pClient, LPCSTR lpszName, LPCSTR* lpszValue) {
  if (!pClient || !lpszName || !lpszValue) return FALSE;
  return Guarded(FALSE, [&] {
    LPCSTR value = AsClient(pClient)->HeaderValue(lpszName);
    // An unknown name gives FALSE and leaves *lpszValue untouched.
    if (!value) return FALSE;
    *lpszValue = value;
    return TRUE;
  });
}

BOOL HP_HttpClient_GetAllHeaders(HP_Http pClient, HP_THeader lpHeaders[], DWORD* pdwCount) {
  if (!pClient || !pdwCount) return FALSE;
  return Guarded(FALSE, [&] {
    // The caller's count serves as capacity going in and holds the needed count coming out.
    return FinishList(AsClient(pClient)->AllHeaders(lpHeaders, *pdwCount), pdwCount);
  });
}

BOOL HP_HttpClient_GetAllCookies(HP_Http pClient, HP_TCookie lpCookies[], DWORD* pdwCount) {
  if (!pClient || !pdwCount) return FALSE;
  return Guarded(FALSE, [&] {
    return FinishList(AsClient(pClient)->AllCookies(lpCookies, *pdwCount), pdwCount);
  });
}

void HP_Client_SetExtra(HP_Client pClient, PVOID pExtra) {
  // The pointer is opaque to the client; it is only kept for the caller to read back.
  if (pClient) AsClient(pClient)->extra = pExtra;
}

PVOID HP_Client_GetExtra(HP_Client pClient) {
  return pClient ? AsClient(pClient)->extra.load() : nullptr;
}

}  // extern "C"
