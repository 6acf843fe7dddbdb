// One complete HTTP exchange with the program's usual default headers, cookie
// handling and time-out rule. Bodies and answers are bytes; turn an answer
// into text with ConvertCharset.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/http_transfer.h"
#include "foundation/text.h"

namespace foundation {

enum HttpMethod : int {
  kHttpGet = 0,
  kHttpPost = 1,
  kHttpHead = 2,
  kHttpPut = 3,
  kHttpOptions = 4,
  kHttpDelete = 5,
  kHttpTrace = 6,
  kHttpConnect = 7,
};

// Every argument of HttpRequest; out arguments are pointers, null when not
// given. Designated initializers make a call readable:
//   HttpRequest({.url = u, .method = kHttpPost, .bodyText = form, .status = &status});
struct HttpRequestArgs {
  std::string_view url;
  int method = kHttpGet;        // any value outside 0-7 is GET
  std::string_view bodyText{};  // code page 936, sent as UTF-8 when there are no body bytes
  // In and out: not given, no Cookie header; given, sent as the Cookie header
  // (a "Cookie:" inside is removed) and, with mergeCookies, receives the merged list.
  std::string* cookies = nullptr;
  std::string* responseCookies = nullptr;  // cookies the response set
  std::string_view headers{};              // extra request header lines, joined by CR LF
  std::string* responseHeaders = nullptr;  // header lines of the final response
  int* status = nullptr;                   // 0 when the exchange failed
  bool noRedirect = false;
  std::string_view bodyBytes{};  // sent unchanged instead of the body text when not empty
  std::string_view proxy{};      // "host:port"; empty: no proxy
  int timeoutSeconds = 0;        // the whole exchange's; 0: 15; -1: the request object's own
  std::string_view proxyUser{};
  std::string_view proxyPassword{};
  int credentialsTarget = 1;                   // 1: credentials for the proxy, 0: for the server
  HttpRequestObject* requestObject = nullptr;  // null: a fresh object for this call
  bool mergeCookies = true;
  bool defaultHeaders = true;
  bool normalizeNames = true;
  // An answer whose body grows past this ends the exchange as failed.
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
};

// The answer's body; empty when none arrived. A failed exchange (no
// connection, time-out, refused certificate) also gives status 0 and empty
// response headers and cookies.
Bytes HttpRequest(const HttpRequestArgs& args);

// The same with the arguments in their classic order.
Bytes HttpRequest(std::string_view url, int method = kHttpGet, std::string_view bodyText = {},
                  std::string* cookies = nullptr, std::string* responseCookies = nullptr,
                  std::string_view headers = {}, std::string* responseHeaders = nullptr,
                  int* status = nullptr, bool noRedirect = false, std::string_view bodyBytes = {},
                  std::string_view proxy = {}, int timeoutSeconds = 0,
                  std::string_view proxyUser = {}, std::string_view proxyPassword = {},
                  int credentialsTarget = 1, HttpRequestObject* requestObject = nullptr,
                  bool mergeCookies = true, bool defaultHeaders = true, bool normalizeNames = true);

}  // namespace foundation
