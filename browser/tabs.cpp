/*
 * Thin BrowserController entry points over the DevTools HTTP helpers: each one takes the port from
 * GetPort() and hands it to the tab_targets or devtools functions. Opening and attaching can bind
 * either this controller or another one the caller passes in, but the port always comes from this
 * controller.
 */
#include "browser/browser_controller.h"
#include "browser/tab_targets.h"
#include "devtools/devtools_http.h"
#include "page/page_controller.h"

namespace browser {

// When OpenTarget returns no id, `out` is left as it was. Otherwise it is replaced by a fresh
// controller bound to the WebSocket address from the same answer.
std::string CreateTab(int32_t port, std::string_view address, page::PageController& out) {
  std::string webSocketUrl;
  const std::string id = OpenTarget(port, address, &webSocketUrl);
  if (!id.empty()) {
    page::PageController bound;
    bound.BindToWebSocketUrl(webSocketUrl);
    out = bound;
  }
  return id;
}

int32_t BrowserController::ListPageIds(std::vector<std::string>& ids) const {
  return devtools::ListPageIds(GetPort(), ids);
}

int32_t BrowserController::ListTabs(std::vector<TabInfo>& tabs) const {
  return CollectTabs(GetPort(), tabs);
}

void BrowserController::CloseTab(std::string_view targetId) const {
  devtools::ClosePage(GetPort(), targetId);
}

void BrowserController::CloseOtherTabs() const {
  devtools::CloseOtherPages(GetPort(), GetTargetIdFromUrl());
}

bool BrowserController::OpenNewTab(std::string_view address, bool closePrevious,
                                   BrowserController* other, bool useOther) {
  BrowserController* bound = useOther ? other : this;
  if (!bound) return false;
  const int32_t port = GetPort();
  // Taken before the new tab is opened and bound, so it names the tab that was in use until now.
  const std::string previous = GetTargetIdFromUrl();
  const std::string id = OpenTarget(port, address);
  if (id.empty() || !bound->BindToTarget(port, id)) return false;
  // The old tab is closed only after the bind has succeeded, so a failed open leaves it in place.
  if (closePrevious && !previous.empty()) devtools::ClosePage(port, previous);
  return true;
}

bool BrowserController::AttachToTabByUrlOrTitle(std::string_view urlPart,
                                                std::string_view titlePart,
                                                BrowserController* other, bool useOther) {
  const int32_t port = GetPort();
  bool found = false;
  const std::string id = FindPageTarget(port, urlPart, titlePart, found);
  if (!found) return false;
  // With `useOther` set and no `other`, a match still yields false.
  if (useOther) return other && other->BindToTarget(port, id);
  return SwitchTarget(id);
}

bool BrowserController::RunCacheCleanerPopup(int32_t polls) const {
  return RunExtensionPopup(GetPort(), polls);
}

bool BrowserController::SetProxyByExtension(int32_t proxyType, std::string_view host, int32_t port,
                                            std::string_view user,
                                            std::string_view password) const {
  return SetProxyByExtensionImpl(GetPort(), proxyType, host, port, user, password);
}

}  // namespace browser
