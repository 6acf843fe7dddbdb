// HpHttpServer: the thin class over the HTTP server of HPSocket4C.so. One operation per
// library function; results come back unchanged. The server handle is the caller's and
// is passed first; the object keeps only the server's listener. It takes no lock,
// converts no code page but a file name's (code page 936 here, the file system's
// on the way to the library) and reports nothing. Three operations do more: the answers
// without a reason phrase take ServerReasonPhrase's, and SendFileRange streams a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devtools/hpsocket/header_pair.h"
#include "devtools/hpsocket/hp_http_agent.h"
#include "devtools/hpsocket/hp_socket_api.h"

namespace devtools {

// A server handle: 0 no server, -1 no listener could be made (from Create).
using HpServerHandle = std::intptr_t;

// The reason phrase the server sends with a status code; "***" for codes it does not
// list.
std::string ServerReasonPhrase(int statusCode);

class HpHttpServer {
 public:
  HpHttpServer() = default;  // binds HPSocket4C.so from the program's folder at first use
  explicit HpHttpServer(const HpSocketApi* api) : api_(api) {}
  HpHttpServer(const HpHttpServer&) = delete;
  HpHttpServer& operator=(const HpHttpServer&) = delete;

  bool Start(HpServerHandle server, std::optional<std::string> bindAddress, USHORT port);
  bool Stop(HpServerHandle server);
  bool Send(HpServerHandle server, HP_CONNID connectionId, const std::uint8_t* buffer, int length);
  bool SendBytes(HpServerHandle server, HP_CONNID connectionId,
                 std::span<const std::uint8_t> bytes);
  bool SendPart(HpServerHandle server, HP_CONNID connectionId, const std::uint8_t* buffer,
                int length, int offset);
  bool SendPackets(HpServerHandle server, HP_CONNID connectionId, std::vector<HpPacket>& packets);
  bool IsSecure(HpServerHandle server);
  bool Disconnect(HpServerHandle server, HP_CONNID connectionId, bool force = true);
  bool DisconnectLongConnections(HpServerHandle server, DWORD periodMs, bool force = true);
  bool DisconnectSilenceConnections(HpServerHandle server, DWORD periodMs, bool force = true);
  bool SetConnectionExtra(HpServerHandle server, HP_CONNID connectionId, std::uintptr_t extra);
  bool GetConnectionExtra(HpServerHandle server, HP_CONNID connectionId, std::uintptr_t& extra);
  bool HasStarted(HpServerHandle server);
  En_HP_ServiceState GetState(HpServerHandle server);
  En_HP_SocketError GetLastError(HpServerHandle server);
  std::string GetLastErrorDesc(HpServerHandle server);
  bool GetPendingDataLength(HpServerHandle server, HP_CONNID connectionId, int& pending);
  DWORD GetConnectionCount(HpServerHandle server);
  bool GetAllConnectionIDs(HpServerHandle server, std::vector<HP_CONNID>& ids);
  bool GetConnectPeriod(HpServerHandle server, HP_CONNID connectionId, DWORD& periodMs);
  bool GetSilencePeriod(HpServerHandle server, HP_CONNID connectionId, DWORD& periodMs);
  bool GetListenAddress(HpServerHandle server, std::string& address, USHORT& port);
  bool GetLocalAddress(HpServerHandle server, HP_CONNID connectionId, std::string& address,
                       USHORT& port);
  bool GetRemoteAddress(HpServerHandle server, HP_CONNID connectionId, std::string& address,
                        USHORT& port);
  void SetSendPolicy(HpServerHandle server, En_HP_SendPolicy policy);
  void SetOnSendSyncPolicy(HpServerHandle server, En_HP_OnSendSyncPolicy policy);
  void SetFreeSocketObjLockTime(HpServerHandle server, DWORD value);
  void SetFreeSocketObjPool(HpServerHandle server, DWORD value);
  void SetFreeBufferObjPool(HpServerHandle server, DWORD value);
  void SetFreeSocketObjHold(HpServerHandle server, DWORD value);
  void SetFreeBufferObjHold(HpServerHandle server, DWORD value);
  void SetMaxConnectionCount(HpServerHandle server, DWORD value);
  void SetWorkerThreadCount(HpServerHandle server, DWORD value);
  void SetMarkSilence(HpServerHandle server, bool markSilence);
  En_HP_SendPolicy GetSendPolicy(HpServerHandle server);
  En_HP_OnSendSyncPolicy GetOnSendSyncPolicy(HpServerHandle server);
  DWORD GetFreeSocketObjLockTime(HpServerHandle server);
  DWORD GetFreeSocketObjPool(HpServerHandle server);
  DWORD GetFreeBufferObjPool(HpServerHandle server);
  DWORD GetFreeSocketObjHold(HpServerHandle server);
  DWORD GetFreeBufferObjHold(HpServerHandle server);
  DWORD GetMaxConnectionCount(HpServerHandle server);
  DWORD GetWorkerThreadCount(HpServerHandle server);
  bool IsMarkSilence(HpServerHandle server);
  bool SetupSSLContext(HpServerHandle server, int verifyMode, const char* certificateFile,
                       const char* keyFile, const char* keyPassword, const char* caFileOrPath,
                       HP_Fn_SNI_ServerNameCallback serverNameRoutine = nullptr);
  bool SetupSSLContextByMemory(HpServerHandle server, int verifyMode, const char* certificate,
                               const char* key, const char* keyPassword, const char* caCertificate,
                               HP_Fn_SNI_ServerNameCallback serverNameRoutine = nullptr);
  int AddSSLContext(HpServerHandle server, int verifyMode, const char* certificateFile,
                    const char* keyFile, const char* keyPassword, const char* caFileOrPath);
  int AddSSLContextByMemory(HpServerHandle server, int verifyMode, const char* certificate,
                            const char* key, const char* keyPassword, const char* caCertificate);
  bool BindSSLServerName(HpServerHandle server, const char* serverName, int contextIndex);
  bool StartSSLHandShake(HpServerHandle server, HP_CONNID connectionId);
  void SetSSLAutoHandShake(HpServerHandle server, bool autoHandShake);
  bool IsSSLAutoHandShake(HpServerHandle server);
  bool GetSSLSessionInfo(HpServerHandle server, HP_CONNID connectionId, En_HP_SSLSessionInfo info,
                         void*& value);
  bool IsPauseReceive(HpServerHandle server, HP_CONNID connectionId, bool& paused);
  bool IsConnected(HpServerHandle server, HP_CONNID connectionId);
  bool PauseReceive(HpServerHandle server, HP_CONNID connectionId, bool pause = true);
  void CleanupSSLContext(HpServerHandle server);

