/*
 * Runs each exchange on the session's single libcurl easy handle. The body and header lines are
 * collected into a CurlAnswer by two callbacks that get that answer as their user pointer, and
 * Header then looks names up in the collected lines.
 */
#include "tests/support/curl_exchange.h"

#include <curl/curl.h>
#include <strings.h>

#include "foundation/curl_global.h"

namespace testsupport {

namespace {

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  static_cast<CurlAnswer*>(user)->body.append(data, size * count);
  return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<CurlAnswer*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Each status line starts a new header set, so after an interim or redirected response only the
  // last response's headers remain.
  if (line.rfind("HTTP/", 0) == 0) {
    answer->statusLine = line;
    answer->headerLines.clear();
  } else if (!line.empty()) {
    answer->headerLines.push_back(line);
  }
  return size * count;
}

}  // namespace

std::string CurlAnswer::Header(const std::string& name) const {
  for (const auto& line : headerLines) {
    const size_t colon = line.find(':');
    // The colon must sit exactly at the name's length: for name "Id", "id: 7" matches but "Idx: 7"
    // does not.
    if (colon != name.size() || strncasecmp(line.c_str(), name.c_str(), colon) != 0) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    return value;
  }
  return "";
}

CurlSession::CurlSession() {
  foundation::EnsureCurlGlobalInit();
  handle_ = curl_easy_init();
}

CurlSession::~CurlSession() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

CurlAnswer CurlSession::Exchange(const CurlRequest& request) {
  CurlAnswer answer;
  auto* curl = static_cast<CURL*>(handle_);
  if (!curl) return answer;
  // The reset clears the previous exchange's options but keeps the handle's open connections,
  // which is what lets the next exchange reuse one.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Bypasses any proxy set in the environment, for every host.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.sendBody) {
    // libcurl does not copy POSTFIELDS, so the body must stay alive until curl_easy_perform
    // returns; here the request outlives the call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
  }
  curl_slist* headers = nullptr;
  for (const auto& line : request.headers) headers = curl_slist_append(headers, line.c_str());
  // libcurl's own "Expect: 100-continue" would hold larger bodies back a second.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  answer.curlCode = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  // This is 0 when the exchange reused a kept-alive connection.
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &answer.newConnections);
  curl_slist_free_all(headers);
  return answer;
}

}  // namespace testsupport
