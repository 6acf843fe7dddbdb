/* HPSocket4C.so, continued: the HTTP server, the synchronous HTTP and HTTPS clients and
 * the TLS settings they share with the HTTPS agent. Read through hpsocket4c.h, inside its
 * extern "C" block; not to be included on its own.
 *
 * Server callbacks of one connection run on the server's worker threads, one at a time
 * and in order, never inside an API call. OnReceive fires only for raw bytes: after an
 * upgrade that is not a WebSocket (or with the HTTP auto start off); parsed HTTP traffic
 * comes through the HTTP callbacks only. */
#ifndef QVK_HPSOCKET4C_SERVER_H
#define QVK_HPSOCKET4C_SERVER_H

/* Declares the C interface of an HTTP and HTTPS server, a synchronous HTTP and HTTPS client, and
   the TLS context setup they use, with every object exposed as an opaque HP_Object handle. On the
   server side a caller first creates a listener, stores callbacks in it with the
   HP_Set_FN_HttpServer_ routines, creates a server on that listener, and then drives it with the
   HP_Server_, HP_SSLServer_ and HP_HttpServer_ routines. Requests come in through the callbacks,
   and the caller reads their details with the per-connection getters. Answers go out through
   SendResponse, SendLocalFile, SendChunkData or SendWSMessage. On the client side, a sync client
   gets its TLS context and time-outs, runs each request with OpenUrl, and then exposes status,
   headers, cookies and body through its getters. Every handle typedef names the same HP_Object, so
   the compiler cannot tell a server handle from a client or listener handle; matching handles to
   routines is left to the caller. */
typedef HP_Object HP_Server;
/* HP_HttpServer, HP_SSLServer and HP_Server are the same type, which is how one HTTPS server
   handle can be passed to the HP_Server_, HP_SSLServer_ and HP_HttpServer_ sections below without
   casts. */
typedef HP_Object HP_HttpServer;
typedef HP_Object HP_SSLServer;
typedef HP_Object HP_HttpServerListener;
typedef HP_Object HP_Client;
typedef HP_Object HP_TcpClient;
typedef HP_Object HP_SSLClient;
typedef HP_Object HP_HttpSyncClient;
typedef HP_Object HP_HttpClientListener;

/* Peer verification of a TLS context (bits). A client with SSL_VM_PEER also checks that
 * the certificate names the host it connected to. */
typedef enum En_HP_SSLVerifyMode {
  SSL_VM_NONE = 0x00,
  /* The values are single bits meant to be ORed into the int iVerifyMode of the SetupSSLContext
     and AddSSLContext routines: for example SSL_VM_PEER | SSL_VM_FAIL_IF_NO_PEER_CERT gives 0x01 |
     0x02 = 0x03, and adding SSL_VM_CLIENT_ONCE gives 0x07. */
  SSL_VM_PEER = 0x01,
  SSL_VM_FAIL_IF_NO_PEER_CERT = 0x02,
  SSL_VM_CLIENT_ONCE = 0x04
} En_HP_SSLVerifyMode;

/* Selects one part of the current request's URL for HP_HttpServer_GetUrlField; the six named parts
   take the values 0 to 6. */
typedef enum En_HP_HttpUrlField {
  HUF_SCHEMA = 0,
  HUF_HOST = 1,
  HUF_PORT = 2,
  HUF_PATH = 3,
  HUF_QUERY = 4,
  HUF_FRAGMENT = 5,
  HUF_USERINFO = 6,
  /* HUF_MAX is the count of fields, 7, and names no field of its own, so it is a bound for loops
     over the fields and not a value to request. */
  HUF_MAX = 7
} En_HP_HttpUrlField;

/* Chooses the context (an index from HP_SSLServer_AddSSLContext, 0 the first) for a
 * server name; a negative answer refuses the handshake. */
typedef int (*HP_Fn_SNI_ServerNameCallback)(LPCSTR lpszServerName, PVOID pContext);

/* ---- server listener callbacks ---- */
typedef En_HP_HandleResult (*HP_FN_HttpServer_OnPrepareListen)(HP_Server pSender,
                                                               UINT_PTR soListen);
/* soClient is the new connection's socket as an integer-sized handle, and dwConnID is the key that
   every per-connection routine below takes for this connection. */
typedef En_HP_HandleResult (*HP_FN_HttpServer_OnAccept)(HP_Server pSender, HP_CONNID dwConnID,
                                                        UINT_PTR soClient);
typedef En_HP_HandleResult (*HP_FN_HttpServer_OnHandShake)(HP_Server pSender, HP_CONNID dwConnID);
typedef En_HP_HandleResult (*HP_FN_HttpServer_OnSend)(HP_Server pSender, HP_CONNID dwConnID,
                                                      const BYTE* pData, int iLength);
typedef En_HP_HandleResult (*HP_FN_HttpServer_OnReceive)(HP_Server pSender, HP_CONNID dwConnID,
                                                         const BYTE* pData, int iLength);
/* enOperation and iErrorCode together tell which socket step ended the connection and with what
   code; any per-connection pointer stored with HP_Server_SetConnectionExtra should still be
   fetched and released here. */
