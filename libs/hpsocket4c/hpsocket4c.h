/* HPSocket4C.so: the transport's flat C interface in HP-Socket's style (HTTP agent with
 * WebSocket frames, thread pool). The program binds these functions by name at run
 * time; this header gives their types to the library and to the binding wrappers.
 *
 * Handles and connection ids are pointer-sized. Texts are zero-terminated char
 * strings passed through unchanged (no code page conversion). Callbacks of one
 * connection run on the agent's worker threads, one at a time and in order; they are
 * never called from inside an API call, except HP_Agent_ReceiveOnCaller, which runs
 * the connection's frame callbacks on its caller's thread (still one at a time and in
 * order with the worker's). */
#ifndef QVK_HPSOCKET4C_H
#define QVK_HPSOCKET4C_H

#include <stdint.h>

#if defined(__GNUC__)
/* Default visibility keeps these functions exported even when the library is built with hidden
   visibility, which the program's run-time lookup by name needs; other compilers get an empty
   macro. */
#define HPSOCKET_API __attribute__((visibility("default")))
#else
#define HPSOCKET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A BOOL is a plain int, so any nonzero value tests true in C; comparing a result with TRUE (1) is
   stricter than testing it. */
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t USHORT;
typedef uint32_t UINT;
/* Fixed-width types keep DWORD at 32 bits and ULONGLONG at 64 on every platform, so the binding
   wrappers can match sizes exactly. */
typedef uint32_t DWORD;
typedef uint64_t ULONGLONG;
/* UINT_PTR and WPARAM are unsigned and LPARAM is signed, all pointer-sized, so each can carry a
   pointer through a task or callback. */
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef void* PVOID;
/* LPCSTR is a zero-terminated char text, read and returned without conversion; LPCBYTE points at
   raw bytes whose length travels in a separate parameter. */
typedef const char* LPCSTR;
typedef const BYTE* LPCBYTE;

#ifndef TRUE
/* Guarded so that a definition from a header included earlier is kept rather than redefined. */
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef INFINITE
/* All 32 bits set: 4294967295, the largest DWORD. */
#define INFINITE 0xFFFFFFFFu
#endif

/* Connection ids are unsigned and pointer-sized, the same type HP_Agent_GetAllConnectionIDs fills
   its array with. */
typedef uintptr_t HP_CONNID;
/* Every handle type below is the same void pointer, so the compiler cannot tell an agent from a
   listener or a pool; passing the wrong kind compiles without a warning. */
typedef PVOID HP_Object;
typedef HP_Object HP_Agent;
/* The HP_Agent_ functions take the handle made by Create_HP_HttpAgent, and the HP_SSLAgent_
   functions take the HTTPS one; the shared pointer type lets this happen without casts. */
typedef HP_Object HP_HttpAgent;
typedef HP_Object HP_SSLAgent;
/* Parse and WebSocket callbacks receive their sender typed as HP_Http, the connection callbacks as
   HP_Agent; both are the same pointer type. */
typedef HP_Object HP_Http;
typedef HP_Object HP_HttpAgentListener;
typedef HP_Object HP_ThreadPool;

/* Result of a connection or WebSocket callback. */
typedef enum En_HP_HandleResult { HR_OK = 0, HR_IGNORE = 1, HR_ERROR = 2 } En_HP_HandleResult;

/* Result of an HTTP parsing callback. */
typedef enum En_HP_HttpParseResult {
  HPR_OK = 0,
  HPR_SKIP_BODY = 1,
  HPR_UPGRADE = 2,
  /* HPR_ERROR is the only negative result, so the enum's underlying type must be signed. */
  HPR_ERROR = -1
} En_HP_HttpParseResult;

/* The step in which a connection closed (OnClose). */
typedef enum En_HP_SocketOperation {
  /* OnClose reports which of these steps was under way when the connection ended, alongside its
     error code. */
  SO_UNKNOWN = 0,
  SO_ACCEPT = 1,
  SO_CONNECT = 2,
  SO_SEND = 3,
  SO_RECEIVE = 4,
  SO_CLOSE = 5
} En_HP_SocketOperation;

/* Agents and pools both report these through their GetState functions; the values rise in the
   order a service passes through them. */
typedef enum En_HP_ServiceState {
  SS_STARTING = 0,
  SS_STARTED = 1,
  SS_STOPPING = 2,
  SS_STOPPED = 3
} En_HP_ServiceState;

/* HP_Agent_GetLastError returns one of these values; 1 to 14 run without gaps, while the TLS
   environment error stands apart at 101. */
typedef enum En_HP_SocketError {
  SE_OK = 0,
  SE_ILLEGAL_STATE = 1,
  SE_INVALID_PARAM = 2,
  SE_SOCKET_CREATE = 3,
  SE_SOCKET_BIND = 4,
  SE_SOCKET_PREPARE = 5,
  SE_SOCKET_LISTEN = 6,
  SE_CP_CREATE = 7,
  SE_WORKER_THREAD_CREATE = 8,
  SE_DETECT_THREAD_CREATE = 9,
  SE_SOCKE_ATTACH_TO_CP = 10,
  SE_CONNECT_SERVER = 11,
  SE_NETWORK = 12,
  SE_DATA_PROC = 13,
  SE_DATA_SEND = 14,
  SE_SSL_ENV_NOT_READY = 101
} En_HP_SocketError;

