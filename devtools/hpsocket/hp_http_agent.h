// HpHttpAgent: the thin class over the HTTP agent of HPSocket4C.so. One operation per
// library function; results come back unchanged. The agent handle is the caller's and
// is passed first; the object keeps only the agent's listener. It takes no lock,
// converts no code page but a file name's (code page 936 here, the file system's
// on the way to the library) and reports nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devtools/hpsocket/header_pair.h"
#include "devtools/hpsocket/hp_socket_api.h"

namespace devtools {

// An agent handle: 0 no agent, -1 no listener could be made (from Create).
using HpAgentHandle = std::intptr_t;

// One buffer of HpHttpAgent::SendPackets.
struct HpPacket {
  std::int32_t length = 0;  // bytes of `data` to send; at most data.size()
  std::vector<std::uint8_t> data;
};

using HpWsMask = std::array<std::uint8_t, 4>;

// Most operations take the agent handle first. The object itself holds only the API table pointer
// and the one listener that every agent it creates shares.
class HpHttpAgent {
 public:
  HpHttpAgent() = default;  // binds HPSocket4C.so from the program's folder at first use
  // api has to outlive this object because Api() dereferences it on every call; a null api selects
  // the default table.
  explicit HpHttpAgent(const HpSocketApi* api) : api_(api) {}
  // Not copyable: a copy would hold the same listener_ handle, and DestroyListener on either
  // object would leave the other holding a destroyed listener.
  HpHttpAgent(const HpHttpAgent&) = delete;
  HpHttpAgent& operator=(const HpHttpAgent&) = delete;

