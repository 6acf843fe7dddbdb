// The synchronous HTTP and HTTPS client: one request at a time on the caller's thread,
// with a time-out for connecting and one for the exchange. A kept-alive connection is
// reused for the next request to the same host and port.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libs/hpsocket4c/hpsocket4c.h"
#include "libs/hpsocket4c/tls.h"

namespace hpsocket4c {

// The routines a caller may register; the synchronous client keeps but calls none.
struct ClientListener {
  std::atomic<HP_FN_HttpClient_OnMessageBegin> onMessageBegin{nullptr};
  std::atomic<HP_FN_HttpClient_OnStatusLine> onStatusLine{nullptr};
  std::atomic<HP_FN_HttpClient_OnHeader> onHeader{nullptr};
  std::atomic<HP_FN_HttpClient_OnHeadersComplete> onHeadersComplete{nullptr};
  std::atomic<HP_FN_HttpClient_OnBody> onBody{nullptr};
  std::atomic<HP_FN_HttpClient_OnChunkHeader> onChunkHeader{nullptr};
  std::atomic<HP_FN_HttpClient_OnChunkComplete> onChunkComplete{nullptr};
  std::atomic<HP_FN_HttpClient_OnMessageComplete> onMessageComplete{nullptr};
  std::atomic<HP_FN_HttpClient_OnUpgrade> onUpgrade{nullptr};
  std::atomic<HP_FN_HttpClient_OnParseError> onParseError{nullptr};
  std::atomic<HP_FN_HttpClient_OnWSMessageHeader> onWSMessageHeader{nullptr};
  std::atomic<HP_FN_HttpClient_OnWSMessageBody> onWSMessageBody{nullptr};
  std::atomic<HP_FN_HttpClient_OnWSMessageComplete> onWSMessageComplete{nullptr};
  std::atomic<HP_FN_HttpClient_OnPrepareConnect> onPrepareConnect{nullptr};
  std::atomic<HP_FN_HttpClient_OnHandShake> onHandShake{nullptr};
  std::atomic<HP_FN_HttpClient_OnSend> onSend{nullptr};
  std::atomic<HP_FN_HttpClient_OnReceive> onReceive{nullptr};
  std::atomic<HP_FN_HttpClient_OnClose> onClose{nullptr};
};

class SyncClient {
 public:
  explicit SyncClient(bool secure) : secure_(secure) {}
  ~SyncClient();
  SyncClient(const SyncClient&) = delete;
  SyncClient& operator=(const SyncClient&) = delete;

  bool Secure() const { return secure_; }

  BOOL OpenUrl(LPCSTR method, LPCSTR url, const HP_THeader* headers, int headerCount,
               const BYTE* body, int length, BOOL forceReconnect);
  void CleanupResult();

  BOOL SetupTls(int verifyMode, const char* certificate, const char* key, const char* password,
                const char* ca, bool byMemory);
  void CleanupTls();

  // The last answer; guarded so that a getter on another thread reads a whole state.
  USHORT StatusCode();
  bool Body(LPCBYTE* body, int* length);
  LPCSTR HeaderValue(const char* name);
  DWORD AllHeaders(HP_THeader* headers, DWORD capacity);
  DWORD AllCookies(HP_TCookie* cookies, DWORD capacity);

  std::atomic<DWORD> connectTimeoutMs{30000};
  std::atomic<DWORD> requestTimeoutMs{30000};
  std::atomic<DWORD> socketBufferSize{4096};
  std::atomic<PVOID> extra{nullptr};

 private:
  using Clock = std::chrono::steady_clock;
  using NameValue = std::pair<std::string, std::string>;

  bool Connect(const std::string& host, USHORT port, Clock::time_point deadline);
  bool Exchange(const std::string& request, bool headOnly, Clock::time_point deadline,
                bool* keepAlive);
  void Disconnect();
  // Runs the io_context until `done` or the deadline; on time-out the connection is
  // closed and the pending operation finishes as aborted. False on time-out.
  bool RunUntil(const bool& done, Clock::time_point deadline,
                const std::function<void()>& cancel = nullptr);

  const bool secure_;
  std::mutex callMutex_;  // one request at a time
  boost::asio::io_context io_;
  std::unique_ptr<TransportStream> stream_;
  std::string connectedHost_;
  USHORT connectedPort_ = 0;
  std::shared_ptr<TlsContext> tls_;
  bool verifyHost_ = false;

  std::mutex resultMutex_;
  USHORT status_ = 0;
  std::vector<NameValue> headers_;
  std::vector<NameValue> cookies_;
  std::string body_;
};

}  // namespace hpsocket4c
