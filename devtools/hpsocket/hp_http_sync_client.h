// HpHttpSyncClient: the class over the synchronous HTTP and HTTPS clients of
// HPSocket4C.so. It holds one client of each kind on one listener, picks one by the
// URL's scheme, keeps the request's method, URL and headers, sends and reads the
// answer. HpSyncRequest makes one whole request with it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devtools/hpsocket/header_pair.h"
#include "devtools/hpsocket/hp_socket_api.h"

namespace devtools {

class HpHttpSyncClient {
 public:
  HpHttpSyncClient() = default;  // binds HPSocket4C.so from the program's folder at first use
  explicit HpHttpSyncClient(const HpSocketApi* api) : api_(api) {}
  ~HpHttpSyncClient() { Destroy(); }
  // The object owns its library clients: a copy would destroy them a second time.
  HpHttpSyncClient(const HpHttpSyncClient&) = delete;
  HpHttpSyncClient& operator=(const HpHttpSyncClient&) = delete;

  // Makes the listener and both clients once (30 s time-outs, 4 MiB buffers, the HTTPS
  // client verifying chain and host name against the system's trusted authorities).
  bool Init();
  void Destroy();
  void SetSocketBufferSize(int bytes);
  void SetConnectTimeout(int ms);
  int GetConnectTimeout() const { return connectTimeoutMs_; }
  void SetRequestTimeout(int ms);
  int GetRequestTimeout() const { return requestTimeoutMs_; }
  // Chooses the HTTPS client for "https://" URLs, else the plain one; forgets the
  // headers of an earlier request.
  bool Open(const std::string& method, const std::string& url);
  // Replaces the value of the header of exactly that name, else appends it.
  void SetHeader(const std::string& name, const std::string& value);
  // Non-zero once an answer (any status) was read.
  int Send(std::span<const std::uint8_t> body = {});
  std::vector<std::uint8_t> GetResponseBody();
  // The body up to its first NUL; with `convert`, from UTF-8 to code page 936.
  std::string GetResponseText(bool convert);
  int SetupSSLContext(int verifyMode, const char* certificateFile, const char* keyFile,
                      const char* keyPassword, const char* caFileOrPath);
  void CleanupSSLContext();
  int GetAllHeaders(std::vector<HeaderPair>& headers);
  std::string GetHeader(const std::string& name);
  void SetExtra(std::uintptr_t value);
  std::uintptr_t GetExtra();
  int GetAllCookies(std::vector<HeaderPair>& cookies);
  std::string GetCookie(const std::string& name);
  int GetStatusCode();

  // Listener routines, in the library's order; the client calls none of them.
  void SetOnMessageBegin(HP_FN_HttpClient_OnMessageBegin routine);
  void SetOnStatusLine(HP_FN_HttpClient_OnStatusLine routine);
  void SetOnHeader(HP_FN_HttpClient_OnHeader routine);
  void SetOnHeadersComplete(HP_FN_HttpClient_OnHeadersComplete routine);
  void SetOnBody(HP_FN_HttpClient_OnBody routine);
  void SetOnChunkHeader(HP_FN_HttpClient_OnChunkHeader routine);
  void SetOnChunkComplete(HP_FN_HttpClient_OnChunkComplete routine);
  void SetOnMessageComplete(HP_FN_HttpClient_OnMessageComplete routine);
  void SetOnUpgrade(HP_FN_HttpClient_OnUpgrade routine);
  void SetOnParseError(HP_FN_HttpClient_OnParseError routine);
  void SetOnWSMessageHeader(HP_FN_HttpClient_OnWSMessageHeader routine);
  void SetOnWSMessageBody(HP_FN_HttpClient_OnWSMessageBody routine);
  void SetOnWSMessageComplete(HP_FN_HttpClient_OnWSMessageComplete routine);
  void SetOnPrepareConnect(HP_FN_HttpClient_OnPrepareConnect routine);
  void SetOnHandShake(HP_FN_HttpClient_OnHandShake routine);
  void SetOnSend(HP_FN_HttpClient_OnSend routine);
  void SetOnReceive(HP_FN_HttpClient_OnReceive routine);
  void SetOnClose(HP_FN_HttpClient_OnClose routine);

  HP_HttpSyncClient ActiveClient() const { return activeClient_; }
  HP_HttpSyncClient HttpsClient() const { return httpsClient_; }
  HP_HttpSyncClient HttpClient() const { return httpClient_; }
  const std::string& Method() const { return method_; }
  const std::string& Url() const { return url_; }
  const std::vector<HeaderPair>& Headers() const { return headers_; }

 private:
  const HpSocketApi& Api() const { return api_ ? *api_ : DefaultHpSocketApi(); }

  HP_HttpSyncClient activeClient_ = nullptr;
  std::string url_;
  std::string method_;
  std::vector<HeaderPair> headers_;
  HP_HttpSyncClient httpsClient_ = nullptr;
  HP_HttpSyncClient httpClient_ = nullptr;
  int connectTimeoutMs_ = 0;
  int requestTimeoutMs_ = 0;
  HP_HttpClientListener listener_ = nullptr;
  const HpSocketApi* api_ = nullptr;  // null: the program's HPSocket4C.so
};

// One request: "PUT" when `method` is not empty, "GET" when it is, with a browser's
// user agent and no body. The answer's body as code page 936 text when the status is
// 200; an empty text for every other status and every failure.
std::string HpSyncRequest(const std::string& url, const std::string& method,
                          const HpSocketApi* api = nullptr);

}  // namespace devtools
