#include "browser/browser_controller.h"

#include "page/web_socket_url.h"

namespace browser {

BrowserController gBrowser;

std::string BrowserController::GetTargetId() const {
  if (!IsPageAlive()) return {};
  return Fields().targetId;
}

std::string BrowserController::GetTargetIdFromUrl() const {
  return page::TargetIdOfPageUrl(Fields().webSocketUrl);
}

}  // namespace browser
