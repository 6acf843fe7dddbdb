// One HTTP exchange on libcurl, shared by the Foundation's HttpRequest and the
// DevTools endpoints. TLS certificates are always verified; no proxy is used
// unless one is named (proxy variables of the environment are ignored).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text.h"

namespace foundation {

// A request object that a caller may keep and pass to several exchanges: its
// connections stay open between them, and a time-out set on it stays until
// another is set. One exchange at a time runs on it.
class HttpRequestObject {
 public:
  HttpRequestObject();
  ~HttpRequestObject();
  HttpRequestObject(const HttpRequestObject&) = delete;
  HttpRequestObject& operator=(const HttpRequestObject&) = delete;
  bool IsValid() const { return handle_ != nullptr && transfers_ != nullptr; }

 private:
  friend struct HttpTransferAccess;
  void* handle_ = nullptr;     // CURL*
  void* transfers_ = nullptr;  // CURLM*: runs the exchanges and keeps their connections
  int timeoutMs_ = -1;         // -1: the defaults of a fresh object
  std::mutex busy_;
};

// The largest answer body an exchange takes into memory. The program's
// exchanges fetch texts (JSON, forms, pages) of at most a few megabytes; a
// body past this is a broken or hostile server, not an answer.
inline constexpr std::size_t kDefaultMaxBodyBytes = 64 * 1024 * 1024;

struct HttpTransferRequest {
  std::string url;  // code page 936; sent as UTF-8 with non-ASCII bytes escaped
  std::string method = "GET";
  // Sent in this order; a later header of the same name replaces the value of
  // an earlier one. CR, LF and NUL are removed from names and values.
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
  // Whether a body goes out at all; an empty one then sends "Content-Length: 0".
  bool sendBody = false;
  // > 0: the whole exchange may last this long, and so may each of its waits
  // (connect, and every wait for bytes); -1: keep the object's time-out.
  int timeoutMs = -1;
  bool followRedirects = true;
  std::string proxy;  // "host:port"; empty: none
  std::string user;
  std::string password;
  int credentialsTarget = 1;  // 1: the credentials are for the proxy, 0: for the server
  // A body that announces or reaches more fails the exchange (nothing is kept).
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
};

struct HttpTransferResult {
  bool completed = false;  // false: no answer, time-out, refused certificate...
  int status = 0;
  std::string headers;  // lines of the final response, each ending with CR LF
  Bytes body;
};

// A failed exchange gives a result with only defaults. `object` null: a fresh one.
HttpTransferResult PerformHttpTransfer(const HttpTransferRequest& request,
                                       HttpRequestObject* object = nullptr);

// CR, LF and NUL removed: a header text must not start another header.
std::string HeaderSafe(std::string_view text);

}  // namespace foundation