  bool SetOnPrepareListen(HP_FN_HttpServer_OnPrepareListen routine);
  bool SetOnAccept(HP_FN_HttpServer_OnAccept routine);
  bool SetOnHandShake(HP_FN_HttpServer_OnHandShake routine);
  bool SetOnSend(HP_FN_HttpServer_OnSend routine);
  bool SetOnReceive(HP_FN_HttpServer_OnReceive routine);
  bool SetOnClose(HP_FN_HttpServer_OnClose routine);
  bool SetOnShutdown(HP_FN_HttpServer_OnShutdown routine);

  // The object's listener, made on first need; 0 when the library cannot make one.
  HP_HttpServerListener CreateListener();
  void DestroyListener();
  // A new server over the object's listener: -1 without a listener, 0 when the library
  // fails.
  HpServerHandle Create(bool isHttps = false);
  void Destroy(HpServerHandle server, bool isHttps = false);

  bool SendResponse(HpServerHandle server, HP_CONNID connectionId, USHORT statusCode,
                    std::optional<std::string> reason = std::nullopt,
                    const std::vector<HeaderPair>& headers = {},
                    std::span<const std::uint8_t> body = {});
  bool SendLocalFile(HpServerHandle server, HP_CONNID connectionId, const std::string& fileName,
                     USHORT statusCode, std::optional<std::string> reason = std::nullopt,
                     const std::vector<HeaderPair>& headers = {});
  // Answers the current request with a whole file: files below 4 MiB through the
  // library's file answer, others (and every file with `stream`) in pieces with bounded
  // memory. True once every byte has left; false for a missing file (answered 404), or
  // when the transfer broke off (the connection is then closed, as the announced length
  // can no longer be met).
  bool SendFileRange(HpServerHandle server, HP_CONNID connectionId, const std::string& fileName,
                     USHORT statusCode, std::optional<std::string> reason = std::nullopt,
                     const std::vector<HeaderPair>& headers = {}, bool stream = false);
  // Sends `length` bytes of `data` as one chunk; a length beyond the data is refused.
  bool SendChunkData(HpServerHandle server, HP_CONNID connectionId,
                     std::span<const std::uint8_t> data, int length,
                     const char* extensions = nullptr);
  bool SendWSMessage(HpServerHandle server, HP_CONNID connectionId, bool final,
                     std::uint8_t reserved, std::uint8_t operationCode,
                     std::span<const std::uint8_t> data = {}, std::uint64_t bodyLength = 0);
  bool Release(HpServerHandle server, HP_CONNID connectionId);
  void SetReleaseDelay(HpServerHandle server, DWORD delayMs);
  DWORD GetReleaseDelay(HpServerHandle server);
  USHORT GetUrlFieldSet(HpServerHandle server, HP_CONNID connectionId);
  std::string GetUrlField(HpServerHandle server, HP_CONNID connectionId, En_HP_HttpUrlField field);
  std::string GetMethod(HpServerHandle server, HP_CONNID connectionId);
  void SetLocalVersion(HpServerHandle server, En_HP_HttpVersion version);
  En_HP_HttpVersion GetLocalVersion(HpServerHandle server);
  bool IsUpgrade(HpServerHandle server, HP_CONNID connectionId);
  bool IsKeepAlive(HpServerHandle server, HP_CONNID connectionId);
  bool StartHttp(HpServerHandle server, HP_CONNID connectionId);
  void SetHttpAutoStart(HpServerHandle server, bool autoStart);
  bool IsHttpAutoStart(HpServerHandle server);
  USHORT GetVersion(HpServerHandle server, HP_CONNID connectionId);
  std::string GetHost(HpServerHandle server, HP_CONNID connectionId);
  std::uint64_t GetContentLength(HpServerHandle server, HP_CONNID connectionId);
  std::string GetContentType(HpServerHandle server, HP_CONNID connectionId);
  std::string GetContentEncoding(HpServerHandle server, HP_CONNID connectionId);
  std::string GetTransferEncoding(HpServerHandle server, HP_CONNID connectionId);
  En_HP_HttpUpgradeType GetUpgradeType(HpServerHandle server, HP_CONNID connectionId);
  USHORT GetParseErrorCode(HpServerHandle server, HP_CONNID connectionId, std::string& description);
  std::string GetHeader(HpServerHandle server, HP_CONNID connectionId, const std::string& name);
  bool GetHeaders(HpServerHandle server, HP_CONNID connectionId, const std::string& name,
                  std::vector<std::string>& values);
  bool GetAllHeaders(HpServerHandle server, HP_CONNID connectionId,
                     std::vector<HeaderPair>& headers);
  bool GetAllHeaderNames(HpServerHandle server, HP_CONNID connectionId,
                         std::vector<std::string>& names);
  std::string GetCookie(HpServerHandle server, HP_CONNID connectionId, const std::string& name);
  bool GetAllCookies(HpServerHandle server, HP_CONNID connectionId,
                     std::vector<HeaderPair>& cookies);
  bool GetWSMessageState(HpServerHandle server, HP_CONNID connectionId, bool& final,
                         std::uint8_t& reserved, std::uint8_t& operationCode,
                         const std::uint8_t*& mask, std::uint64_t& bodyLength,
                         std::uint64_t& bodyRemain);