/* Set and read back with HP_Agent_SetSendPolicy and HP_Agent_GetSendPolicy. */
typedef enum En_HP_SendPolicy { SP_PACK = 0, SP_SAFE = 1, SP_DIRECT = 2 } En_HP_SendPolicy;

/* Set and read back with HP_Agent_SetOnSendSyncPolicy and HP_Agent_GetOnSendSyncPolicy. */
typedef enum En_HP_OnSendSyncPolicy {
  OSSP_NONE = 0,
  OSSP_CLOSE = 1,
  OSSP_RECEIVE = 2
} En_HP_OnSendSyncPolicy;

/* Major version in the low byte, minor in the high byte. */
typedef enum En_HP_HttpVersion { HV_1_0 = 0x0001, HV_1_1 = 0x0101 } En_HP_HttpVersion;

/* Each received message sets this; ConnectionBase starts every message at HUT_NONE, and
   HUT_UNKNOWN, the only negative value, needs a signed underlying type. */
typedef enum En_HP_HttpUpgradeType {
  HUT_NONE = 0,
  HUT_WEB_SOCKET = 1,
  HUT_HTTP_TUNNEL = 2,
  HUT_UNKNOWN = -1
} En_HP_HttpUpgradeType;

/* SSL_SSI_MIN and SSL_SSI_MAX share values with SSL_SSI_CTX (0) and SSL_SSI_CURRENT_CIPHER_NAME
   (11). They bound the kinds HP_SSLAgent_GetSSLSessionInfo is asked for rather than naming kinds
   of their own, and a switch cannot list them as cases beside the kinds they equal. */
typedef enum En_HP_SSLSessionInfo {
  SSL_SSI_MIN = 0,
  SSL_SSI_CTX = 0,
  SSL_SSI_CTX_METHOD = 1,
  SSL_SSI_CTX_CIPHERS = 2,
  SSL_SSI_CTX_CERT_STORE = 3,
  SSL_SSI_SERVER_NAME_TYPE = 4,
  SSL_SSI_SERVER_NAME = 5,
  SSL_SSI_VERSION = 6,
  SSL_SSI_METHOD = 7,
  SSL_SSI_CERT = 8,
  SSL_SSI_PKEY = 9,
  SSL_SSI_CURRENT_CIPHER = 10,
  SSL_SSI_CURRENT_CIPHER_NAME = 11,
  SSL_SSI_MAX = 11
} En_HP_SSLSessionInfo;

/* Chosen when HP_ThreadPool_Start is called and returned by HP_ThreadPool_GetRejectedPolicy. */
typedef enum En_HP_RejectedPolicy {
  TRP_CALL_FAIL = 0,
  TRP_WAIT_FOR = 1,
  TRP_CALLER_RUN = 2
} En_HP_RejectedPolicy;

/* How a socket task holds its buffer: a copy of its own, a reference to the caller's,
 * or the caller's malloc'd block, which the task frees. */
typedef enum En_HP_TaskBufferType {
  /* With TBT_COPY the caller may reuse or free its buffer as soon as Create_HP_SocketTaskObj
     returns. */
  TBT_COPY = 0,
  /* With TBT_REFER the caller's buffer must outlive the task, through its run and its destruction. */
  TBT_REFER = 1,
  /* With TBT_ATTACH the block must come from malloc, and the caller must not free it after handing
     it over, or it is freed twice. */
  TBT_ATTACH = 2
} En_HP_TaskBufferType;

/* One name-value pair (headers, cookies). */
typedef struct HP_TNVPair {
  /* Texts a getter returns here point into the connection's lists, which the reading thread keeps
     alive as ConnectionBase::KeepForReader arranges. */
  LPCSTR name;
  /* Headers and cookies share this one struct, so one array type serves both kinds of getter. */
  LPCSTR value;
} HP_TNVPair, HP_THeader, HP_TCookie;

/* One buffer of a gathered send. */
typedef struct WSABUF {
  /* len counts the bytes at buf; HP_Agent_SendPackets takes iCount of these as one gathered send. */
  UINT len;
  BYTE* buf;
} WSABUF;

/* Declared ahead so the procedure type below can take the task before the struct is defined. */
struct HP_TSocketTask;
/* A socket task procedure gets the whole task and reads its sender, connection id, buffer and
   parameters from it. */
typedef void (*HP_Fn_SocketTaskProc)(struct HP_TSocketTask* pTask);
/* A plain task procedure gets only the argument given to HP_ThreadPool_Submit. */
typedef void (*HP_Fn_TaskProc)(PVOID pvArg);

typedef struct HP_TSocketTask {
  /* The fields follow Create_HP_SocketTaskObj's parameters in the same order, so a task holds what
     was passed there. */
  HP_Fn_SocketTaskProc fn;
  PVOID sender;
  HP_CONNID connID;
  LPCBYTE buf;
  /* An int length caps a task buffer at INT_MAX bytes. */
  int bufLen;
  /* Says who frees buf, following the three buffer types above. */
  En_HP_TaskBufferType bufType;
  /* Two pointer-sized values, one unsigned and one signed, left for the procedure to interpret. */
  WPARAM wparam;
  LPARAM lparam;
} HP_TSocketTask, *HP_LPTSocketTask;