typedef En_HP_HandleResult (*HP_FN_HttpServer_OnClose)(HP_Server pSender, HP_CONNID dwConnID,
                                                       En_HP_SocketOperation enOperation,
                                                       int iErrorCode);
typedef En_HP_HandleResult (*HP_FN_HttpServer_OnShutdown)(HP_Server pSender);
/* The two HTTP callbacks that take an HP_Http sender and are declared here rather than aliased are
   the ones the server alone has: the message start and the request line, whose method and URL
   arrive as separate texts. */
typedef En_HP_HttpParseResult (*HP_FN_HttpServer_OnMessageBegin)(HP_Http pSender,
                                                                 HP_CONNID dwConnID);
typedef En_HP_HttpParseResult (*HP_FN_HttpServer_OnRequestLine)(HP_Http pSender, HP_CONNID dwConnID,
                                                                LPCSTR lpszMethod, LPCSTR lpszUrl);
/* These aliases make the server's header, body, chunk, upgrade, parse-error and WebSocket
   callbacks the very same function types as the agent's, so a single handler function can be
   registered on both a server listener and an agent listener. */
typedef HP_FN_HttpAgent_OnHeader HP_FN_HttpServer_OnHeader;
typedef HP_FN_HttpAgent_OnHeadersComplete HP_FN_HttpServer_OnHeadersComplete;
typedef HP_FN_HttpAgent_OnBody HP_FN_HttpServer_OnBody;
typedef HP_FN_HttpAgent_OnChunkHeader HP_FN_HttpServer_OnChunkHeader;
typedef HP_FN_HttpAgent_OnChunkComplete HP_FN_HttpServer_OnChunkComplete;
typedef HP_FN_HttpAgent_OnMessageComplete HP_FN_HttpServer_OnMessageComplete;
typedef HP_FN_HttpAgent_OnUpgrade HP_FN_HttpServer_OnUpgrade;
typedef HP_FN_HttpAgent_OnParseError HP_FN_HttpServer_OnParseError;
typedef HP_FN_HttpAgent_OnWSMessageHeader HP_FN_HttpServer_OnWSMessageHeader;
typedef HP_FN_HttpAgent_OnWSMessageBody HP_FN_HttpServer_OnWSMessageBody;
typedef HP_FN_HttpAgent_OnWSMessageComplete HP_FN_HttpServer_OnWSMessageComplete;

/* ---- HTTP server: creation and listener ---- */
HPSOCKET_API HP_HttpServerListener Create_HP_HttpServerListener(void);
HPSOCKET_API void Destroy_HP_HttpServerListener(HP_HttpServerListener pListener);
/* The listener has to exist before the server because it is the creation argument;
   Create_HP_HttpsServer below takes the same kind of listener and yields a handle that the TLS
   routines accept. */
HPSOCKET_API HP_HttpServer Create_HP_HttpServer(HP_HttpServerListener pListener);
/* Each Create routine has its own Destroy partner; all handles are HP_Object, so passing a handle
   from Create_HP_HttpsServer to Destroy_HP_HttpServer is not caught at compile time. */
HPSOCKET_API void Destroy_HP_HttpServer(HP_HttpServer pServer);
HPSOCKET_API HP_HttpServer Create_HP_HttpsServer(HP_HttpServerListener pListener);
HPSOCKET_API void Destroy_HP_HttpsServer(HP_HttpServer pServer);

/* Each HP_Set_FN_HttpServer_ routine places one function in the listener for its event; per the
   opening rules, the server calls it on a worker thread, never from inside the caller's API call. */
