#include "foundation/http_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include "foundation/curl_global.h"
#include "foundation/http_trust.h"
#include "foundation/waits.h"
#include "platform/codepage.h"
#include "platform/process_halt.h"

namespace foundation {

namespace {

// What a fresh request object waits: a minute to connect, half a minute for
// each piece of the answer, and both together for the whole exchange.
constexpr int kDefaultConnectMs = 60000;
constexpr int kDefaultReceiveMs = 30000;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string WireUrl(std::string_view url) {
  std::string utf8 = platform::GbkToUtf8(url);
  std::string escaped;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == ' ') {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

struct Collected {
  std::string headers;
  Bytes body;
  std::size_t maxBodyBytes = 0;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* collected = static_cast<Collected*>(user);
  const size_t bytes = size * count;
  // Answering less than was handed over makes libcurl end the transfer as failed.
  if (bytes > collected->maxBodyBytes - collected->body.size()) return 0;
  collected->body.append(data, bytes);
  return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* collected = static_cast<Collected*>(user);
  std::string_view line(data, size * count);
  // Every response of a redirect chain (and a 100 Continue) brings its own
  // status line; only the last response's headers count.
  if (line.starts_with("HTTP/"))
    collected->headers.clear();
  else if (line != "\r\n" && line != "\n")
    collected->headers.append(line);
  return size * count;
}

// Each wait for the next bytes is bounded by the time-out too: a silent
// server ends the transfer when neither direction has moved for that long.
struct IdleWatch {
  explicit IdleWatch(int limit) : limitMs(limit) {}
  int limitMs;
  curl_off_t received = -1;
  curl_off_t sent = -1;
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
};

int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* idle = static_cast<IdleWatch*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (received != idle->received || sent != idle->sent) {
    idle->received = received;
    idle->sent = sent;
    idle->lastMove = now;
    return 0;
  }
  return now - idle->lastMove > std::chrono::milliseconds(idle->limitMs) ? 1 : 0;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool Add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown) list = grown;
    return grown != nullptr;
  }
};

// Runs the transfer to its end on `transfers`. A wait for the network lasts a
// second at most, as libcurl's own loop waits, and on the window thread only
// until it is time to look at the window: the end of the thread's waits (the
// user's close, a pool's stop) ends the transfer.
CURLcode RunTransfer(CURL* curl, CURLM* transfers) {
  constexpr int64_t kLongestPollMs = 1000;
  if (curl_multi_add_handle(transfers, curl) != CURLM_OK) return CURLE_FAILED_INIT;
  WaitWatch waits;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(transfers, &running) != CURLM_OK) break;
    if (running == 0) {
      int queued = 0;
      while (const CURLMsg* message = curl_multi_info_read(transfers, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
          result = message->data.result;
      break;
    }
    const auto pollMs = static_cast<int>(waits.Stretch(kLongestPollMs));
    if (curl_multi_poll(transfers, nullptr, 0, pollMs, nullptr) != CURLM_OK) break;
    if (waits.Ended()) break;
  }
  curl_multi_remove_handle(transfers, curl);
  return result;
}

}  // namespace

struct HttpTransferAccess {
  static CURL* Handle(HttpRequestObject& object) { return static_cast<CURL*>(object.handle_); }
  static CURLM* Transfers(HttpRequestObject& object) {
    return static_cast<CURLM*>(object.transfers_);
  }
  static int& TimeoutMs(HttpRequestObject& object) { return object.timeoutMs_; }
  static std::mutex& Busy(HttpRequestObject& object) { return object.busy_; }
};

HttpRequestObject::HttpRequestObject() {
  EnsureCurlGlobalInit();
  handle_ = curl_easy_init();
  transfers_ = curl_multi_init();
}

HttpRequestObject::~HttpRequestObject() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
  if (transfers_) curl_multi_cleanup(static_cast<CURLM*>(transfers_));
}