  bool Start(HpAgentHandle agent, std::optional<std::string> bindAddress = std::nullopt,
             bool asyncConnect = true);
  bool Stop(HpAgentHandle agent);
  // extra and the local address and port are optional. The library sets connectionId; it is left
  // unchanged when the function is absent.
  bool Connect(HpAgentHandle agent, const std::string& remoteAddress, USHORT port,
               HP_CONNID& connectionId, std::uintptr_t extra = 0,
               const char* localAddress = nullptr, USHORT localPort = 0);
  // buffer is not checked against length; use SendBytes to have a span's size checked first.
  bool Send(HpAgentHandle agent, HP_CONNID connectionId, const std::uint8_t* buffer, int length);
  // Refuses spans larger than INT32_MAX bytes, then forwards to Send.
  bool SendBytes(HpAgentHandle agent, HP_CONNID connectionId, std::span<const std::uint8_t> bytes);
  // offset is forwarded unchanged.
  bool SendPart(HpAgentHandle agent, HP_CONNID connectionId, const std::uint8_t* buffer, int length,
                int offset);
  // Taken by non-const reference and handed on to detail::SendPacketsVia.
  bool SendPackets(HpAgentHandle agent, HP_CONNID connectionId, std::vector<HpPacket>& packets);
  // force defaults to true here and in the two bulk disconnects below.
  bool Disconnect(HpAgentHandle agent, HP_CONNID connectionId, bool force = true);
  bool DisconnectLongConnections(HpAgentHandle agent, DWORD periodMs, bool force = true);
  bool DisconnectSilenceConnections(HpAgentHandle agent, DWORD periodMs, bool force = true);
  bool SetConnectionExtra(HpAgentHandle agent, HP_CONNID connectionId, std::uintptr_t extra);
  bool GetConnectionExtra(HpAgentHandle agent, HP_CONNID connectionId, std::uintptr_t& extra);
  bool HasStarted(HpAgentHandle agent);
  // Returns SS_STOPPED when the library lacks the function.
  En_HP_ServiceState GetState(HpAgentHandle agent);
  DWORD GetConnectionCount(HpAgentHandle agent);
  bool GetAllConnectionIDs(HpAgentHandle agent, std::vector<HP_CONNID>& ids);
  bool GetConnectPeriod(HpAgentHandle agent, HP_CONNID connectionId, DWORD& periodMs);
  bool GetSilencePeriod(HpAgentHandle agent, HP_CONNID connectionId, DWORD& periodMs);
  // A single call with a 50-character buffer; address is empty when the call fails.
  bool GetLocalAddress(HpAgentHandle agent, HP_CONNID connectionId, std::string& address,
                       USHORT& port);
  // Goes through detail::TwoPassAddress. Returns false without touching address or port when the
  // function is absent.
  bool GetRemoteAddress(HpAgentHandle agent, HP_CONNID connectionId, std::string& address,
                        USHORT& port);
  bool GetRemoteHost(HpAgentHandle agent, HP_CONNID connectionId, std::string& host, USHORT& port);
  En_HP_SocketError GetLastError(HpAgentHandle agent);
  // Empty when the function is absent.
  std::string GetLastErrorDesc(HpAgentHandle agent);
  bool GetPendingDataLength(HpAgentHandle agent, HP_CONNID connectionId, int& pending);
  // Each setter does nothing when its function is absent, and the matching getter below then
  // returns the type's zero value.
  void SetSendPolicy(HpAgentHandle agent, En_HP_SendPolicy policy);
  void SetOnSendSyncPolicy(HpAgentHandle agent, En_HP_OnSendSyncPolicy policy);
  void SetFreeSocketObjLockTime(HpAgentHandle agent, DWORD value);
  void SetFreeSocketObjPool(HpAgentHandle agent, DWORD value);
  void SetFreeBufferObjPool(HpAgentHandle agent, DWORD value);
  void SetFreeSocketObjHold(HpAgentHandle agent, DWORD value);
  void SetFreeBufferObjHold(HpAgentHandle agent, DWORD value);
  void SetMaxConnectionCount(HpAgentHandle agent, DWORD value);
  void SetWorkerThreadCount(HpAgentHandle agent, DWORD value);
  void SetMarkSilence(HpAgentHandle agent, bool markSilence);
  En_HP_SendPolicy GetSendPolicy(HpAgentHandle agent);
  En_HP_OnSendSyncPolicy GetOnSendSyncPolicy(HpAgentHandle agent);
  DWORD GetFreeSocketObjLockTime(HpAgentHandle agent);
  DWORD GetFreeSocketObjPool(HpAgentHandle agent);
  DWORD GetFreeBufferObjPool(HpAgentHandle agent);
  DWORD GetFreeSocketObjHold(HpAgentHandle agent);
  DWORD GetFreeBufferObjHold(HpAgentHandle agent);
  DWORD GetMaxConnectionCount(HpAgentHandle agent);
  DWORD GetWorkerThreadCount(HpAgentHandle agent);
  bool IsMarkSilence(HpAgentHandle agent);
  bool IsSecure(HpAgentHandle agent);
  bool SetupSSLContext(HpAgentHandle agent, int verifyMode, const char* certificateFile,
                       const char* keyFile, const char* keyPassword, const char* caFileOrPath);
  bool SetupSSLContextByMemory(HpAgentHandle agent, int verifyMode, const char* certificate,
                               const char* key, const char* keyPassword, const char* caCertificate);
  // Returns false before this object has made its listener or when the function is absent;
  // otherwise true, whatever the library did.
  bool CleanupSSLContext(HpAgentHandle agent);
  bool StartSSLHandShake(HpAgentHandle agent, HP_CONNID connectionId);
  void SetSSLAutoHandShake(HpAgentHandle agent, bool autoHandShake);
  bool IsSSLAutoHandShake(HpAgentHandle agent);
  bool GetSSLSessionInfo(HpAgentHandle agent, HP_CONNID connectionId, En_HP_SSLSessionInfo info,
                         void*& value);
  bool IsPauseReceive(HpAgentHandle agent, HP_CONNID connectionId, bool& paused);
  bool IsConnected(HpAgentHandle agent, HP_CONNID connectionId);
  bool PauseReceive(HpAgentHandle agent, HP_CONNID connectionId, bool pause = true);
  // Receiving a plain WebSocket connection on the calling thread while it waits
  // (the library's own addition, see hpsocket4c.h): take, receive (an
  // En_HP_CallerReceiveResult; CRR_ENDED without the function), give back.
  bool TakeReceive(HpAgentHandle agent, HP_CONNID connectionId);
  int ReceiveOnCaller(HpAgentHandle agent, HP_CONNID connectionId, DWORD waitMs);
  bool ReleaseReceive(HpAgentHandle agent, HP_CONNID connectionId);
  // Returns nothing, so a missing function goes unnoticed.
  void WakeReceivers(HpAgentHandle agent);