/* ---- agent listener callbacks ---- */
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnPrepareConnect)(HP_Agent pSender, HP_CONNID dwConnID,
                                                               UINT_PTR socket);
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnConnect)(HP_Agent pSender, HP_CONNID dwConnID);
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnHandShake)(HP_Agent pSender, HP_CONNID dwConnID);
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnSend)(HP_Agent pSender, HP_CONNID dwConnID,
                                                     const BYTE* pData, int iLength);
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnReceive)(HP_Agent pSender, HP_CONNID dwConnID,
                                                        const BYTE* pData, int iLength);
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnClose)(HP_Agent pSender, HP_CONNID dwConnID,
                                                      En_HP_SocketOperation enOperation,
                                                      int iErrorCode);
/* Takes no connection id, because it concerns the agent as a whole. */
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnShutdown)(HP_Agent pSender);

/* Parse callbacks return En_HP_HttpParseResult rather than En_HP_HandleResult, and receive the
   agent typed as HP_Http. */
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnMessageBegin)(HP_Http pSender,
                                                                HP_CONNID dwConnID);
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnStatusLine)(HP_Http pSender, HP_CONNID dwConnID,
                                                              USHORT usStatusCode, LPCSTR lpszDesc);
/* A name that appears more than once can carry several values, which HP_HttpAgent_GetHeaders
   returns together. */
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnHeader)(HP_Http pSender, HP_CONNID dwConnID,
                                                          LPCSTR lpszName, LPCSTR lpszValue);
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnHeadersComplete)(HP_Http pSender,
                                                                   HP_CONNID dwConnID);
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnBody)(HP_Http pSender, HP_CONNID dwConnID,
                                                        const BYTE* pData, int iLength);
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnChunkHeader)(HP_Http pSender, HP_CONNID dwConnID,
                                                               int iLength);
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnChunkComplete)(HP_Http pSender,
                                                                 HP_CONNID dwConnID);
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnMessageComplete)(HP_Http pSender,
                                                                   HP_CONNID dwConnID);
/* Receives the kind of upgrade as one of the En_HP_HttpUpgradeType values. */
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnUpgrade)(HP_Http pSender, HP_CONNID dwConnID,
                                                           En_HP_HttpUpgradeType enUpgradeType);
/* The code arrives as an int, while HP_HttpAgent_GetParseErrorCode hands it back as a USHORT;
   ConnectionBase::RecordParseError keeps it cast, so values outside 0..65535 come back wrapped
   modulo 65536. */
typedef En_HP_HttpParseResult (*HP_FN_HttpAgent_OnParseError)(HP_Http pSender, HP_CONNID dwConnID,
                                                              int iErrorCode, LPCSTR lpszErrorDesc);

/* The mask parameter is an array only in name: it decays to a pointer to the frame's four masking
   bytes, and the compiler does not check the 4. */
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnWSMessageHeader)(HP_Http pSender, HP_CONNID dwConnID,
                                                                BOOL bFinal, BYTE iReserved,
                                                                BYTE iOperationCode,
                                                                const BYTE lpszMask[4],
                                                                ULONGLONG ullBodyLen);
/* A frame's body may arrive over several calls; HP_HttpAgent_GetWSMessageState tells how much of
   it remains. */
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnWSMessageBody)(HP_Http pSender, HP_CONNID dwConnID,
                                                              const BYTE* pData, int iLength);
typedef En_HP_HandleResult (*HP_FN_HttpAgent_OnWSMessageComplete)(HP_Http pSender,
                                                                  HP_CONNID dwConnID);

/* ---- HTTP agent: creation ---- */
HPSOCKET_API HP_HttpAgentListener Create_HP_HttpAgentListener(void);
/* Each created handle goes back to its own matching Destroy function; the HTTP and HTTPS agents
   each have one. */
HPSOCKET_API void Destroy_HP_HttpAgentListener(HP_HttpAgentListener pListener);
/* The agent is bound to the listener given here, and its callbacks come from that listener. */
HPSOCKET_API HP_HttpAgent Create_HP_HttpAgent(HP_HttpAgentListener pListener);
HPSOCKET_API void Destroy_HP_HttpAgent(HP_HttpAgent pAgent);
HPSOCKET_API HP_HttpAgent Create_HP_HttpsAgent(HP_HttpAgentListener pListener);
HPSOCKET_API void Destroy_HP_HttpsAgent(HP_HttpAgent pAgent);

/* ---- HTTP agent: listener setters ---- */
HPSOCKET_API void HP_Set_FN_HttpAgent_OnPrepareConnect(HP_HttpAgentListener pListener,
                                                       HP_FN_HttpAgent_OnPrepareConnect fn);
/* Each setter stores one callback on the listener. The agent calls it on its worker threads,
   except that HP_Agent_ReceiveOnCaller runs the frame callbacks on the caller's thread. */
