// The functions of HPSocket4C.so, bound by name at their first use through the
// library binder. A function the library lacks stays null; its callers then give
// their empty or false result.
#pragma once

#include "libs/hpsocket4c/hpsocket4c.h"
#include "platform/library_binder.h"

namespace devtools {

// Every function of the library that the wrappers call.
#define QVK_HPSOCKET_FUNCTIONS(X)                 \
  X(Create_HP_HttpAgentListener)                  \
  X(Destroy_HP_HttpAgentListener)                 \
  X(Create_HP_HttpAgent)                          \
  X(Destroy_HP_HttpAgent)                         \
  X(Create_HP_HttpsAgent)                         \
  X(Destroy_HP_HttpsAgent)                        \
  X(HP_Set_FN_HttpAgent_OnPrepareConnect)         \
  X(HP_Set_FN_HttpAgent_OnConnect)                \
  X(HP_Set_FN_HttpAgent_OnHandShake)              \
  X(HP_Set_FN_HttpAgent_OnSend)                   \
  X(HP_Set_FN_HttpAgent_OnReceive)                \
  X(HP_Set_FN_HttpAgent_OnClose)                  \
  X(HP_Set_FN_HttpAgent_OnShutdown)               \
  X(HP_Set_FN_HttpAgent_OnMessageBegin)           \
  X(HP_Set_FN_HttpAgent_OnStatusLine)             \
  X(HP_Set_FN_HttpAgent_OnHeader)                 \
  X(HP_Set_FN_HttpAgent_OnHeadersComplete)        \
  X(HP_Set_FN_HttpAgent_OnBody)                   \
  X(HP_Set_FN_HttpAgent_OnChunkHeader)            \
  X(HP_Set_FN_HttpAgent_OnChunkComplete)          \
  X(HP_Set_FN_HttpAgent_OnMessageComplete)        \
  X(HP_Set_FN_HttpAgent_OnUpgrade)                \
  X(HP_Set_FN_HttpAgent_OnParseError)             \
  X(HP_Set_FN_HttpAgent_OnWSMessageHeader)        \
  X(HP_Set_FN_HttpAgent_OnWSMessageBody)          \
  X(HP_Set_FN_HttpAgent_OnWSMessageComplete)      \
  X(HP_Agent_Start)                               \
  X(HP_Agent_Stop)                                \
  X(HP_Agent_ConnectWithExtraAndLocalAddressPort) \
  X(HP_Agent_Send)                                \
  X(HP_Agent_SendPart)                            \
  X(HP_Agent_SendPackets)                         \
  X(HP_Agent_PauseReceive)                        \
  X(HP_Agent_Disconnect)                          \
  X(HP_Agent_DisconnectLongConnections)           \
  X(HP_Agent_DisconnectSilenceConnections)        \
  X(HP_Agent_SetConnectionExtra)                  \
  X(HP_Agent_GetConnectionExtra)                  \
  X(HP_Agent_IsSecure)                            \
  X(HP_Agent_HasStarted)                          \
  X(HP_Agent_GetState)                            \
  X(HP_Agent_GetConnectionCount)                  \
  X(HP_Agent_GetAllConnectionIDs)                 \
  X(HP_Agent_GetConnectPeriod)                    \
  X(HP_Agent_GetSilencePeriod)                    \
  X(HP_Agent_GetLocalAddress)                     \
  X(HP_Agent_GetRemoteAddress)                    \
  X(HP_Agent_GetRemoteHost)                       \
  X(HP_Agent_GetLastError)                        \
  X(HP_Agent_GetLastErrorDesc)                    \
  X(HP_Agent_GetPendingDataLength)                \
  X(HP_Agent_IsPauseReceive)                      \
  X(HP_Agent_IsConnected)                         \
  X(HP_Agent_TakeReceive)                         \
  X(HP_Agent_ReceiveOnCaller)                     \
  X(HP_Agent_ReleaseReceive)                      \
  X(HP_Agent_WakeReceivers)                       \
  X(HP_Agent_SetSendPolicy)                       \
  X(HP_Agent_SetOnSendSyncPolicy)                 \
  X(HP_Agent_SetFreeSocketObjLockTime)            \
  X(HP_Agent_SetFreeSocketObjPool)                \
  X(HP_Agent_SetFreeBufferObjPool)                \
  X(HP_Agent_SetFreeSocketObjHold)                \
  X(HP_Agent_SetFreeBufferObjHold)                \
  X(HP_Agent_SetMaxConnectionCount)               \
  X(HP_Agent_SetWorkerThreadCount)                \
  X(HP_Agent_SetMarkSilence)                      \
  X(HP_Agent_GetSendPolicy)                       \
  X(HP_Agent_GetOnSendSyncPolicy)                 \
  X(HP_Agent_GetFreeSocketObjLockTime)            \
  X(HP_Agent_GetFreeSocketObjPool)                \
  X(HP_Agent_GetFreeBufferObjPool)                \
  X(HP_Agent_GetFreeSocketObjHold)                \
  X(HP_Agent_GetFreeBufferObjHold)                \
  X(HP_Agent_GetMaxConnectionCount)               \
  X(HP_Agent_GetWorkerThreadCount)                \
  X(HP_Agent_IsMarkSilence)                       \
  X(HP_SSLAgent_SetupSSLContext)                  \
  X(HP_SSLAgent_SetupSSLContextByMemory)          \
  X(HP_SSLAgent_CleanupSSLContext)                \
  X(HP_SSLAgent_StartSSLHandShake)                \
  X(HP_SSLAgent_SetSSLAutoHandShake)              \
  X(HP_SSLAgent_IsSSLAutoHandShake)               \
  X(HP_SSLAgent_GetSSLSessionInfo)                \
  X(HP_HttpAgent_SendRequest)                     \
  X(HP_HttpAgent_SendLocalFile)                   \
  X(HP_HttpAgent_SendPost)                        \
  X(HP_HttpAgent_SendPut)                         \
  X(HP_HttpAgent_SendPatch)                       \
  X(HP_HttpAgent_SendGet)                         \
  X(HP_HttpAgent_SendDelete)                      \
  X(HP_HttpAgent_SendHead)                        \
  X(HP_HttpAgent_SendTrace)                       \
  X(HP_HttpAgent_SendOptions)                     \
  X(HP_HttpAgent_SendConnect)                     \
  X(HP_HttpAgent_SendChunkData)                   \
  X(HP_HttpAgent_SendWSMessage)                   \
  X(HP_HttpAgent_StartHttp)                       \
  X(HP_HttpAgent_SetHttpAutoStart)                \
  X(HP_HttpAgent_IsHttpAutoStart)                 \
  X(HP_HttpAgent_GetStatusCode)                   \
  X(HP_HttpAgent_SetLocalVersion)                 \
  X(HP_HttpAgent_GetLocalVersion)                 \
  X(HP_HttpAgent_IsUpgrade)                       \
  X(HP_HttpAgent_IsKeepAlive)                     \
  X(HP_HttpAgent_GetVersion)                      \
  X(HP_HttpAgent_GetContentLength)                \
  X(HP_HttpAgent_GetContentType)                  \
  X(HP_HttpAgent_GetContentEncoding)              \
  X(HP_HttpAgent_GetTransferEncoding)             \
  X(HP_HttpAgent_GetUpgradeType)                  \
  X(HP_HttpAgent_GetParseErrorCode)               \
  X(HP_HttpAgent_GetHeader)                       \
  X(HP_HttpAgent_GetHeaders)                      \
  X(HP_HttpAgent_GetAllHeaders)                   \
  X(HP_HttpAgent_GetAllHeaderNames)               \
  X(HP_HttpAgent_GetCookie)                       \
  X(HP_HttpAgent_GetAllCookies)                   \
  X(HP_HttpAgent_SetUseCookie)                    \
  X(HP_HttpAgent_IsUseCookie)                     \
  X(HP_HttpAgent_GetWSMessageState)               \
  X(Create_HP_ThreadPool)                         \
  X(Destroy_HP_ThreadPool)                        \
  X(Create_HP_SocketTaskObj)                      \
  X(Destroy_HP_SocketTaskObj)                     \
  X(HP_ThreadPool_Start)                          \
  X(HP_ThreadPool_Stop)                           \
  X(HP_ThreadPool_Submit)                         \
  X(HP_ThreadPool_Submit_Task)                    \
  X(HP_ThreadPool_AdjustThreadCount)              \
  X(HP_ThreadPool_HasStarted)                     \
  X(HP_ThreadPool_GetState)                       \
  X(HP_ThreadPool_GetQueueSize)                   \
  X(HP_ThreadPool_GetThreadCount)                 \
  X(HP_ThreadPool_GetMaxQueueSize)                \
  X(HP_ThreadPool_GetRejectedPolicy)

// The server's and the synchronous clients' functions.
#define QVK_HPSOCKET_SERVER_FUNCTIONS(X)      \
  X(Create_HP_HttpServerListener)             \
  X(Destroy_HP_HttpServerListener)            \
  X(Create_HP_HttpServer)                     \
  X(Destroy_HP_HttpServer)                    \
  X(Create_HP_HttpsServer)                    \
  X(Destroy_HP_HttpsServer)                   \
  X(HP_Set_FN_HttpServer_OnPrepareListen)     \
  X(HP_Set_FN_HttpServer_OnAccept)            \
  X(HP_Set_FN_HttpServer_OnHandShake)         \
  X(HP_Set_FN_HttpServer_OnSend)              \
  X(HP_Set_FN_HttpServer_OnReceive)           \
  X(HP_Set_FN_HttpServer_OnClose)             \
  X(HP_Set_FN_HttpServer_OnShutdown)          \
  X(HP_Set_FN_HttpServer_OnMessageBegin)      \
  X(HP_Set_FN_HttpServer_OnRequestLine)       \
  X(HP_Set_FN_HttpServer_OnHeader)            \
  X(HP_Set_FN_HttpServer_OnHeadersComplete)   \
  X(HP_Set_FN_HttpServer_OnBody)              \
  X(HP_Set_FN_HttpServer_OnChunkHeader)       \
  X(HP_Set_FN_HttpServer_OnChunkComplete)     \
  X(HP_Set_FN_HttpServer_OnMessageComplete)   \
  X(HP_Set_FN_HttpServer_OnUpgrade)           \
  X(HP_Set_FN_HttpServer_OnParseError)        \
  X(HP_Set_FN_HttpServer_OnWSMessageHeader)   \
  X(HP_Set_FN_HttpServer_OnWSMessageBody)     \
  X(HP_Set_FN_HttpServer_OnWSMessageComplete) \
  X(HP_Server_Start)                          \
  X(HP_Server_Stop)                           \
  X(HP_Server_Send)                           \
  X(HP_Server_SendPart)                       \
  X(HP_Server_SendPackets)                    \
  X(HP_Server_PauseReceive)                   \
  X(HP_Server_Disconnect)                     \
  X(HP_Server_DisconnectLongConnections)      \
  X(HP_Server_DisconnectSilenceConnections)   \
  X(HP_Server_SetConnectionExtra)             \
  X(HP_Server_GetConnectionExtra)             \
  X(HP_Server_IsSecure)                       \
  X(HP_Server_HasStarted)                     \
  X(HP_Server_GetState)                       \
  X(HP_Server_GetLastError)                   \
  X(HP_Server_GetLastErrorDesc)               \
  X(HP_Server_GetPendingDataLength)           \
  X(HP_Server_IsPauseReceive)                 \
  X(HP_Server_IsConnected)                    \
  X(HP_Server_GetConnectionCount)             \
  X(HP_Server_GetAllConnectionIDs)            \
  X(HP_Server_GetConnectPeriod)               \
  X(HP_Server_GetSilencePeriod)               \
  X(HP_Server_GetListenAddress)               \
  X(HP_Server_GetLocalAddress)                \
  X(HP_Server_GetRemoteAddress)               \
  X(HP_Server_SetSendPolicy)                  \
  X(HP_Server_SetOnSendSyncPolicy)            \
  X(HP_Server_SetFreeSocketObjLockTime)       \
  X(HP_Server_SetFreeSocketObjPool)           \
  X(HP_Server_SetFreeBufferObjPool)           \
  X(HP_Server_SetFreeSocketObjHold)           \
  X(HP_Server_SetFreeBufferObjHold)           \
  X(HP_Server_SetMaxConnectionCount)          \
  X(HP_Server_SetWorkerThreadCount)           \
  X(HP_Server_SetMarkSilence)                 \
  X(HP_Server_GetSendPolicy)                  \
  X(HP_Server_GetOnSendSyncPolicy)            \
  X(HP_Server_GetFreeSocketObjLockTime)       \
  X(HP_Server_GetFreeSocketObjPool)           \
  X(HP_Server_GetFreeBufferObjPool)           \
  X(HP_Server_GetFreeSocketObjHold)           \
  X(HP_Server_GetFreeBufferObjHold)           \
  X(HP_Server_GetMaxConnectionCount)          \
  X(HP_Server_GetWorkerThreadCount)           \
  X(HP_Server_IsMarkSilence)                  \
  X(HP_SSLServer_SetupSSLContext)             \
  X(HP_SSLServer_SetupSSLContextByMemory)     \
  X(HP_SSLServer_AddSSLContext)               \
  X(HP_SSLServer_AddSSLContextByMemory)       \
  X(HP_SSLServer_BindSSLServerName)           \
  X(HP_SSLServer_CleanupSSLContext)           \
  X(HP_SSLServer_StartSSLHandShake)           \
  X(HP_SSLServer_SetSSLAutoHandShake)         \
  X(HP_SSLServer_IsSSLAutoHandShake)          \
  X(HP_SSLServer_GetSSLSessionInfo)           \
  X(HP_HttpServer_SendResponse)               \
  X(HP_HttpServer_SendLocalFile)              \
  X(HP_HttpServer_SendChunkData)              \
  X(HP_HttpServer_SendWSMessage)              \
  X(HP_HttpServer_Release)                    \
  X(HP_HttpServer_StartHttp)                  \
  X(HP_HttpServer_SetReleaseDelay)            \
  X(HP_HttpServer_GetReleaseDelay)            \
  X(HP_HttpServer_GetUrlFieldSet)             \
  X(HP_HttpServer_GetUrlField)                \
  X(HP_HttpServer_GetMethod)                  \
  X(HP_HttpServer_SetLocalVersion)            \
  X(HP_HttpServer_GetLocalVersion)            \
  X(HP_HttpServer_IsUpgrade)                  \
  X(HP_HttpServer_IsKeepAlive)                \
  X(HP_HttpServer_SetHttpAutoStart)           \
  X(HP_HttpServer_IsHttpAutoStart)            \
  X(HP_HttpServer_GetVersion)                 \
  X(HP_HttpServer_GetHost)                    \
  X(HP_HttpServer_GetContentLength)           \
  X(HP_HttpServer_GetContentType)             \
  X(HP_HttpServer_GetContentEncoding)         \
  X(HP_HttpServer_GetTransferEncoding)        \
  X(HP_HttpServer_GetUpgradeType)             \
  X(HP_HttpServer_GetParseErrorCode)          \
  X(HP_HttpServer_GetHeader)                  \
  X(HP_HttpServer_GetHeaders)                 \
  X(HP_HttpServer_GetAllHeaders)              \
  X(HP_HttpServer_GetAllHeaderNames)          \
  X(HP_HttpServer_GetCookie)                  \
  X(HP_HttpServer_GetAllCookies)              \
  X(HP_HttpServer_GetWSMessageState)          \
  X(Create_HP_HttpClientListener)             \
  X(Destroy_HP_HttpClientListener)            \
  X(Create_HP_HttpSyncClient)                 \
  X(Destroy_HP_HttpSyncClient)                \
  X(Create_HP_HttpsSyncClient)                \
  X(Destroy_HP_HttpsSyncClient)               \
  X(HP_Set_FN_HttpClient_OnMessageBegin)      \
  X(HP_Set_FN_HttpClient_OnStatusLine)        \
  X(HP_Set_FN_HttpClient_OnHeader)            \
  X(HP_Set_FN_HttpClient_OnHeadersComplete)   \
  X(HP_Set_FN_HttpClient_OnBody)              \
  X(HP_Set_FN_HttpClient_OnChunkHeader)       \
  X(HP_Set_FN_HttpClient_OnChunkComplete)     \
  X(HP_Set_FN_HttpClient_OnMessageComplete)   \
  X(HP_Set_FN_HttpClient_OnUpgrade)           \
  X(HP_Set_FN_HttpClient_OnParseError)        \
  X(HP_Set_FN_HttpClient_OnWSMessageHeader)   \
  X(HP_Set_FN_HttpClient_OnWSMessageBody)     \
  X(HP_Set_FN_HttpClient_OnWSMessageComplete) \
  X(HP_Set_FN_HttpClient_OnPrepareConnect)    \
  X(HP_Set_FN_HttpClient_OnHandShake)         \
  X(HP_Set_FN_HttpClient_OnSend)              \
  X(HP_Set_FN_HttpClient_OnReceive)           \
  X(HP_Set_FN_HttpClient_OnClose)             \
  X(HP_TcpClient_SetSocketBufferSize)         \
  X(HP_TcpClient_GetSocketBufferSize)         \
  X(HP_HttpSyncClient_SetConnectTimeout)      \
  X(HP_HttpSyncClient_SetRequestTimeout)      \
  X(HP_HttpSyncClient_GetConnectTimeout)      \
  X(HP_HttpSyncClient_GetRequestTimeout)      \
  X(HP_HttpSyncClient_OpenUrl)                \
  X(HP_HttpSyncClient_CleanupRequestResult)   \
  X(HP_HttpSyncClient_GetResponseBody)        \
  X(HP_SSLClient_SetupSSLContext)             \
  X(HP_SSLClient_SetupSSLContextByMemory)     \
  X(HP_SSLClient_CleanupSSLContext)           \
  X(HP_HttpClient_GetStatusCode)              \
  X(HP_HttpClient_GetHeader)                  \
  X(HP_HttpClient_GetAllHeaders)              \
  X(HP_HttpClient_GetAllCookies)              \
  X(HP_Client_SetExtra)                       \
  X(HP_Client_GetExtra)

// Holds one function pointer per entry of the two lists, each named and typed like the library's
// own declaration. Wrappers therefore call Api().Name(...) with the library's signature and test
// the pointer for null first. A name added to a list gets both a member here and a lookup in the
// binding constructor. A name that hpsocket4c.h does not declare fails to compile, because
// decltype(&::name) needs that declaration.
struct HpSocketApi {
// decltype(&::name) is the type of a pointer to the global function. The "= nullptr" default
// member initializer is why the defaulted constructor leaves every entry null and why a failed
// lookup has a defined starting value.
#define QVK_HPSOCKET_MEMBER(name) decltype(&::name) name = nullptr;
  // The binding constructor expands both lists the same way. The order here only sets the member
  // layout, because lookup goes by name.
  QVK_HPSOCKET_FUNCTIONS(QVK_HPSOCKET_MEMBER)
  QVK_HPSOCKET_SERVER_FUNCTIONS(QVK_HPSOCKET_MEMBER)
#undef QVK_HPSOCKET_MEMBER

  // Looks every function up in `binder` (which loads its file on this first use).
  explicit HpSocketApi(platform::LibraryBinder& binder);
  // A table built this way never loads the library. A wrapper given a pointer to it uses only this
  // table, so the entries a test leaves null make their methods return their empty or false
  // results.
  HpSocketApi() = default;  // every function null, for tests that set their own
};

// The file name the program binds.
inline constexpr const char* kHpSocketLibraryFile = "HPSocket4C.so";

// The functions of HPSocket4C.so in the program's folder, bound at the first call.
const HpSocketApi& DefaultHpSocketApi();

}  // namespace devtools