  // Each routine setter makes the listener if needed. It returns false when the listener cannot be
  // made or the library lacks that setter.
  bool SetOnPrepareConnect(HP_FN_HttpAgent_OnPrepareConnect routine);
  bool SetOnConnect(HP_FN_HttpAgent_OnConnect routine);
  bool SetOnHandShake(HP_FN_HttpAgent_OnHandShake routine);
  bool SetOnSend(HP_FN_HttpAgent_OnSend routine);
  bool SetOnReceive(HP_FN_HttpAgent_OnReceive routine);
  bool SetOnClose(HP_FN_HttpAgent_OnClose routine);
  bool SetOnShutdown(HP_FN_HttpAgent_OnShutdown routine);

  // The object's listener, made on first need; 0 when the library cannot make one.
  HP_HttpAgentListener CreateListener();
  // Clears listener_ even without a destroy function, so a later CreateListener makes a new one.
  void DestroyListener();
  // A new agent over the object's listener: -1 without a listener, 0 when the library
  // fails.
  HpAgentHandle Create(bool isHttps = false);
  // isHttps must match the value given to Create so the matching destroy function is used; a
  // handle of 0 is ignored.
  void Destroy(HpAgentHandle agent, bool isHttps = false);

  // Headers are turned into a pair array for the call; a body over INT32_MAX bytes is refused.
  bool SendRequest(HpAgentHandle agent, HP_CONNID connectionId, const std::string& method,
                   const std::string& path, const std::vector<HeaderPair>& headers = {},
                   std::span<const std::uint8_t> body = {});
  // Only fileName is converted for the file system; the other texts pass through as given.
  bool SendLocalFile(HpAgentHandle agent, HP_CONNID connectionId, const std::string& fileName,
                     const std::string& method, const std::string& path,
                     const std::vector<HeaderPair>& headers = {});
  bool SendPost(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path,
                const std::vector<HeaderPair>& headers = {},
                std::span<const std::uint8_t> body = {});
  bool SendPut(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path,
               const std::vector<HeaderPair>& headers = {},
               std::span<const std::uint8_t> body = {});
  bool SendPatch(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path,
                 const std::vector<HeaderPair>& headers = {},
                 std::span<const std::uint8_t> body = {});
  bool SendGet(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path,
               const std::vector<HeaderPair>& headers = {});
  bool SendDelete(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path,
                  const std::vector<HeaderPair>& headers = {});
  bool SendHead(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path,
                const std::vector<HeaderPair>& headers = {});
  bool SendTrace(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path,
                 const std::vector<HeaderPair>& headers = {});
  bool SendOptions(HpAgentHandle agent, HP_CONNID connectionId, const std::string& path,
                   const std::vector<HeaderPair>& headers = {});
  // host is passed in the path position of the library call.
  bool SendConnect(HpAgentHandle agent, HP_CONNID connectionId, const std::string& host,
                   const std::vector<HeaderPair>& headers = {});
  // Sends `length` bytes of `data` as one chunk; a length beyond the data is refused.
  bool SendChunkData(HpAgentHandle agent, HP_CONNID connectionId,
                     std::span<const std::uint8_t> data, int length,
                     const char* extensions = nullptr);
  // One frame; no mask sends it unmasked; a body length of 0 is the data's length.
  bool SendWSMessage(HpAgentHandle agent, HP_CONNID connectionId, bool final, std::uint8_t reserved,
                     std::uint8_t operationCode, const HpWsMask* mask = nullptr,
                     std::span<const std::uint8_t> data = {}, std::uint64_t bodyLength = 0);
  bool StartHttp(HpAgentHandle agent, HP_CONNID connectionId);
  void SetHttpAutoStart(HpAgentHandle agent, bool autoStart);
  bool IsHttpAutoStart(HpAgentHandle agent);
  // Returns 0 when the function is absent.
  USHORT GetStatusCode(HpAgentHandle agent, HP_CONNID connectionId);
  void SetLocalVersion(HpAgentHandle agent, En_HP_HttpVersion version);
  En_HP_HttpVersion GetLocalVersion(HpAgentHandle agent);
  bool IsUpgrade(HpAgentHandle agent, HP_CONNID connectionId);
  bool IsKeepAlive(HpAgentHandle agent, HP_CONNID connectionId);
  // This method and GetContentLength both return 0 when the function is absent.
  USHORT GetVersion(HpAgentHandle agent, HP_CONNID connectionId);
  std::uint64_t GetContentLength(HpAgentHandle agent, HP_CONNID connectionId);
  std::string GetContentType(HpAgentHandle agent, HP_CONNID connectionId);
  std::string GetContentEncoding(HpAgentHandle agent, HP_CONNID connectionId);
  std::string GetTransferEncoding(HpAgentHandle agent, HP_CONNID connectionId);
  En_HP_HttpUpgradeType GetUpgradeType(HpAgentHandle agent, HP_CONNID connectionId);
  // description is an out parameter passed on to detail::ParseErrorCodeVia.
  USHORT GetParseErrorCode(HpAgentHandle agent, HP_CONNID connectionId, std::string& description);
  // Shares detail::ValueByNameVia with GetCookie.
  std::string GetHeader(HpAgentHandle agent, HP_CONNID connectionId, const std::string& name);
  bool GetHeaders(HpAgentHandle agent, HP_CONNID connectionId, const std::string& name,
                  std::vector<std::string>& values);
  bool GetAllHeaders(HpAgentHandle agent, HP_CONNID connectionId, std::vector<HeaderPair>& headers);
  bool GetAllHeaderNames(HpAgentHandle agent, HP_CONNID connectionId,
                         std::vector<std::string>& names);
  std::string GetCookie(HpAgentHandle agent, HP_CONNID connectionId, const std::string& name);
  bool GetAllCookies(HpAgentHandle agent, HP_CONNID connectionId, std::vector<HeaderPair>& cookies);
  void SetUseCookie(HpAgentHandle agent, bool useCookie);
  bool IsUseCookie(HpAgentHandle agent);
  // mask comes back as a pointer rather than as an HpWsMask copy.
  bool GetWSMessageState(HpAgentHandle agent, HP_CONNID connectionId, bool& final,
                         std::uint8_t& reserved, std::uint8_t& operationCode,
                         const std::uint8_t*& mask, std::uint64_t& bodyLength,
                         std::uint64_t& bodyRemain);

