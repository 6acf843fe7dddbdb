/*
 * Runs HTTP requests through a pair of synchronous library clients, one plain and one HTTPS, that
 * share one listener. Init creates the listener and both clients on first use and applies the
 * default time-outs, buffer size and peer verification. Open picks the active client by the URL's
 * scheme and clears the stored headers, SetHeader collects headers, and Send hands the method,
 * URL, headers and body to the library in one call. Configuring setters act on both clients, while
 * Send and the readers use activeClient_, which stays null until Open has run. A library function
 * the binding lacks makes its method return an empty, zero or false result.
 */
#include "devtools/hpsocket/hp_http_sync_client.h"

#include "devtools/hpsocket/hp_call_support.h"
#include "platform/codepage.h"

namespace devtools {

namespace {

// 30 s; Init applies it to both the connect and the request time-out.
constexpr int kDefaultTimeoutMs = 30000;
// 4 MiB (4 * 1024 * 1024); Init sets it as the socket buffer size of both clients.
constexpr int kSocketBufferBytes = 4194304;
// A browser's user agent, which HpSyncRequest sends as the only header of its request.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/87.0.4280.66 Safari/537.36";

}  // namespace

// The listener comes first because both clients are created over it. Without the listener nothing
// else is tried and Init returns false. Success depends only on the plain client, whatever
// happened to the HTTPS one.
bool HpHttpSyncClient::Init() {
  if (!listener_) {
    if (auto fn = Api().Create_HP_HttpClientListener) listener_ = fn();
    if (!listener_) return false;
  }
  // Once the plain client exists, Init returns at once, so the defaults below are applied only
  // when the clients are made.
  if (httpClient_) return true;
  if (auto fn = Api().Create_HP_HttpsSyncClient) httpsClient_ = fn(listener_);
  if (auto fn = Api().Create_HP_HttpSyncClient) httpClient_ = fn(listener_);
  // These setters act on whichever clients now exist, so they must follow creation; they also
  // store 30000 in both time-out fields.
  SetConnectTimeout(kDefaultTimeoutMs);
  SetRequestTimeout(kDefaultTimeoutMs);
  SetSocketBufferSize(kSocketBufferBytes);
  // Peers are verified: chain and host name, against the system's authorities.
  SetupSSLContext(SSL_VM_PEER, nullptr, nullptr, nullptr, nullptr);
  return httpClient_ != nullptr;
}

// Order matters here: the SSL context is cleaned while the HTTPS client still exists, and both
// clients go before the listener they were made over. Each handle is nulled once destroyed, so the
// destructor's second call does nothing. activeClient_ only aliases one of the two clients, so it
// is cleared, not destroyed. A later Open runs Init and builds everything again.
void HpHttpSyncClient::Destroy() {
  CleanupSSLContext();
  if (httpsClient_) {
    if (auto fn = Api().Destroy_HP_HttpsSyncClient) fn(httpsClient_);
    httpsClient_ = nullptr;
  }
  if (httpClient_) {
    if (auto fn = Api().Destroy_HP_HttpSyncClient) fn(httpClient_);
    httpClient_ = nullptr;
  }
  if (listener_) {
    if (auto fn = Api().Destroy_HP_HttpClientListener) fn(listener_);
    listener_ = nullptr;
  }
  activeClient_ = nullptr;
  headers_.clear();
}

// The size is not stored in the object, so calling this before Init has no lasting effect.
void HpHttpSyncClient::SetSocketBufferSize(int bytes) {
  auto fn = Api().HP_TcpClient_SetSocketBufferSize;
  if (!fn) return;
  if (httpsClient_) fn(httpsClient_, static_cast<DWORD>(bytes));
  if (httpClient_) fn(httpClient_, static_cast<DWORD>(bytes));
}

// The field is updated even when no client exists or the function is missing, so the getter
// reports the last value asked for.
void HpHttpSyncClient::SetConnectTimeout(int ms) {
  if (auto fn = Api().HP_HttpSyncClient_SetConnectTimeout) {
    if (httpsClient_) fn(httpsClient_, static_cast<DWORD>(ms));
    if (httpClient_) fn(httpClient_, static_cast<DWORD>(ms));
  }
  connectTimeoutMs_ = ms;
}

void HpHttpSyncClient::SetRequestTimeout(int ms) {
  if (auto fn = Api().HP_HttpSyncClient_SetRequestTimeout) {
    if (httpsClient_) fn(httpsClient_, static_cast<DWORD>(ms));
    if (httpClient_) fn(httpClient_, static_cast<DWORD>(ms));
  }
  requestTimeoutMs_ = ms;
}

bool HpHttpSyncClient::Open(const std::string& method, const std::string& url) {
  if (!Init()) return false;
  activeClient_ = url.rfind("https://", 0) == 0 ? httpsClient_ : httpClient_;
  url_ = url;
  method_ = method;
  headers_.clear();
  return activeClient_ != nullptr;
}

// Names are compared exactly, so "User-Agent" and "user-agent" end up as two separate entries.
void HpHttpSyncClient::SetHeader(const std::string& name, const std::string& value) {
  for (auto& header : headers_) {
    if (header.name == name) {
      header.value = value;
      return;
    }
  }
  headers_.push_back({name, value});
}

// The library takes the body length as an int, so a body over INT32_MAX bytes gives 0 without a
// call. pairs stays alive for the whole call.
int HpHttpSyncClient::Send(std::span<const std::uint8_t> body) {
  auto fn = Api().HP_HttpSyncClient_OpenUrl;
  if (!fn || body.size() > static_cast<size_t>(INT32_MAX)) return 0;
  const auto pairs = detail::PairArray(headers_);
  return fn(activeClient_, method_.c_str(), url_.c_str(), detail::ArrayOrNull(pairs),
            static_cast<int>(pairs.size()), detail::BytesOrNull(body),
            static_cast<int>(body.size()), FALSE);
}

// The bytes are copied into a new vector. A missing function, a failed call, a null pointer or a
// length of zero or less all give an empty body.
std::vector<std::uint8_t> HpHttpSyncClient::GetResponseBody() {
  auto fn = Api().HP_HttpSyncClient_GetResponseBody;
  LPCBYTE data = nullptr;
  int length = 0;
  if (!fn || !fn(activeClient_, &data, &length) || !data || length <= 0) return {};
  return std::vector<std::uint8_t>(data, data + length);
}

// The text is cut before conversion: the bytes "ab\0cd" give "ab".
std::string HpHttpSyncClient::GetResponseText(bool convert) {
  const auto body = GetResponseBody();
  std::string text(body.begin(), body.end());
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return convert ? platform::Utf8ToGbk(text) : text;
}

// This acts on httpsClient_ whichever client is active; Init calls it even when that client could
// not be made. Returns FALSE when the function is missing.
int HpHttpSyncClient::SetupSSLContext(int verifyMode, const char* certificateFile,
                                      const char* keyFile, const char* keyPassword,
                                      const char* caFileOrPath) {
  auto fn = Api().HP_SSLClient_SetupSSLContext;
  return fn ? fn(httpsClient_, verifyMode, certificateFile, keyFile, keyPassword, caFileOrPath)
            : FALSE;
}

// Returns at once without an HTTPS client, so Destroy can call it again and again.
void HpHttpSyncClient::CleanupSSLContext() {
  if (!httpsClient_) return;
  if (auto fn = Api().HP_SSLClient_CleanupSSLContext) fn(httpsClient_);
}

// Clears the output only when the function is missing; otherwise detail::TwoPassPairs drives the
// lambda, which reads from activeClient_, and its result is returned.
int HpHttpSyncClient::GetAllHeaders(std::vector<HeaderPair>& headers) {
  auto fn = Api().HP_HttpClient_GetAllHeaders;
  if (!fn) {
    headers.clear();
    return FALSE;
  }
  return detail::TwoPassPairs(
      [&](HP_THeader* array, DWORD* count) { return fn(activeClient_, array, count); }, headers);
}

// An absent header and a failed call both give an empty string.
std::string HpHttpSyncClient::GetHeader(const std::string& name) {
  auto fn = Api().HP_HttpClient_GetHeader;
  LPCSTR value = nullptr;
  if (!fn || !fn(activeClient_, name.c_str(), &value)) return std::string();
  return detail::CopyText(value);
}

// The value is set on both clients, so it is there whichever client Open picks; before Init it is
// dropped.
void HpHttpSyncClient::SetExtra(std::uintptr_t value) {
  auto fn = Api().HP_Client_SetExtra;
  if (!fn) return;
  if (httpsClient_) fn(httpsClient_, reinterpret_cast<PVOID>(value));
  if (httpClient_) fn(httpClient_, reinterpret_cast<PVOID>(value));
}

std::uintptr_t HpHttpSyncClient::GetExtra() {
  auto fn = Api().HP_Client_GetExtra;
  return fn ? reinterpret_cast<std::uintptr_t>(fn(activeClient_)) : 0;
}

int HpHttpSyncClient::GetAllCookies(std::vector<HeaderPair>& cookies) {
  auto fn = Api().HP_HttpClient_GetAllCookies;
  if (!fn) {
    cookies.clear();
    return FALSE;
  }
  return detail::TwoPassPairs(
      [&](HP_TCookie* array, DWORD* count) { return fn(activeClient_, array, count); }, cookies);
}

// GetAllCookies' result is ignored; a fresh local list that was left unfilled gives no match. The
// first exact, case-sensitive name match wins, and an absent cookie gives an empty string.
std::string HpHttpSyncClient::GetCookie(const std::string& name) {
  std::vector<HeaderPair> cookies;
  GetAllCookies(cookies);
  for (const auto& cookie : cookies) {
    if (cookie.name == name) return cookie.value;
  }
  return std::string();
}

int HpHttpSyncClient::GetStatusCode() {
  auto fn = Api().HP_HttpClient_GetStatusCode;
  return fn ? fn(activeClient_) : 0;
}

// Defines one Set<Event> per listener event, each forwarding the routine to the library's setter
// for listener_. Both clients share that listener, so each routine serves both. Before Init,
// listener_ is null and is passed as it is.
#define QVK_LISTENER_SETTER(Event)                                            \
  void HpHttpSyncClient::Set##Event(HP_FN_HttpClient_##Event routine) {       \
    if (auto fn = Api().HP_Set_FN_HttpClient_##Event) fn(listener_, routine); \
  }

QVK_LISTENER_SETTER(OnMessageBegin)
QVK_LISTENER_SETTER(OnStatusLine)
QVK_LISTENER_SETTER(OnHeader)
QVK_LISTENER_SETTER(OnHeadersComplete)
QVK_LISTENER_SETTER(OnBody)
QVK_LISTENER_SETTER(OnChunkHeader)
QVK_LISTENER_SETTER(OnChunkComplete)
QVK_LISTENER_SETTER(OnMessageComplete)
QVK_LISTENER_SETTER(OnUpgrade)
QVK_LISTENER_SETTER(OnParseError)
QVK_LISTENER_SETTER(OnWSMessageHeader)
QVK_LISTENER_SETTER(OnWSMessageBody)
QVK_LISTENER_SETTER(OnWSMessageComplete)
QVK_LISTENER_SETTER(OnPrepareConnect)
QVK_LISTENER_SETTER(OnHandShake)
QVK_LISTENER_SETTER(OnSend)
QVK_LISTENER_SETTER(OnReceive)
QVK_LISTENER_SETTER(OnClose)

#undef QVK_LISTENER_SETTER

std::string HpSyncRequest(const std::string& url, const std::string& method,
                          const HpSocketApi* api) {
  // Destroy runs explicitly below and again in the destructor; the second call finds every handle
  // already null.
  HpHttpSyncClient client(api);
  // Only emptiness decides the method: "" gives "GET", while "DELETE" or "POST" give "PUT".
  client.Open(method.empty() ? "GET" : "PUT", url);
  client.SetHeader("user-agent", kUserAgent);
  std::string result;
  // The status is masked to its low 16 bits before the comparison. A non-zero Send with any other
  // status, such as 404 or 301, leaves result empty.
  if (client.Send() != 0 && (client.GetStatusCode() & 0xFFFF) == 200) {
    result = client.GetResponseText(true);
  }
  client.Destroy();
  return result;
}

}  // namespace devtools
