/*
 * Turns the request arguments into an HttpTransferRequest, covering the method name, timeout,
 * proxy credentials, header list, cookies and body, and runs it through PerformHttpTransfer. It
 * then hands back the Set-Cookie values, the raw headers and the status through whichever optional
 * out-pointers are given, and returns the body. The positional overload only packs its parameters
 * into HttpRequestArgs.
 */
#include "foundation/http_request.h"

#include <algorithm>
#include <limits>

#include "foundation/http_text.h"
#include "platform/codepage.h"

namespace foundation {

namespace {

constexpr const char* kMethodNames[] = {"GET",     "POST",   "HEAD",  "PUT",
                                        "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int kDefaultTimeoutMs = 15000;
// This is the largest seconds count whose product by 1000 still fits in an int. With a 32-bit int
// it is 2147483, so 3000000 s becomes 2147483000 ms. A value of -1 passes through as -1, and 0 or
// any other negative gets kDefaultTimeoutMs.
constexpr int kLongestTimeoutSeconds = std::numeric_limits<int>::max() / 1000;

// Removes every "Cookie:" of any case.
std::string WithoutCookiePrefix(std::string_view text) {
  constexpr std::string_view kPrefix = "cookie:";
  std::string result;
  // Compares the next seven characters at each position with the prefix and skips all seven on a
  // match. For example, "Cookie: a=1; cookie:b=2" becomes " a=1; b=2", and the space after a
  // removed prefix stays.
  for (std::size_t i = 0; i < text.size();) {
    if (text.size() - i >= kPrefix.size() &&
        detail::ContainsNoCase(text.substr(i, kPrefix.size()), kPrefix)) {
      i += kPrefix.size();
      continue;
    }
    result += text[i++];
  }
  return result;
}

}  // namespace

Bytes HttpRequest(const HttpRequestArgs& args) {
  HttpTransferRequest request;
  // A method outside 0..7, the eight entries of kMethodNames, becomes kHttpGet so the lookup stays
  // in range.
  const int method = args.method >= 0 && args.method <= 7 ? args.method : kHttpGet;
  request.method = kMethodNames[method];
  request.url = std::string(args.url);
  // Seconds beyond what fits as milliseconds mean "as long as can be said".
  request.timeoutMs = args.timeoutSeconds == -1 ? -1
                      : args.timeoutSeconds > 0
                          ? std::min(args.timeoutSeconds, kLongestTimeoutSeconds) * 1000
                          : kDefaultTimeoutMs;
  request.maxBodyBytes = args.maxBodyBytes;
  request.proxy = std::string(args.proxy);
  request.followRedirects = !args.noRedirect;

  std::string headerText(args.headers);
  // Each default is appended with a leading CRLF, and only when the text does not already contain
  // that name followed by a colon. An empty header text therefore starts with CRLF, and the empty
  // first line this produces is skipped when splitting.
  if (args.defaultHeaders) {
    auto addUnlessNamed = [&](std::string_view name, std::string line) {
      if (!detail::ContainsNoCase(headerText, std::string(name) + ":")) headerText += line;
    };
    addUnlessNamed("Accept", "\r\nAccept: */*");
    addUnlessNamed("Referer", "\r\nReferer: " + std::string(args.url));
    addUnlessNamed("Accept-Language", "\r\nAccept-Language: zh-cn");
    addUnlessNamed("User-Agent",
                   "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    if (method == kHttpPost)
      addUnlessNamed("Content-Type", "\r\nContent-Type: application/x-www-form-urlencoded");
  }
  if (args.normalizeNames) headerText = NormalizeHeaderNames(headerText);

  // Proxy credentials are passed only when both a proxy and a proxy user are given.
  if (!args.proxy.empty() && !args.proxyUser.empty()) {
    request.user = std::string(args.proxyUser);
    request.password = std::string(args.proxyPassword);
    request.credentialsTarget = args.credentialsTarget;
  }

  // The prefix is stripped in the caller's own string, so the caller sees the change. An empty
  // string still produces an empty Cookie header.
  if (args.cookies) {
    std::string& cookies = *args.cookies;
    if (!cookies.empty() && detail::ContainsNoCase(cookies, "Cookie:"))
      cookies = WithoutCookiePrefix(cookies);
    request.headers.emplace_back("Cookie", cookies);
  }

  // Text with no CRLF is taken whole as one header line.
  if (headerText.find("\r\n") == std::string::npos) {
    if (!headerText.empty())
      request.headers.emplace_back(HeaderName(headerText), HeaderValue(headerText));
  } else {
    for (const std::string& line : detail::SplitText(headerText, "\r\n")) {
      if (line.empty()) continue;
      std::string name = HeaderName(line);
      std::string value = HeaderValue(line);
      // The transport manages its own connections.
      if (name == "Connection" && value == "keep-alive") continue;
      request.headers.emplace_back(std::move(name), std::move(value));
    }
  }

  // Raw bytes take precedence over text, and only the text is converted from code page 936 to
  // UTF-8.
  request.body =
      !args.bodyBytes.empty() ? std::string(args.bodyBytes) : platform::GbkToUtf8(args.bodyText);
  // Any method but GET states its body, if only as "Content-Length: 0".
  request.sendBody = method != kHttpGet || !request.body.empty();

  HttpTransferResult answer = PerformHttpTransfer(request, args.requestObject);

  // Merging with the sent cookies happens only for a completed transfer. Otherwise the response
  // cookies hold just what this response set.
  std::string received = CollectSetCookies(detail::SplitText(answer.headers, "\r\n"));
  if (answer.completed && args.mergeCookies && args.cookies)
    received = MergeCookies(*args.cookies, received);
  if (args.responseCookies) *args.responseCookies = received;
  if (args.responseHeaders) *args.responseHeaders = answer.headers;
  if (args.status) *args.status = answer.status;
  return std::move(answer.body);
}

Bytes HttpRequest(std::string_view url, int method, std::string_view bodyText, std::string* cookies,
                  std::string* responseCookies, std::string_view headers,
                  std::string* responseHeaders, int* status, bool noRedirect,
                  std::string_view bodyBytes, std::string_view proxy, int timeoutSeconds,
                  std::string_view proxyUser, std::string_view proxyPassword, int credentialsTarget,
                  HttpRequestObject* requestObject, bool mergeCookies, bool defaultHeaders,
                  bool normalizeNames) {
  return HttpRequest({.url = url,
                      .method = method,
                      .bodyText = bodyText,
                      .cookies = cookies,
                      .responseCookies = responseCookies,
                      .headers = headers,
                      .responseHeaders = responseHeaders,
                      .status = status,
                      .noRedirect = noRedirect,
                      .bodyBytes = bodyBytes,
                      .proxy = proxy,
                      .timeoutSeconds = timeoutSeconds,
                      .proxyUser = proxyUser,
                      .proxyPassword = proxyPassword,
                      .credentialsTarget = credentialsTarget,
                      .requestObject = requestObject,
                      .mergeCookies = mergeCookies,
                      .defaultHeaders = defaultHeaders,
                      .normalizeNames = normalizeNames});
}

}  // namespace foundation