  bool SetOnMessageBegin(HP_FN_HttpAgent_OnMessageBegin routine);
  bool SetOnStatusLine(HP_FN_HttpAgent_OnStatusLine routine);
  bool SetOnHeader(HP_FN_HttpAgent_OnHeader routine);
  bool SetOnHeadersComplete(HP_FN_HttpAgent_OnHeadersComplete routine);
  bool SetOnBody(HP_FN_HttpAgent_OnBody routine);
  bool SetOnChunkHeader(HP_FN_HttpAgent_OnChunkHeader routine);
  bool SetOnChunkComplete(HP_FN_HttpAgent_OnChunkComplete routine);
  bool SetOnMessageComplete(HP_FN_HttpAgent_OnMessageComplete routine);
  bool SetOnUpgrade(HP_FN_HttpAgent_OnUpgrade routine);
  bool SetOnParseError(HP_FN_HttpAgent_OnParseError routine);
  bool SetOnWSMessageHeader(HP_FN_HttpAgent_OnWSMessageHeader routine);
  bool SetOnWSMessageBody(HP_FN_HttpAgent_OnWSMessageBody routine);
  bool SetOnWSMessageComplete(HP_FN_HttpAgent_OnWSMessageComplete routine);

  // The listener as made so far: null before the first successful CreateListener and after
  // DestroyListener.
  HP_HttpAgentListener Listener() const { return listener_; }

 private:
  // Resolved on every call, so a null api_ always means the default table.
  const HpSocketApi& Api() const { return api_ ? *api_ : DefaultHpSocketApi(); }
  // Makes the listener first, then installs routine through setter; returns false if either is
  // missing.
  template <typename Fn, typename Routine>
  bool SetListenerRoutine(Fn* setter, Routine routine);

  // Made lazily by CreateListener, shared by every agent Create makes, and cleared by
  // DestroyListener.
  HP_HttpAgentListener listener_ = nullptr;
  const HpSocketApi* api_ = nullptr;  // null: the program's HPSocket4C.so
};

}  // namespace devtools
