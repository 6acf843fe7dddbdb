/*
 * Works with the browser's target list over its local debugging port. It lists and finds page
 * targets and opens new ones. It also drives the helper extensions: it opens an extension's popup
 * page with a query and waits for the popup to close itself. The extension ids come from a
 * process-wide record guarded by a mutex and set through SetKnownExtensionIds. Text arguments are
 * converted from code page 936 to UTF-8 before they are percent-encoded.
 */
#include "browser/tab_targets.h"

#include <algorithm>
#include <mutex>

#include "browser/extension_packs.h"
#include "devtools/devtools_http.h"
#include "foundation/json/json_document.h"
#include "foundation/waits.h"
#include "platform/codepage.h"

namespace browser {

namespace {

constexpr int32_t kPopupPollMs = 100;
// With these defaults, a popup gets 60 polls 100 ms apart, about six seconds, to close itself.
constexpr int32_t kDefaultPopupPolls = 60;

std::mutex gExtensionIdsLock;
// Copied whole under the lock in both directions, so a reader never sees a half-replaced set of
// ids.
KnownExtensionIds gExtensionIds;

std::string BaseUrl(int32_t port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

// The parsed target list; false for no answer or one that is not JSON.
bool ReadTargetList(int32_t port, foundation::JsonDocument& list) {
  const std::string answer = devtools::DevToolsHttpRequest(BaseUrl(port) + "/json/list", 0);
  return !answer.empty() && list.Parse(answer) && list.IsArray();
}

std::string Member(const foundation::JsonValue& entry, std::string_view name) {
  return entry.FindMember(name).GetString();
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Opens the popup page of a listed extension and waits for it to close itself.
bool RunPopupUntilClosed(int32_t port, std::string_view extensionId, std::string_view query,
                         int32_t polls) {
  if (port == 0) return false;
  const std::string origin = "chrome-extension://" + std::string(extensionId);
  // The extension's origin must already appear somewhere in the raw list text before its popup is
  // opened.
  if (!Contains(devtools::DevToolsHttpRequest(BaseUrl(port) + "/json/list", 0), origin))
    return false;
  const std::string id = OpenTarget(port, origin + "/popup.html?" + std::string(query));
  if (id.empty()) return false;
  // A popup that closes itself drops out of a non-empty list, and that absence counts as success.
  for (int32_t i = 0; i < polls; ++i) {
    foundation::DelayMs(kPopupPollMs);
    if (foundation::WaitsEnded()) break;
    std::vector<std::string> ids;
    // An empty list says nothing: the browser may be between pages.
    if (devtools::ListPageIds(port, ids) > 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
      return true;
  }
  // Out of polls or cut short: the popup is closed here so that it does not stay open, and the run
  // counts as failed.
  devtools::ClosePage(port, id);
  return false;
}

}  // namespace

KnownExtensionIds GetKnownExtensionIds() {
  std::lock_guard lock(gExtensionIdsLock);
  return gExtensionIds;
}

void SetKnownExtensionIds(const KnownExtensionIds& ids) {
  std::lock_guard lock(gExtensionIdsLock);
  gExtensionIds = ids;
}

// Keeps letters, digits and -_.!~*'() and percent-encodes every other UTF-8 byte in upper-case
// hex. A space becomes %20, and '/' (0x2F) becomes %2F through c >> 4 = 2 and c & 0xF = F.
std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : platform::GbkToUtf8(text)) {
    const bool kept =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (kept) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return encoded;
}

std::string OpenTarget(int32_t port, std::string_view address, std::string* webSocketUrl) {
  if (port == 0) return {};
  std::string request = BaseUrl(port) + "/json/new";
  // The address is encoded whole and placed after "?"; with no address, only /json/new is
  // requested.
  if (!address.empty()) request.append("?").append(UrlEncode(address));
  foundation::JsonDocument answer;
  // An answer that does not parse gives an empty id and leaves *webSocketUrl as it was.
  if (!answer.Parse(devtools::DevToolsHttpRequest(request, 0))) return {};
  if (webSocketUrl) *webSocketUrl = Member(answer, "webSocketDebuggerUrl");
  return Member(answer, "id");
}

int32_t CollectTabs(int32_t port, std::vector<TabInfo>& tabs) {
  if (port == 0) return 0;
  // Cleared before the request, so a failed read leaves the list empty and returns 0; port 0
  // returns before this and leaves the list as it was.
  tabs.clear();
  foundation::JsonDocument list;
  if (!ReadTargetList(port, list)) return 0;
  for (int i = 0, count = list.GetSize(); i < count; ++i) {
    const foundation::JsonValue entry = list.GetAt(i);
    TabInfo tab{Member(entry, "id"), Member(entry, "title"), Member(entry, "url"),
                Member(entry, "type")};
    // Pages are kept whatever their URL; "other" targets are kept only when they are not DevTools
    // windows, and privacy-sandbox dialogs are not filtered out here.
    if (tab.type == "page" || (tab.type == "other" && !Contains(tab.url, "devtools://devtools/")))
      tabs.push_back(std::move(tab));
  }
  return static_cast<int32_t>(tabs.size());
}

std::string FindPageTarget(int32_t port, std::string_view urlPart, std::string_view titlePart,
                           bool& found) {
  found = false;
  foundation::JsonDocument list;
  // At least one part is needed. When both are given, a page must contain both. Only "page"
  // targets count, and the first match in list order wins.
  if (port == 0 || (urlPart.empty() && titlePart.empty()) || !ReadTargetList(port, list)) return {};
  for (int i = 0, count = list.GetSize(); i < count; ++i) {
    const foundation::JsonValue entry = list.GetAt(i);
    if (Member(entry, "type") != "page") continue;
    if (!urlPart.empty() && !Contains(Member(entry, "url"), urlPart)) continue;
    if (!titlePart.empty() && !Contains(Member(entry, "title"), titlePart)) continue;
    found = true;
    return Member(entry, "id");
  }
  return {};
}

bool RunExtensionPopup(int32_t port, int32_t polls) {
  return RunPopupUntilClosed(port, GetKnownExtensionIds().cacheCleaner, "QCHC=A",
                             polls <= 10 ? kDefaultPopupPolls : polls);
}

bool SetProxyByExtensionImpl(int32_t port, int32_t proxyType, std::string_view host,
                             int32_t proxyPort, std::string_view user, std::string_view password) {
  // Host, user and password are percent-encoded, the port is written in decimal, and the mode name
  // goes in as ProxyModeName returns it.
  const std::string query = "a=" + ProxyModeName(proxyType) + "&b=" + UrlEncode(host) +
                            "&c=" + std::to_string(proxyPort) + "&d=" + UrlEncode(user) +
                            "&e=" + UrlEncode(password);
  return RunPopupUntilClosed(port, GetKnownExtensionIds().proxy, query, kDefaultPopupPolls);
}

}  // namespace browser