  bool SetOnMessageBegin(HP_FN_HttpServer_OnMessageBegin routine);
  bool SetOnRequestLine(HP_FN_HttpServer_OnRequestLine routine);
  bool SetOnHeader(HP_FN_HttpServer_OnHeader routine);
  bool SetOnHeadersComplete(HP_FN_HttpServer_OnHeadersComplete routine);
  bool SetOnBody(HP_FN_HttpServer_OnBody routine);
  bool SetOnChunkHeader(HP_FN_HttpServer_OnChunkHeader routine);
  bool SetOnChunkComplete(HP_FN_HttpServer_OnChunkComplete routine);
  bool SetOnMessageComplete(HP_FN_HttpServer_OnMessageComplete routine);
  bool SetOnUpgrade(HP_FN_HttpServer_OnUpgrade routine);
  bool SetOnParseError(HP_FN_HttpServer_OnParseError routine);
  bool SetOnWSMessageHeader(HP_FN_HttpServer_OnWSMessageHeader routine);
  bool SetOnWSMessageBody(HP_FN_HttpServer_OnWSMessageBody routine);
  bool SetOnWSMessageComplete(HP_FN_HttpServer_OnWSMessageComplete routine);

  HP_HttpServerListener Listener() const { return listener_; }

 private:
  const HpSocketApi& Api() const { return api_ ? *api_ : DefaultHpSocketApi(); }
  template <typename Fn, typename Routine>
  bool SetListenerRoutine(Fn* setter, Routine routine);

  HP_HttpServerListener listener_ = nullptr;
  const HpSocketApi* api_ = nullptr;  // null: the program's HPSocket4C.so
};

}  // namespace devtools