std::string HeaderSafe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n' && c != '\0') safe += c;
  return safe;
}

HttpTransferResult PerformHttpTransfer(const HttpTransferRequest& request,
                                       HttpRequestObject* object) {
  // Servers, services and the browser's endpoints: an ending program asks none.
  if (!platform::MayProceed()) return {};
  std::optional<HttpRequestObject> fresh;
  if (!object) object = &fresh.emplace();
  if (!object->IsValid()) return {};
  std::lock_guard lock(HttpTransferAccess::Busy(*object));
  CURL* curl = HttpTransferAccess::Handle(*object);
  curl_easy_reset(curl);  // options go; open connections stay

  const std::string url = WireUrl(request.url);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An exchange that ends (its time-out, its thread's waits) while the host
  // name is still being looked up leaves that lookup to finish on its own,
  // instead of waiting out the name server.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  ApplyTlsTrust(curl);

  int& timeoutMs = HttpTransferAccess::TimeoutMs(*object);
  if (request.timeoutMs > 0) timeoutMs = request.timeoutMs;
  const int connectMs = timeoutMs > 0 ? timeoutMs : kDefaultConnectMs;
  const int receiveMs = timeoutMs > 0 ? timeoutMs : kDefaultReceiveMs;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
  // The whole exchange ends by its time-out, however the peer drips its
  // answer: a byte a second would otherwise hold the caller for as long as
  // the peer likes.
  const long wholeMs = timeoutMs > 0 ? static_cast<long>(timeoutMs)
                                     : static_cast<long>(kDefaultConnectMs) + kDefaultReceiveMs;
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, wholeMs);
  IdleWatch idle{receiveMs};
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &idle);

  curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
  if (!request.proxy.empty() && !request.user.empty()) {
    // Through libcurl's own authentication the proxy's credentials reach the
    // proxy only, never the server at the end of a tunnel.
    if (request.credentialsTarget == 1) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, request.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, request.password.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    } else {
      curl_easy_setopt(curl, CURLOPT_USERNAME, request.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }
  }

  const std::string& method = request.method;
  const bool sendBody = method != "HEAD" && request.sendBody;
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
  } else if (method != "GET" || sendBody) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (sendBody || method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(sendBody ? request.body.size() : 0));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, sendBody ? request.body.data() : "");
  }

  // Headers in order, a repeated name taking the later value in the first place.
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [rawName, rawValue] : request.headers) {
    std::string name = HeaderSafe(rawName);
    if (name.empty()) continue;
    auto same = std::find_if(headers.begin(), headers.end(),
                             [&](const auto& h) { return EqualsNoCase(h.first, name); });
    if (same != headers.end())
      same->second = HeaderSafe(rawValue);
    else
      headers.emplace_back(std::move(name), HeaderSafe(rawValue));
  }
  HeaderList list;
  for (const auto& [name, value] : headers)
    list.Add(value.empty() ? name + ";" : name + ": " + value);  // "Name;" sends an empty value
  // libcurl's own additions that the caller did not ask for stay off.
  for (const char* own : {"Accept", "Content-Type", "Expect"}) {
    auto given = std::find_if(headers.begin(), headers.end(),
                              [&](const auto& h) { return EqualsNoCase(h.first, own); });
    if (given == headers.end()) list.Add(std::string(own) + ":");
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list);

  Collected collected;
  collected.maxBodyBytes = request.maxBodyBytes;
  // A length announced past the limit fails at once; an endless or unannounced
  // body is cut by OnBody.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<std::size_t>(
                       request.maxBodyBytes, std::numeric_limits<curl_off_t>::max())));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collected);
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  HttpTransferResult result;
  if (RunTransfer(curl, HttpTransferAccess::Transfers(*object)) != CURLE_OK) return result;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result.completed = true;
  result.status = static_cast<int>(status);
  result.headers = std::move(collected.headers);
  result.body = std::move(collected.body);
  return result;
}

}  // namespace foundation