HPSOCKET_API void HP_Set_FN_HttpServer_OnPrepareListen(HP_HttpServerListener pListener,
                                                       HP_FN_HttpServer_OnPrepareListen fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnAccept(HP_HttpServerListener pListener,
                                                HP_FN_HttpServer_OnAccept fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnHandShake(HP_HttpServerListener pListener,
                                                   HP_FN_HttpServer_OnHandShake fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnSend(HP_HttpServerListener pListener,
                                              HP_FN_HttpServer_OnSend fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnReceive(HP_HttpServerListener pListener,
                                                 HP_FN_HttpServer_OnReceive fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnClose(HP_HttpServerListener pListener,
                                               HP_FN_HttpServer_OnClose fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnShutdown(HP_HttpServerListener pListener,
                                                  HP_FN_HttpServer_OnShutdown fn);
/* After this fires, texts fetched for the connection's previous request through the request
   getters are no longer valid, so anything kept from that request must be copied before the next
   message begins. */
HPSOCKET_API void HP_Set_FN_HttpServer_OnMessageBegin(HP_HttpServerListener pListener,
                                                      HP_FN_HttpServer_OnMessageBegin fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnRequestLine(HP_HttpServerListener pListener,
                                                     HP_FN_HttpServer_OnRequestLine fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnHeader(HP_HttpServerListener pListener,
                                                HP_FN_HttpServer_OnHeader fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnHeadersComplete(HP_HttpServerListener pListener,
                                                         HP_FN_HttpServer_OnHeadersComplete fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnBody(HP_HttpServerListener pListener,
                                              HP_FN_HttpServer_OnBody fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnChunkHeader(HP_HttpServerListener pListener,
                                                     HP_FN_HttpServer_OnChunkHeader fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnChunkComplete(HP_HttpServerListener pListener,
                                                       HP_FN_HttpServer_OnChunkComplete fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnMessageComplete(HP_HttpServerListener pListener,
                                                         HP_FN_HttpServer_OnMessageComplete fn);
/* For a WebSocket upgrade, frames then arrive through the three WSMessage callbacks set below; for
   any other upgrade, the raw bytes come through OnReceive instead. */
HPSOCKET_API void HP_Set_FN_HttpServer_OnUpgrade(HP_HttpServerListener pListener,
                                                 HP_FN_HttpServer_OnUpgrade fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnParseError(HP_HttpServerListener pListener,
                                                    HP_FN_HttpServer_OnParseError fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnWSMessageHeader(HP_HttpServerListener pListener,
                                                         HP_FN_HttpServer_OnWSMessageHeader fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnWSMessageBody(HP_HttpServerListener pListener,
                                                       HP_FN_HttpServer_OnWSMessageBody fn);
HPSOCKET_API void HP_Set_FN_HttpServer_OnWSMessageComplete(HP_HttpServerListener pListener,
                                                           HP_FN_HttpServer_OnWSMessageComplete fn);

/* ---- server: connections ---- */
HPSOCKET_API BOOL HP_Server_Start(HP_Server pServer, LPCSTR lpszBindAddress, USHORT usPort);
HPSOCKET_API BOOL HP_Server_Stop(HP_Server pServer);
/* Returns BOOL, so a refused send, for example on a dwConnID that is no longer connected, is seen
   only in the result and in HP_Server_GetLastError. */
HPSOCKET_API BOOL HP_Server_Send(HP_Server pServer, HP_CONNID dwConnID, const BYTE* pBuffer,
                                 int iLength);
HPSOCKET_API BOOL HP_Server_SendPart(HP_Server pServer, HP_CONNID dwConnID, const BYTE* pBuffer,
                                     int iLength, int iOffset);
/* pBuffers holds iCount WSABUF entries, each a length and a pointer, so several separate memory
   blocks can be queued for one connection in a single call. */
HPSOCKET_API BOOL HP_Server_SendPackets(HP_Server pServer, HP_CONNID dwConnID,
                                        const WSABUF pBuffers[], int iCount);
/* Pausing also holds back the parsing of requests already received: a caller that
 * pauses in OnMessageComplete sees the connection's next request only after resuming. */
HPSOCKET_API BOOL HP_Server_PauseReceive(HP_Server pServer, HP_CONNID dwConnID, BOOL bPause);
HPSOCKET_API BOOL HP_Server_Disconnect(HP_Server pServer, HP_CONNID dwConnID, BOOL bForce);
HPSOCKET_API BOOL HP_Server_DisconnectLongConnections(HP_Server pServer, DWORD dwPeriod,
                                                      BOOL bForce);
HPSOCKET_API BOOL HP_Server_DisconnectSilenceConnections(HP_Server pServer, DWORD dwPeriod,
                                                         BOOL bForce);
/* Only a PVOID crosses this interface, so the server cannot know the type or size of what the
   pointer refers to; allocating it and freeing it, typically in OnClose, stay with the caller. */
HPSOCKET_API BOOL HP_Server_SetConnectionExtra(HP_Server pServer, HP_CONNID dwConnID, PVOID pExtra);
HPSOCKET_API BOOL HP_Server_GetConnectionExtra(HP_Server pServer, HP_CONNID dwConnID,
                                               PVOID* ppExtra);
HPSOCKET_API BOOL HP_Server_IsSecure(HP_Server pServer);
HPSOCKET_API BOOL HP_Server_HasStarted(HP_Server pServer);
HPSOCKET_API En_HP_ServiceState HP_Server_GetState(HP_Server pServer);
HPSOCKET_API En_HP_SocketError HP_Server_GetLastError(HP_Server pServer);
HPSOCKET_API LPCSTR HP_Server_GetLastErrorDesc(HP_Server pServer);
HPSOCKET_API BOOL HP_Server_GetPendingDataLength(HP_Server pServer, HP_CONNID dwConnID,
                                                 int* piPending);
HPSOCKET_API BOOL HP_Server_IsPauseReceive(HP_Server pServer, HP_CONNID dwConnID, BOOL* pbPaused);
HPSOCKET_API BOOL HP_Server_IsConnected(HP_Server pServer, HP_CONNID dwConnID);
/* This count can change at any moment, because connections open and close on the worker threads. */
HPSOCKET_API DWORD HP_Server_GetConnectionCount(HP_Server pServer);
/* Size pIDs from a fresh HP_Server_GetConnectionCount result, and allow for the count having grown
   between that call and this one; pdwCount is a pointer so that a count can be passed back through
   it. */
HPSOCKET_API BOOL HP_Server_GetAllConnectionIDs(HP_Server pServer, HP_CONNID pIDs[],
                                                DWORD* pdwCount);
HPSOCKET_API BOOL HP_Server_GetConnectPeriod(HP_Server pServer, HP_CONNID dwConnID,
                                             DWORD* pdwPeriod);
HPSOCKET_API BOOL HP_Server_GetSilencePeriod(HP_Server pServer, HP_CONNID dwConnID,
                                             DWORD* pdwPeriod);
/* The address arrives as text in the caller's lpszAddress buffer, with its length passed through
   piAddressLen, and the port arrives separately through pusPort. */
HPSOCKET_API BOOL HP_Server_GetListenAddress(HP_Server pServer, char lpszAddress[],
                                             int* piAddressLen, USHORT* pusPort);
HPSOCKET_API BOOL HP_Server_GetLocalAddress(HP_Server pServer, HP_CONNID dwConnID,
                                            char lpszAddress[], int* piAddressLen, USHORT* pusPort);
HPSOCKET_API BOOL HP_Server_GetRemoteAddress(HP_Server pServer, HP_CONNID dwConnID,
                                             char lpszAddress[], int* piAddressLen,
                                             USHORT* pusPort);

/* ---- server: settings ---- */
HPSOCKET_API void HP_Server_SetSendPolicy(HP_Server pServer, En_HP_SendPolicy enSendPolicy);
HPSOCKET_API void HP_Server_SetOnSendSyncPolicy(HP_Server pServer,
                                                En_HP_OnSendSyncPolicy enSyncPolicy);
HPSOCKET_API void HP_Server_SetFreeSocketObjLockTime(HP_Server pServer, DWORD dwValue);
HPSOCKET_API void HP_Server_SetFreeSocketObjPool(HP_Server pServer, DWORD dwValue);
HPSOCKET_API void HP_Server_SetFreeBufferObjPool(HP_Server pServer, DWORD dwValue);
HPSOCKET_API void HP_Server_SetFreeSocketObjHold(HP_Server pServer, DWORD dwValue);
HPSOCKET_API void HP_Server_SetFreeBufferObjHold(HP_Server pServer, DWORD dwValue);
/* Worker threads are the threads that run the callbacks; a callback that blocks holds its worker,
   so at most this many connections can have callbacks running at the same moment. */
HPSOCKET_API void HP_Server_SetMaxConnectionCount(HP_Server pServer, DWORD dwValue);
/* With connection callbacks serialized per connection, more workers let more connections be served
   in parallel, but never two callbacks of the same connection at once. */
HPSOCKET_API void HP_Server_SetWorkerThreadCount(HP_Server pServer, DWORD dwValue);
HPSOCKET_API void HP_Server_SetMarkSilence(HP_Server pServer, BOOL bMarkSilence);
HPSOCKET_API En_HP_SendPolicy HP_Server_GetSendPolicy(HP_Server pServer);
HPSOCKET_API En_HP_OnSendSyncPolicy HP_Server_GetOnSendSyncPolicy(HP_Server pServer);
HPSOCKET_API DWORD HP_Server_GetFreeSocketObjLockTime(HP_Server pServer);
HPSOCKET_API DWORD HP_Server_GetFreeSocketObjPool(HP_Server pServer);
HPSOCKET_API DWORD HP_Server_GetFreeBufferObjPool(HP_Server pServer);
HPSOCKET_API DWORD HP_Server_GetFreeSocketObjHold(HP_Server pServer);
HPSOCKET_API DWORD HP_Server_GetFreeBufferObjHold(HP_Server pServer);
HPSOCKET_API DWORD HP_Server_GetMaxConnectionCount(HP_Server pServer);
HPSOCKET_API DWORD HP_Server_GetWorkerThreadCount(HP_Server pServer);
HPSOCKET_API BOOL HP_Server_IsMarkSilence(HP_Server pServer);

/* ---- TLS server (provided with the HTTPS server) ---- */
HPSOCKET_API BOOL HP_SSLServer_SetupSSLContext(HP_SSLServer pServer, int iVerifyMode,
                                               LPCSTR lpszPemCertFile, LPCSTR lpszPemKeyFile,
                                               LPCSTR lpszKeyPassword,
                                               LPCSTR lpszCAPemCertFileOrPath,
                                               HP_Fn_SNI_ServerNameCallback fnServerNameCallback);
/* This takes the same parameters as HP_SSLServer_SetupSSLContext, except that the certificate, the
   key and the CA are PEM texts held in memory instead of file names or a directory path. */
HPSOCKET_API BOOL HP_SSLServer_SetupSSLContextByMemory(
    HP_SSLServer pServer, int iVerifyMode, LPCSTR lpszPemCert, LPCSTR lpszPemKey,
    LPCSTR lpszKeyPassword, LPCSTR lpszCAPemCert,
    HP_Fn_SNI_ServerNameCallback fnServerNameCallback);
/* The int result is a context index, the number that HP_SSLServer_BindSSLServerName takes and that
   an HP_Fn_SNI_ServerNameCallback returns to pick a context for a server name. */
HPSOCKET_API int HP_SSLServer_AddSSLContext(HP_SSLServer pServer, int iVerifyMode,
                                            LPCSTR lpszPemCertFile, LPCSTR lpszPemKeyFile,
                                            LPCSTR lpszKeyPassword, LPCSTR lpszCAPemCertFileOrPath);
HPSOCKET_API int HP_SSLServer_AddSSLContextByMemory(HP_SSLServer pServer, int iVerifyMode,
                                                    LPCSTR lpszPemCert, LPCSTR lpszPemKey,
                                                    LPCSTR lpszKeyPassword, LPCSTR lpszCAPemCert);
/* Maps one server name to a context index from the Add routines, so a fixed set of names can be
   served without writing an SNI callback. */
HPSOCKET_API BOOL HP_SSLServer_BindSSLServerName(HP_SSLServer pServer, LPCSTR lpszServerName,
                                                 int iContextIndex);
HPSOCKET_API void HP_SSLServer_CleanupSSLContext(HP_SSLServer pServer);
HPSOCKET_API BOOL HP_SSLServer_StartSSLHandShake(HP_SSLServer pServer, HP_CONNID dwConnID);
HPSOCKET_API void HP_SSLServer_SetSSLAutoHandShake(HP_SSLServer pServer, BOOL bAutoHandShake);
HPSOCKET_API BOOL HP_SSLServer_IsSSLAutoHandShake(HP_SSLServer pServer);
/* The type of the object written to lppInfo depends on enInfo, so the caller must cast the PVOID
   according to the enInfo it asked for. */
HPSOCKET_API BOOL HP_SSLServer_GetSSLSessionInfo(HP_SSLServer pServer, HP_CONNID dwConnID,
                                                 En_HP_SSLSessionInfo enInfo, PVOID* lppInfo);

/* ---- HTTP server: answers ---- */
/* A null reason sends the usual phrase of the status. "Content-Length" is added unless
 * the headers carry it or "Transfer-Encoding". */
HPSOCKET_API BOOL HP_HttpServer_SendResponse(HP_HttpServer pServer, HP_CONNID dwConnID,
                                             USHORT usStatusCode, LPCSTR lpszDesc,
                                             const HP_THeader lpHeaders[], int iHeaderCount,
                                             const BYTE* pData, int iLength);
/* The status, reason and headers work as in HP_HttpServer_SendResponse, but the body is read from
   the file named by lpszFileName instead of a memory buffer. */
HPSOCKET_API BOOL HP_HttpServer_SendLocalFile(HP_HttpServer pServer, HP_CONNID dwConnID,
                                              LPCSTR lpszFileName, USHORT usStatusCode,
                                              LPCSTR lpszDesc, const HP_THeader lpHeaders[],
                                              int iHeaderCount);
/* This pairs with a SendResponse whose headers carry "Transfer-Encoding", because then no
   Content-Length is added and the body can follow in pieces; under HTTP/1.1 chunked coding, a
   chunk of size zero ends the body. */
HPSOCKET_API BOOL HP_HttpServer_SendChunkData(HP_HttpServer pServer, HP_CONNID dwConnID,
                                              const BYTE* pData, int iLength,
                                              LPCSTR lpszExtensions);
/* bFinal, iReserved and iOperationCode fill the WebSocket frame's FIN flag, RSV bits and opcode;
   under RFC 6455 the opcodes are 0x1 for text, 0x2 for binary, 0x8 for close, 0x9 for ping and 0xA
   for pong. */
HPSOCKET_API BOOL HP_HttpServer_SendWSMessage(HP_HttpServer pServer, HP_CONNID dwConnID,
                                              BOOL bFinal, BYTE iReserved, BYTE iOperationCode,
                                              const BYTE* pData, int iLength, ULONGLONG ullBodyLen);
/* Closes the connection once everything queued on it has gone out (after the release
 * delay). */
HPSOCKET_API BOOL HP_HttpServer_Release(HP_HttpServer pServer, HP_CONNID dwConnID);
/* This concerns the switch set by HP_HttpServer_SetHttpAutoStart: while auto start is off, the
   opening rules send this connection's bytes raw through OnReceive rather than through the HTTP
   callbacks. */
HPSOCKET_API BOOL HP_HttpServer_StartHttp(HP_HttpServer pServer, HP_CONNID dwConnID);
HPSOCKET_API void HP_HttpServer_SetReleaseDelay(HP_HttpServer pServer, DWORD dwReleaseDelay);
HPSOCKET_API DWORD HP_HttpServer_GetReleaseDelay(HP_HttpServer pServer);

/* ---- HTTP server: the current request ---- */
/* Texts stay valid until the connection's next request begins. */
HPSOCKET_API USHORT HP_HttpServer_GetUrlFieldSet(HP_HttpServer pServer, HP_CONNID dwConnID);
/* By the rule above, a connection paused with HP_Server_PauseReceive in OnMessageComplete keeps
   these texts valid until it resumes, since its next request does not begin before then. */
HPSOCKET_API LPCSTR HP_HttpServer_GetUrlField(HP_HttpServer pServer, HP_CONNID dwConnID,
                                              En_HP_HttpUrlField enField);
HPSOCKET_API LPCSTR HP_HttpServer_GetMethod(HP_HttpServer pServer, HP_CONNID dwConnID);
HPSOCKET_API void HP_HttpServer_SetLocalVersion(HP_HttpServer pServer, En_HP_HttpVersion usVersion);
HPSOCKET_API En_HP_HttpVersion HP_HttpServer_GetLocalVersion(HP_HttpServer pServer);
/* When this is true, OnUpgrade is where the switch away from plain HTTP happens, and
   HP_HttpServer_GetUpgradeType tells whether the switch is to WebSocket or to something else. */
HPSOCKET_API BOOL HP_HttpServer_IsUpgrade(HP_HttpServer pServer, HP_CONNID dwConnID);
/* When a request is not keep-alive, a caller can send the answer and then call
   HP_HttpServer_Release; since Release waits until the queued data has gone out, the answer
   reaches the peer before the close. */
HPSOCKET_API BOOL HP_HttpServer_IsKeepAlive(HP_HttpServer pServer, HP_CONNID dwConnID);
HPSOCKET_API void HP_HttpServer_SetHttpAutoStart(HP_HttpServer pServer, BOOL bAutoStart);
HPSOCKET_API BOOL HP_HttpServer_IsHttpAutoStart(HP_HttpServer pServer);
/* The request's own version comes back as a USHORT, while the server's reply version, set with
   SetLocalVersion, uses the En_HP_HttpVersion type. */
HPSOCKET_API USHORT HP_HttpServer_GetVersion(HP_HttpServer pServer, HP_CONNID dwConnID);
HPSOCKET_API LPCSTR HP_HttpServer_GetHost(HP_HttpServer pServer, HP_CONNID dwConnID);
HPSOCKET_API ULONGLONG HP_HttpServer_GetContentLength(HP_HttpServer pServer, HP_CONNID dwConnID);
HPSOCKET_API LPCSTR HP_HttpServer_GetContentType(HP_HttpServer pServer, HP_CONNID dwConnID);
HPSOCKET_API LPCSTR HP_HttpServer_GetContentEncoding(HP_HttpServer pServer, HP_CONNID dwConnID);
HPSOCKET_API LPCSTR HP_HttpServer_GetTransferEncoding(HP_HttpServer pServer, HP_CONNID dwConnID);
HPSOCKET_API En_HP_HttpUpgradeType HP_HttpServer_GetUpgradeType(HP_HttpServer pServer,
                                                                HP_CONNID dwConnID);
/* Meant for use inside OnParseError: the numeric code is the result, and the matching text comes
   back through lpszErrorDesc. */
HPSOCKET_API USHORT HP_HttpServer_GetParseErrorCode(HP_HttpServer pServer, HP_CONNID dwConnID,
                                                    LPCSTR* lpszErrorDesc);
/* A header name can occur more than once in a request; HP_HttpServer_GetHeaders, next, fills
   lpszValue with every value of one name, and pdwCount carries the count. */
HPSOCKET_API BOOL HP_HttpServer_GetHeader(HP_HttpServer pServer, HP_CONNID dwConnID,
                                          LPCSTR lpszName, LPCSTR* lpszValue);
HPSOCKET_API BOOL HP_HttpServer_GetHeaders(HP_HttpServer pServer, HP_CONNID dwConnID,
                                           LPCSTR lpszName, LPCSTR lpszValue[], DWORD* pdwCount);
HPSOCKET_API BOOL HP_HttpServer_GetAllHeaders(HP_HttpServer pServer, HP_CONNID dwConnID,
                                              HP_THeader lpHeaders[], DWORD* pdwCount);
HPSOCKET_API BOOL HP_HttpServer_GetAllHeaderNames(HP_HttpServer pServer, HP_CONNID dwConnID,
                                                  LPCSTR lpszName[], DWORD* pdwCount);
HPSOCKET_API BOOL HP_HttpServer_GetCookie(HP_HttpServer pServer, HP_CONNID dwConnID,
                                          LPCSTR lpszName, LPCSTR* lpszValue);
HPSOCKET_API BOOL HP_HttpServer_GetAllCookies(HP_HttpServer pServer, HP_CONNID dwConnID,
                                              HP_TCookie lpCookies[], DWORD* pdwCount);
/* A request frame sent from the client side is masked under RFC 6455, and lpszMask points at its
   four mask bytes; the body length and the remaining length come back as separate 64-bit values. */
HPSOCKET_API BOOL HP_HttpServer_GetWSMessageState(HP_HttpServer pServer, HP_CONNID dwConnID,
                                                  BOOL* lpbFinal, BYTE* lpiReserved,
                                                  BYTE* lpiOperationCode, LPCBYTE* lpszMask,
                                                  ULONGLONG* lpullBodyLen,
                                                  ULONGLONG* lpullBodyRemain);

/* ---- synchronous HTTP(S) client ----
 * One request at a time on the caller's thread: HP_HttpSyncClient_OpenUrl connects (or
 * reuses the open connection to the same host and port), sends, and returns once the
 * whole answer is read or a time-out passed. */
typedef HP_FN_HttpAgent_OnPrepareConnect HP_FN_HttpClient_OnPrepareConnect;
/* Every client callback type is an alias of the agent's, so the same handler functions can be
   written once and registered on an agent listener or a client listener alike. */
typedef HP_FN_HttpAgent_OnConnect HP_FN_HttpClient_OnConnect;
typedef HP_FN_HttpAgent_OnHandShake HP_FN_HttpClient_OnHandShake;
typedef HP_FN_HttpAgent_OnSend HP_FN_HttpClient_OnSend;
typedef HP_FN_HttpAgent_OnReceive HP_FN_HttpClient_OnReceive;
typedef HP_FN_HttpAgent_OnClose HP_FN_HttpClient_OnClose;
typedef HP_FN_HttpAgent_OnMessageBegin HP_FN_HttpClient_OnMessageBegin;
typedef HP_FN_HttpAgent_OnStatusLine HP_FN_HttpClient_OnStatusLine;
typedef HP_FN_HttpAgent_OnHeader HP_FN_HttpClient_OnHeader;
typedef HP_FN_HttpAgent_OnHeadersComplete HP_FN_HttpClient_OnHeadersComplete;
typedef HP_FN_HttpAgent_OnBody HP_FN_HttpClient_OnBody;
typedef HP_FN_HttpAgent_OnChunkHeader HP_FN_HttpClient_OnChunkHeader;
typedef HP_FN_HttpAgent_OnChunkComplete HP_FN_HttpClient_OnChunkComplete;
typedef HP_FN_HttpAgent_OnMessageComplete HP_FN_HttpClient_OnMessageComplete;
typedef HP_FN_HttpAgent_OnUpgrade HP_FN_HttpClient_OnUpgrade;
typedef HP_FN_HttpAgent_OnParseError HP_FN_HttpClient_OnParseError;
typedef HP_FN_HttpAgent_OnWSMessageHeader HP_FN_HttpClient_OnWSMessageHeader;
typedef HP_FN_HttpAgent_OnWSMessageBody HP_FN_HttpClient_OnWSMessageBody;
typedef HP_FN_HttpAgent_OnWSMessageComplete HP_FN_HttpClient_OnWSMessageComplete;

/* A client listener is optional for the sync client, because the sync client reports its results
   through its getters. */
HPSOCKET_API HP_HttpClientListener Create_HP_HttpClientListener(void);
HPSOCKET_API void Destroy_HP_HttpClientListener(HP_HttpClientListener pListener);
/* The listener may be null: a synchronous client needs none. */
HPSOCKET_API HP_HttpSyncClient Create_HP_HttpSyncClient(HP_HttpClientListener pListener);
HPSOCKET_API void Destroy_HP_HttpSyncClient(HP_HttpSyncClient pClient);
/* This is the HTTPS variant; give its handle a TLS context with HP_SSLClient_SetupSSLContext or
   HP_SSLClient_SetupSSLContextByMemory before calling OpenUrl on an https URL. */
HPSOCKET_API HP_HttpSyncClient Create_HP_HttpsSyncClient(HP_HttpClientListener pListener);
/* Free a handle from Create_HP_HttpsSyncClient with this routine, not with
   Destroy_HP_HttpSyncClient; the compiler cannot tell the two handle kinds apart. */
HPSOCKET_API void Destroy_HP_HttpsSyncClient(HP_HttpSyncClient pClient);

/* The sync client's listener routines are kept for callers that register them; the
 * client reports its answer through its getters and calls none of them. */
HPSOCKET_API void HP_Set_FN_HttpClient_OnMessageBegin(HP_HttpClientListener pListener,
                                                      HP_FN_HttpClient_OnMessageBegin fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnStatusLine(HP_HttpClientListener pListener,
                                                    HP_FN_HttpClient_OnStatusLine fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnHeader(HP_HttpClientListener pListener,
                                                HP_FN_HttpClient_OnHeader fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnHeadersComplete(HP_HttpClientListener pListener,
                                                         HP_FN_HttpClient_OnHeadersComplete fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnBody(HP_HttpClientListener pListener,
                                              HP_FN_HttpClient_OnBody fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnChunkHeader(HP_HttpClientListener pListener,
                                                     HP_FN_HttpClient_OnChunkHeader fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnChunkComplete(HP_HttpClientListener pListener,
                                                       HP_FN_HttpClient_OnChunkComplete fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnMessageComplete(HP_HttpClientListener pListener,
                                                         HP_FN_HttpClient_OnMessageComplete fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnUpgrade(HP_HttpClientListener pListener,
                                                 HP_FN_HttpClient_OnUpgrade fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnParseError(HP_HttpClientListener pListener,
                                                    HP_FN_HttpClient_OnParseError fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnWSMessageHeader(HP_HttpClientListener pListener,
                                                         HP_FN_HttpClient_OnWSMessageHeader fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnWSMessageBody(HP_HttpClientListener pListener,
                                                       HP_FN_HttpClient_OnWSMessageBody fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnWSMessageComplete(HP_HttpClientListener pListener,
                                                           HP_FN_HttpClient_OnWSMessageComplete fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnPrepareConnect(HP_HttpClientListener pListener,
                                                        HP_FN_HttpClient_OnPrepareConnect fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnHandShake(HP_HttpClientListener pListener,
                                                   HP_FN_HttpClient_OnHandShake fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnSend(HP_HttpClientListener pListener,
                                              HP_FN_HttpClient_OnSend fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnReceive(HP_HttpClientListener pListener,
                                                 HP_FN_HttpClient_OnReceive fn);
HPSOCKET_API void HP_Set_FN_HttpClient_OnClose(HP_HttpClientListener pListener,
                                               HP_FN_HttpClient_OnClose fn);

HPSOCKET_API void HP_TcpClient_SetSocketBufferSize(HP_TcpClient pClient, DWORD dwSocketBufferSize);
HPSOCKET_API DWORD HP_TcpClient_GetSocketBufferSize(HP_TcpClient pClient);
/* OpenUrl's waits are bounded by the connect time-out and the request time-out; when either
   time-out passes, OpenUrl returns without a whole answer, so by its comment the result is FALSE. */
HPSOCKET_API void HP_HttpSyncClient_SetConnectTimeout(HP_HttpSyncClient pClient,
                                                      DWORD dwConnectTimeout);
HPSOCKET_API void HP_HttpSyncClient_SetRequestTimeout(HP_HttpSyncClient pClient,
                                                      DWORD dwRequestTimeout);
HPSOCKET_API DWORD HP_HttpSyncClient_GetConnectTimeout(HP_HttpSyncClient pClient);
HPSOCKET_API DWORD HP_HttpSyncClient_GetRequestTimeout(HP_HttpSyncClient pClient);
/* TRUE once a whole answer (any status) was read. */
HPSOCKET_API BOOL HP_HttpSyncClient_OpenUrl(HP_HttpSyncClient pClient, LPCSTR lpszMethod,
                                            LPCSTR lpszUrl, const HP_THeader lpHeaders[],
                                            int iHeaderCount, const BYTE* pBody, int iLength,
                                            BOOL bForceReconnect);
/* Any body pointer returned earlier by HP_HttpSyncClient_GetResponseBody should be treated as no
   longer valid after this call, just as after the next request. */
HPSOCKET_API BOOL HP_HttpSyncClient_CleanupRequestResult(HP_HttpSyncClient pClient);
/* The body stays valid until the next request or the client's destruction. */
HPSOCKET_API BOOL HP_HttpSyncClient_GetResponseBody(HP_HttpSyncClient pClient, LPCBYTE* lpszBody,
                                                    int* piLength);
/* When iVerifyMode has SSL_VM_PEER set, the server's certificate is checked, including the
   host-name check described at the verify-mode enum, and lpszCAPemCertFileOrPath supplies the
   certificates it is checked against. */
HPSOCKET_API BOOL HP_SSLClient_SetupSSLContext(HP_SSLClient pClient, int iVerifyMode,
                                               LPCSTR lpszPemCertFile, LPCSTR lpszPemKeyFile,
                                               LPCSTR lpszKeyPassword,
                                               LPCSTR lpszCAPemCertFileOrPath);
HPSOCKET_API BOOL HP_SSLClient_SetupSSLContextByMemory(HP_SSLClient pClient, int iVerifyMode,
                                                       LPCSTR lpszPemCert, LPCSTR lpszPemKey,
                                                       LPCSTR lpszKeyPassword,
                                                       LPCSTR lpszCAPemCert);
HPSOCKET_API void HP_SSLClient_CleanupSSLContext(HP_SSLClient pClient);
/* OpenUrl returns TRUE for any status once the whole answer is read, so a 404 or 500 answer still
   gives TRUE, and this code is what tells success from failure. */
HPSOCKET_API USHORT HP_HttpClient_GetStatusCode(HP_Http pClient);
/* The client getters take an HP_Http, and a sync client handle passes as one because every handle
   type is HP_Object; the values describe the answer to the last OpenUrl. */
HPSOCKET_API BOOL HP_HttpClient_GetHeader(HP_Http pClient, LPCSTR lpszName, LPCSTR* lpszValue);
HPSOCKET_API BOOL HP_HttpClient_GetAllHeaders(HP_Http pClient, HP_THeader lpHeaders[],
                                              DWORD* pdwCount);
HPSOCKET_API BOOL HP_HttpClient_GetAllCookies(HP_Http pClient, HP_TCookie lpCookies[],
                                              DWORD* pdwCount);
/* This stores one caller-owned pointer for the whole client, the client-side counterpart of
   HP_Server_SetConnectionExtra, which stores one per connection. */
HPSOCKET_API void HP_Client_SetExtra(HP_Client pClient, PVOID pExtra);
HPSOCKET_API PVOID HP_Client_GetExtra(HP_Client pClient);

#endif /* QVK_HPSOCKET4C_SERVER_H */
