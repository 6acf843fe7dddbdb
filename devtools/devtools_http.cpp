/*
 * Wraps the HTTP endpoints of the debugging port. ComHttpRequest builds one transfer request: the
 * method is upper-cased, a 5 s time-out is set, and the headers are parsed out of a CRLF-joined
 * block that starts with a Referer of the URL itself. DevToolsHttpRequest sends "PUT" through it
 * and turns the UTF-8 answer into code page 936 text. ListPageIds reads "/json/list" and filters
 * it, and CloseOtherPages builds on that list and on ClosePage.
 */
#include "devtools/devtools_http.h"

#include "devtools/hpsocket/hp_http_sync_client.h"
#include "foundation/http_transfer.h"
#include "foundation/json/json_document.h"
#include "platform/codepage.h"

namespace devtools {

namespace {

constexpr int kEndpointTimeoutMs = 5000;
constexpr std::string_view kHeaderBlockAfterReferer =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; "
    "Windows NT 6.1; Trident/5.0)\r\nContent-Type: application/x-www-form-urlencoded";

std::string BaseUrl(int port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace

foundation::Bytes ComHttpRequest(std::string_view url, std::string_view method) {
  foundation::HttpTransferRequest request;
  request.url = std::string(url);
  request.method = std::string(method);
  // Only ASCII letters are raised, so "put" becomes "PUT" and any other byte stays as it is.
  for (char& c : request.method)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  request.timeoutMs = kEndpointTimeoutMs;
  request.sendBody = true;

  // The URL's own colons are harmless here, because each line is split at its first colon only.
  std::string block = "Referer: " + std::string(url) + std::string(kHeaderBlockAfterReferer);
  std::string_view rest = block;
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    // On the last line `end` is npos: substr takes the whole rest, and emptying `rest` ends the
    // loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
  }
  // The status is not looked at, so an error page's body comes back like any other.
  return foundation::PerformHttpTransfer(request).body;
}

std::string DevToolsHttpRequest(std::string_view url, int mode) {
  // Mode 1: the synchronous HP-Socket client, whose answer is already code page 936.
  if (mode == 1) return HpSyncRequest(std::string(url), "PUT");
  std::string text = platform::Utf8ToGbk(ComHttpRequest(url, "PUT"));
  // The text is cut at the first NUL, so a body holding a NUL yields only what comes before it.
  if (std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

int ListPageIds(int port, std::vector<std::string>& ids) {
  if (port == 0) return 0;
  ids.clear();
  std::string answer = DevToolsHttpRequest(BaseUrl(port) + "/json/list", 0);
  if (answer.empty()) return 0;
  foundation::JsonDocument document;
  // On an unparsable or non-array answer, `ids` has already been cleared and the result is 0.
  if (!document.Parse(answer) || !document.IsArray()) return 0;
  const int count = document.GetSize();
  for (int i = 0; i < count; ++i) {
    foundation::JsonValue target = document.GetAt(i);
    if (!target.IsObject()) continue;
    const std::string type = target.FindMember("type").GetString();
    const std::string url = target.FindMember("url").GetString();
    const std::string id = target.FindMember("id").GetString();
    const bool dialog = url.find("chrome://privacy-sandbox-dialog") != std::string::npos;
    if ((type == "page" || type == "other") && !dialog &&
        url.find("devtools://devtools/") == std::string::npos)
      ids.push_back(id);
    // A dialog target is closed whatever its type, and is never added to `ids`.
    if (dialog) DevToolsHttpRequest(BaseUrl(port) + "/json/close/" + id, 0);
  }
  return static_cast<int>(ids.size());
}

void ClosePage(int port, std::string_view targetId) {
  if (port == 0) return;
  DevToolsHttpRequest(BaseUrl(port) + "/json/close/" + std::string(targetId), 0);
}

void CloseOtherPages(int port, std::string_view keepId) {
  std::vector<std::string> ids;
  ListPageIds(port, ids);
  bool listed = false;
  // If `keepId` is not among the listed pages, nothing is closed.
  for (const std::string& id : ids) listed = listed || id == keepId;
  if (!listed) return;
  for (const std::string& id : ids)
    if (id != keepId) ClosePage(port, id);
}

}  // namespace devtools