HPSOCKET_API void HP_Set_FN_HttpAgent_OnConnect(HP_HttpAgentListener pListener,
                                                HP_FN_HttpAgent_OnConnect fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnHandShake(HP_HttpAgentListener pListener,
                                                  HP_FN_HttpAgent_OnHandShake fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnSend(HP_HttpAgentListener pListener,
                                             HP_FN_HttpAgent_OnSend fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnReceive(HP_HttpAgentListener pListener,
                                                HP_FN_HttpAgent_OnReceive fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnClose(HP_HttpAgentListener pListener,
                                              HP_FN_HttpAgent_OnClose fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnShutdown(HP_HttpAgentListener pListener,
                                                 HP_FN_HttpAgent_OnShutdown fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnMessageBegin(HP_HttpAgentListener pListener,
                                                     HP_FN_HttpAgent_OnMessageBegin fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnStatusLine(HP_HttpAgentListener pListener,
                                                   HP_FN_HttpAgent_OnStatusLine fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnHeader(HP_HttpAgentListener pListener,
                                               HP_FN_HttpAgent_OnHeader fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnHeadersComplete(HP_HttpAgentListener pListener,
                                                        HP_FN_HttpAgent_OnHeadersComplete fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnBody(HP_HttpAgentListener pListener,
                                             HP_FN_HttpAgent_OnBody fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnChunkHeader(HP_HttpAgentListener pListener,
                                                    HP_FN_HttpAgent_OnChunkHeader fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnChunkComplete(HP_HttpAgentListener pListener,
                                                      HP_FN_HttpAgent_OnChunkComplete fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnMessageComplete(HP_HttpAgentListener pListener,
                                                        HP_FN_HttpAgent_OnMessageComplete fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnUpgrade(HP_HttpAgentListener pListener,
                                                HP_FN_HttpAgent_OnUpgrade fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnParseError(HP_HttpAgentListener pListener,
                                                   HP_FN_HttpAgent_OnParseError fn);
/* The three WebSocket callbacks return En_HP_HandleResult, like the connection callbacks, not a
   parse result. */
HPSOCKET_API void HP_Set_FN_HttpAgent_OnWSMessageHeader(HP_HttpAgentListener pListener,
                                                        HP_FN_HttpAgent_OnWSMessageHeader fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnWSMessageBody(HP_HttpAgentListener pListener,
                                                      HP_FN_HttpAgent_OnWSMessageBody fn);
HPSOCKET_API void HP_Set_FN_HttpAgent_OnWSMessageComplete(HP_HttpAgentListener pListener,
                                                          HP_FN_HttpAgent_OnWSMessageComplete fn);

/* ---- agent: connections ---- */
HPSOCKET_API BOOL HP_Agent_Start(HP_Agent pAgent, LPCSTR lpszBindAddress, BOOL bAsyncConnect);
HPSOCKET_API BOOL HP_Agent_Stop(HP_Agent pAgent);
/* pdwConnID receives the new connection's id, and pExtra is stored with it for
   HP_Agent_GetConnectionExtra; the local port and address choose the local end. */
HPSOCKET_API BOOL HP_Agent_ConnectWithExtraAndLocalAddressPort(HP_Agent pAgent,
                                                               LPCSTR lpszRemoteAddress,
                                                               USHORT usPort, HP_CONNID* pdwConnID,
                                                               PVOID pExtra, USHORT usLocalPort,
                                                               LPCSTR lpszLocalAddress);
/* iLength is an int, so one call sends at most INT_MAX bytes. */
HPSOCKET_API BOOL HP_Agent_Send(HP_Agent pAgent, HP_CONNID dwConnID, const BYTE* pBuffer,
                                int iLength);
/* Like HP_Agent_Send, but the offset into pBuffer is given separately from the pointer. */
HPSOCKET_API BOOL HP_Agent_SendPart(HP_Agent pAgent, HP_CONNID dwConnID, const BYTE* pBuffer,
                                    int iLength, int iOffset);
HPSOCKET_API BOOL HP_Agent_SendPackets(HP_Agent pAgent, HP_CONNID dwConnID, const WSABUF pBuffers[],
                                       int iCount);
/* The paused state reads back through HP_Agent_IsPauseReceive. */
HPSOCKET_API BOOL HP_Agent_PauseReceive(HP_Agent pAgent, HP_CONNID dwConnID, BOOL bPause);
/* bForce chooses between a forced and an unforced disconnect, as in the two bulk disconnects
   below. */
HPSOCKET_API BOOL HP_Agent_Disconnect(HP_Agent pAgent, HP_CONNID dwConnID, BOOL bForce);
/* dwPeriod is compared against each connection's connect period, the one HP_Agent_GetConnectPeriod
   reports. */
HPSOCKET_API BOOL HP_Agent_DisconnectLongConnections(HP_Agent pAgent, DWORD dwPeriod, BOOL bForce);
/* Silence is the time since the connection last received, which ConnectionBase tracks in
   lastReceiveTime_. */
HPSOCKET_API BOOL HP_Agent_DisconnectSilenceConnections(HP_Agent pAgent, DWORD dwPeriod,
                                                        BOOL bForce);
/* Replaces the pointer given at connect; HP_Agent_GetConnectionExtra reads it back. */
HPSOCKET_API BOOL HP_Agent_SetConnectionExtra(HP_Agent pAgent, HP_CONNID dwConnID, PVOID pExtra);
HPSOCKET_API BOOL HP_Agent_GetConnectionExtra(HP_Agent pAgent, HP_CONNID dwConnID, PVOID* ppExtra);
HPSOCKET_API BOOL HP_Agent_IsSecure(HP_Agent pAgent);
HPSOCKET_API BOOL HP_Agent_HasStarted(HP_Agent pAgent);
HPSOCKET_API En_HP_ServiceState HP_Agent_GetState(HP_Agent pAgent);
HPSOCKET_API DWORD HP_Agent_GetConnectionCount(HP_Agent pAgent);
/* With too small a count (or no array), the needed count is written and FALSE returned. */
HPSOCKET_API BOOL HP_Agent_GetAllConnectionIDs(HP_Agent pAgent, HP_CONNID pIDs[], DWORD* pdwCount);
/* Milliseconds since the connection was made, as ConnectionBase::ConnectPeriodMs counts them; a
   closed connection gives 0 there. */
HPSOCKET_API BOOL HP_Agent_GetConnectPeriod(HP_Agent pAgent, HP_CONNID dwConnID, DWORD* pdwPeriod);
/* Milliseconds since the last receive; ConnectionBase refuses this for a closed connection. */
HPSOCKET_API BOOL HP_Agent_GetSilencePeriod(HP_Agent pAgent, HP_CONNID dwConnID, DWORD* pdwPeriod);
/* Address getters: *piAddressLen is the capacity in, the length with terminator out. */
HPSOCKET_API BOOL HP_Agent_GetLocalAddress(HP_Agent pAgent, HP_CONNID dwConnID, char lpszAddress[],
                                           int* piAddressLen, USHORT* pusPort);
/* For a 7-character address, *piAddressLen must be at least 8 going in and is 8 coming out, the
   terminator included. */
HPSOCKET_API BOOL HP_Agent_GetRemoteAddress(HP_Agent pAgent, HP_CONNID dwConnID, char lpszAddress[],
                                            int* piAddressLen, USHORT* pusPort);
/* Uses the same in/out length convention as the address getters above. */
HPSOCKET_API BOOL HP_Agent_GetRemoteHost(HP_Agent pAgent, HP_CONNID dwConnID, char lpszHost[],
                                         int* piHostLen, USHORT* pusPort);
HPSOCKET_API En_HP_SocketError HP_Agent_GetLastError(HP_Agent pAgent);
HPSOCKET_API LPCSTR HP_Agent_GetLastErrorDesc(HP_Agent pAgent);
/* Bytes still queued for sending on the connection, taken from its send queue. */
HPSOCKET_API BOOL HP_Agent_GetPendingDataLength(HP_Agent pAgent, HP_CONNID dwConnID,
                                                int* piPending);
HPSOCKET_API BOOL HP_Agent_IsPauseReceive(HP_Agent pAgent, HP_CONNID dwConnID, BOOL* pbPaused);
/* TRUE while the connection is open. */
HPSOCKET_API BOOL HP_Agent_IsConnected(HP_Agent pAgent, HP_CONNID dwConnID);

/* ---- agent: receiving on the caller's thread (this library's own addition) ----
 * A thread that waits for what a plain (not TLS) WebSocket connection will bring may
 * receive that connection itself while its worker is not reading it, so that the
 * worker is neither woken nor has to hand the message over. HP_Agent_TakeReceive
 * hands the receiving to the calling thread (FALSE: the worker or another caller is
 * reading it, the connection is not an upgraded plain WebSocket, or it is closing).
 * The holder calls HP_Agent_ReceiveOnCaller, which waits up to dwWaitMs for bytes and
 * handles what one read brings, the frame callbacks running inside the call; and it
 * must give the receiving back with HP_Agent_ReleaseReceive, after which the worker
 * reads on (and closes the connection, when that was asked meanwhile: a close waits
 * for the release, and wakes the holder). HP_Agent_WakeReceivers ends the wait of
 * every holder of the agent. */
typedef enum En_HP_CallerReceiveResult {
  /* A caller that tests the int result as a boolean would take CRR_ENDED for success, because -1
     is nonzero. */
  CRR_ENDED = -1,  /* the connection is closing, or the thread holds no receiving */
  /* A time-out and HP_Agent_WakeReceivers both give 0, so a holder cannot tell them apart from the
     result alone. */
  CRR_NOTHING = 0, /* time-out, or woken */
  CRR_RECEIVED = 1
} En_HP_CallerReceiveResult;
/* Only one holder at a time succeeds, and each successful take needs a later
   HP_Agent_ReleaseReceive. */
HPSOCKET_API BOOL HP_Agent_TakeReceive(HP_Agent pAgent, HP_CONNID dwConnID);
/* Returns an int carrying an En_HP_CallerReceiveResult; one call handles one read, so a holder
   calls it again to take more. */
HPSOCKET_API int HP_Agent_ReceiveOnCaller(HP_Agent pAgent, HP_CONNID dwConnID, DWORD dwWaitMs);
/* Until this is called the worker does not read the connection, and a close asked for meanwhile
   waits. */
HPSOCKET_API BOOL HP_Agent_ReleaseReceive(HP_Agent pAgent, HP_CONNID dwConnID);
/* Ends the wait of every holder on this agent at once, not of a single connection. */
HPSOCKET_API void HP_Agent_WakeReceivers(HP_Agent pAgent);

/* ---- agent: settings ---- */
HPSOCKET_API void HP_Agent_SetSendPolicy(HP_Agent pAgent, En_HP_SendPolicy enSendPolicy);
/* Each setting below has a Set and a matching Get. */
HPSOCKET_API void HP_Agent_SetOnSendSyncPolicy(HP_Agent pAgent,
                                               En_HP_OnSendSyncPolicy enSyncPolicy);
HPSOCKET_API void HP_Agent_SetFreeSocketObjLockTime(HP_Agent pAgent, DWORD dwValue);
HPSOCKET_API void HP_Agent_SetFreeSocketObjPool(HP_Agent pAgent, DWORD dwValue);
HPSOCKET_API void HP_Agent_SetFreeBufferObjPool(HP_Agent pAgent, DWORD dwValue);
HPSOCKET_API void HP_Agent_SetFreeSocketObjHold(HP_Agent pAgent, DWORD dwValue);
HPSOCKET_API void HP_Agent_SetFreeBufferObjHold(HP_Agent pAgent, DWORD dwValue);
HPSOCKET_API void HP_Agent_SetMaxConnectionCount(HP_Agent pAgent, DWORD dwValue);
/* The number of worker threads on which connection callbacks run. */
HPSOCKET_API void HP_Agent_SetWorkerThreadCount(HP_Agent pAgent, DWORD dwValue);
HPSOCKET_API void HP_Agent_SetMarkSilence(HP_Agent pAgent, BOOL bMarkSilence);
HPSOCKET_API En_HP_SendPolicy HP_Agent_GetSendPolicy(HP_Agent pAgent);
HPSOCKET_API En_HP_OnSendSyncPolicy HP_Agent_GetOnSendSyncPolicy(HP_Agent pAgent);
HPSOCKET_API DWORD HP_Agent_GetFreeSocketObjLockTime(HP_Agent pAgent);
HPSOCKET_API DWORD HP_Agent_GetFreeSocketObjPool(HP_Agent pAgent);
HPSOCKET_API DWORD HP_Agent_GetFreeBufferObjPool(HP_Agent pAgent);
HPSOCKET_API DWORD HP_Agent_GetFreeSocketObjHold(HP_Agent pAgent);
HPSOCKET_API DWORD HP_Agent_GetFreeBufferObjHold(HP_Agent pAgent);
HPSOCKET_API DWORD HP_Agent_GetMaxConnectionCount(HP_Agent pAgent);
HPSOCKET_API DWORD HP_Agent_GetWorkerThreadCount(HP_Agent pAgent);
HPSOCKET_API BOOL HP_Agent_IsMarkSilence(HP_Agent pAgent);

/* ---- TLS agent (provided with the HTTPS agent) ---- */
HPSOCKET_API BOOL HP_SSLAgent_SetupSSLContext(HP_SSLAgent pAgent, int iVerifyMode,
                                              LPCSTR lpszPemCertFile, LPCSTR lpszPemKeyFile,
                                              LPCSTR lpszKeyPassword,
                                              LPCSTR lpszCAPemCertFileOrPath);
/* Takes the PEM texts themselves, where HP_SSLAgent_SetupSSLContext takes file names or a path. */
HPSOCKET_API BOOL HP_SSLAgent_SetupSSLContextByMemory(HP_SSLAgent pAgent, int iVerifyMode,
                                                      LPCSTR lpszPemCert, LPCSTR lpszPemKey,
                                                      LPCSTR lpszKeyPassword, LPCSTR lpszCAPemCert);
HPSOCKET_API void HP_SSLAgent_CleanupSSLContext(HP_SSLAgent pAgent);
/* Starts the handshake by hand, for use when automatic handshakes are turned off with
   HP_SSLAgent_SetSSLAutoHandShake. */
HPSOCKET_API BOOL HP_SSLAgent_StartSSLHandShake(HP_SSLAgent pAgent, HP_CONNID dwConnID);
HPSOCKET_API void HP_SSLAgent_SetSSLAutoHandShake(HP_SSLAgent pAgent, BOOL bAutoHandShake);
HPSOCKET_API BOOL HP_SSLAgent_IsSSLAutoHandShake(HP_SSLAgent pAgent);
/* enInfo must lie within SSL_SSI_MIN..SSL_SSI_MAX; the result is written to *lppInfo as an untyped
   pointer. */
HPSOCKET_API BOOL HP_SSLAgent_GetSSLSessionInfo(HP_SSLAgent pAgent, HP_CONNID dwConnID,
                                                En_HP_SSLSessionInfo enInfo, PVOID* lppInfo);

/* ---- HTTP agent: requests ---- */
HPSOCKET_API BOOL HP_HttpAgent_SendRequest(HP_HttpAgent pAgent, HP_CONNID dwConnID,
                                           LPCSTR lpszMethod, LPCSTR lpszPath,
                                           const HP_THeader lpHeaders[], int iHeaderCount,
                                           const BYTE* pBody, int iLength);
/* Sends a request whose body comes from the named local file. */
HPSOCKET_API BOOL HP_HttpAgent_SendLocalFile(HP_HttpAgent pAgent, HP_CONNID dwConnID,
                                             LPCSTR lpszFileName, LPCSTR lpszMethod,
                                             LPCSTR lpszPath, const HP_THeader lpHeaders[],
                                             int iHeaderCount);
/* POST, PUT and PATCH take a body; the methods from GET onward send headers only. */
HPSOCKET_API BOOL HP_HttpAgent_SendPost(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,
                                        const HP_THeader lpHeaders[], int iHeaderCount,
                                        const BYTE* pBody, int iLength);
HPSOCKET_API BOOL HP_HttpAgent_SendPut(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,
                                       const HP_THeader lpHeaders[], int iHeaderCount,
                                       const BYTE* pBody, int iLength);
HPSOCKET_API BOOL HP_HttpAgent_SendPatch(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,
                                         const HP_THeader lpHeaders[], int iHeaderCount,
                                         const BYTE* pBody, int iLength);
HPSOCKET_API BOOL HP_HttpAgent_SendGet(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,
                                       const HP_THeader lpHeaders[], int iHeaderCount);
HPSOCKET_API BOOL HP_HttpAgent_SendDelete(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,
                                          const HP_THeader lpHeaders[], int iHeaderCount);
HPSOCKET_API BOOL HP_HttpAgent_SendHead(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,
                                        const HP_THeader lpHeaders[], int iHeaderCount);
HPSOCKET_API BOOL HP_HttpAgent_SendTrace(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,
                                         const HP_THeader lpHeaders[], int iHeaderCount);
HPSOCKET_API BOOL HP_HttpAgent_SendOptions(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszPath,
                                           const HP_THeader lpHeaders[], int iHeaderCount);
/* CONNECT names a host in place of a path. */
HPSOCKET_API BOOL HP_HttpAgent_SendConnect(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszHost,
                                           const HP_THeader lpHeaders[], int iHeaderCount);
/* One chunk of a chunked body; a chunk of length 0 ends the body. */
HPSOCKET_API BOOL HP_HttpAgent_SendChunkData(HP_HttpAgent pAgent, HP_CONNID dwConnID,
                                             const BYTE* pData, int iLength, LPCSTR lpszExtensions);
/* One WebSocket frame; lpszMask null sends it unmasked; ullBodyLen 0 means iLength. */
HPSOCKET_API BOOL HP_HttpAgent_SendWSMessage(HP_HttpAgent pAgent, HP_CONNID dwConnID, BOOL bFinal,
                                             BYTE iReserved, BYTE iOperationCode,
                                             const BYTE lpszMask[4], const BYTE* pData, int iLength,
                                             ULONGLONG ullBodyLen);
/* Starts HTTP on a connection by hand, for use when automatic start is turned off. */
HPSOCKET_API BOOL HP_HttpAgent_StartHttp(HP_HttpAgent pAgent, HP_CONNID dwConnID);

/* ---- HTTP agent: settings and the current message ---- */
HPSOCKET_API void HP_HttpAgent_SetHttpAutoStart(HP_HttpAgent pAgent, BOOL bAutoStart);
HPSOCKET_API BOOL HP_HttpAgent_IsHttpAutoStart(HP_HttpAgent pAgent);
/* The status code of the current response, as delivered to OnStatusLine. */
HPSOCKET_API USHORT HP_HttpAgent_GetStatusCode(HP_HttpAgent pAgent, HP_CONNID dwConnID);
/* Takes an En_HP_HttpVersion: HTTP/1.1 is 0x0101, with major 1 in the low byte and minor 1 in the
   high byte. */
HPSOCKET_API void HP_HttpAgent_SetLocalVersion(HP_HttpAgent pAgent, En_HP_HttpVersion usVersion);
HPSOCKET_API En_HP_HttpVersion HP_HttpAgent_GetLocalVersion(HP_HttpAgent pAgent);
HPSOCKET_API BOOL HP_HttpAgent_IsUpgrade(HP_HttpAgent pAgent, HP_CONNID dwConnID);
/* ConnectionBase resets keep-alive, version and content length to false and 0 as each message
   begins, so these report those defaults until the message's values are recorded. */
HPSOCKET_API BOOL HP_HttpAgent_IsKeepAlive(HP_HttpAgent pAgent, HP_CONNID dwConnID);
HPSOCKET_API USHORT HP_HttpAgent_GetVersion(HP_HttpAgent pAgent, HP_CONNID dwConnID);
HPSOCKET_API ULONGLONG HP_HttpAgent_GetContentLength(HP_HttpAgent pAgent, HP_CONNID dwConnID);
/* Content type, content encoding and transfer encoding come back as header texts, valid for as
   long as the note on header texts below states. */
HPSOCKET_API LPCSTR HP_HttpAgent_GetContentType(HP_HttpAgent pAgent, HP_CONNID dwConnID);
HPSOCKET_API LPCSTR HP_HttpAgent_GetContentEncoding(HP_HttpAgent pAgent, HP_CONNID dwConnID);
HPSOCKET_API LPCSTR HP_HttpAgent_GetTransferEncoding(HP_HttpAgent pAgent, HP_CONNID dwConnID);
HPSOCKET_API En_HP_HttpUpgradeType HP_HttpAgent_GetUpgradeType(HP_HttpAgent pAgent,
                                                               HP_CONNID dwConnID);
/* ConnectionBase treats a null description pointer as a request for the code alone. */
HPSOCKET_API USHORT HP_HttpAgent_GetParseErrorCode(HP_HttpAgent pAgent, HP_CONNID dwConnID,
                                                   LPCSTR* lpszErrorDesc);
/* Header and cookie texts stay valid until the connection's next response begins. */
HPSOCKET_API BOOL HP_HttpAgent_GetHeader(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszName,
                                         LPCSTR* lpszValue);
/* Fills up to *pdwCount values of the named header. */
HPSOCKET_API BOOL HP_HttpAgent_GetHeaders(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszName,
                                          LPCSTR lpszValue[], DWORD* pdwCount);
HPSOCKET_API BOOL HP_HttpAgent_GetAllHeaders(HP_HttpAgent pAgent, HP_CONNID dwConnID,
                                             HP_THeader lpHeaders[], DWORD* pdwCount);
HPSOCKET_API BOOL HP_HttpAgent_GetAllHeaderNames(HP_HttpAgent pAgent, HP_CONNID dwConnID,
                                                 LPCSTR lpszName[], DWORD* pdwCount);
/* Cookies are name-value pairs of the current response, kept like the headers. */
HPSOCKET_API BOOL HP_HttpAgent_GetCookie(HP_HttpAgent pAgent, HP_CONNID dwConnID, LPCSTR lpszName,
                                         LPCSTR* lpszValue);
HPSOCKET_API BOOL HP_HttpAgent_GetAllCookies(HP_HttpAgent pAgent, HP_CONNID dwConnID,
                                             HP_TCookie lpCookies[], DWORD* pdwCount);
/* Turns cookie handling on or off; HP_HttpAgent_IsUseCookie reads it back. */
HPSOCKET_API void HP_HttpAgent_SetUseCookie(HP_HttpAgent pAgent, BOOL bUseCookie);
HPSOCKET_API BOOL HP_HttpAgent_IsUseCookie(HP_HttpAgent pAgent);
/* The frame being received (inside the WebSocket callbacks) or the last one received. */
HPSOCKET_API BOOL HP_HttpAgent_GetWSMessageState(HP_HttpAgent pAgent, HP_CONNID dwConnID,
                                                 BOOL* lpbFinal, BYTE* lpiReserved,
                                                 BYTE* lpiOperationCode, LPCBYTE* lpszMask,
                                                 ULONGLONG* lpullBodyLen,
                                                 ULONGLONG* lpullBodyRemain);

/* ---- thread pool ---- */
HPSOCKET_API HP_ThreadPool Create_HP_ThreadPool(void);
HPSOCKET_API void Destroy_HP_ThreadPool(HP_ThreadPool pThreadPool);
/* enBuffType decides whether pBuffer is copied, referred to or taken over, as En_HP_TaskBufferType
   describes. */
HPSOCKET_API HP_LPTSocketTask Create_HP_SocketTaskObj(HP_Fn_SocketTaskProc fnTaskProc,
                                                      PVOID pSender, HP_CONNID dwConnID,
                                                      LPCBYTE pBuffer, int iBuffLen,
                                                      En_HP_TaskBufferType enBuffType,
                                                      WPARAM wParam, LPARAM lParam);
/* Only for tasks the caller still owns: one never submitted, or one HP_ThreadPool_Submit_Task
   refused. An accepted task is destroyed by the pool. */
HPSOCKET_API void Destroy_HP_SocketTaskObj(HP_LPTSocketTask pTask);
/* A thread count of 0 is 2 × processors + 2; a negative one (as int) is that many
 * times the processors. A queue size of 0 is no limit. */
HPSOCKET_API BOOL HP_ThreadPool_Start(HP_ThreadPool pThreadPool, DWORD dwThreadCount,
                                      DWORD dwMaxQueueSize, En_HP_RejectedPolicy enRejectedPolicy,
                                      DWORD dwStackSize);
/* Refuses new tasks, runs the queued ones and joins the threads. */
HPSOCKET_API BOOL HP_ThreadPool_Stop(HP_ThreadPool pThreadPool, DWORD dwMaxWait);
/* Submits a plain procedure with its argument rather than a task object. */
HPSOCKET_API BOOL HP_ThreadPool_Submit(HP_ThreadPool pThreadPool, HP_Fn_TaskProc fnTaskProc,
                                       PVOID pvArg, DWORD dwMaxWait);
/* Accepted: the pool owns the task and destroys it after it ran. Refused: the caller
 * keeps it. */
HPSOCKET_API BOOL HP_ThreadPool_Submit_Task(HP_ThreadPool pThreadPool, HP_LPTSocketTask pTask,
                                            DWORD dwMaxWait);
/* Changes the thread count of a pool. */
HPSOCKET_API BOOL HP_ThreadPool_AdjustThreadCount(HP_ThreadPool pThreadPool,
                                                  DWORD dwNewThreadCount);
HPSOCKET_API BOOL HP_ThreadPool_HasStarted(HP_ThreadPool pThreadPool);
HPSOCKET_API En_HP_ServiceState HP_ThreadPool_GetState(HP_ThreadPool pThreadPool);
/* The number of tasks currently waiting in the queue. */
HPSOCKET_API DWORD HP_ThreadPool_GetQueueSize(HP_ThreadPool pThreadPool);
/* With a start count of 0 on a machine with 4 processors, the pool runs 2 × 4 + 2 = 10 threads; a
   count of -2, passed as a DWORD and read back as an int, gives 2 × 4 = 8. */
HPSOCKET_API DWORD HP_ThreadPool_GetThreadCount(HP_ThreadPool pThreadPool);
/* A size of 0 means the queue has no limit. */
HPSOCKET_API DWORD HP_ThreadPool_GetMaxQueueSize(HP_ThreadPool pThreadPool);
HPSOCKET_API En_HP_RejectedPolicy HP_ThreadPool_GetRejectedPolicy(HP_ThreadPool pThreadPool);

#include "libs/hpsocket4c/hpsocket4c_server.h"

#ifdef __cplusplus
}
#endif

#endif /* QVK_HPSOCKET4C_H */
