/*
 * Defines the program's one controller, a target id that is given only while the page is alive,
 * and a frame wait that uses the pacing that waits around each look.
 */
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

bool BrowserController::WaitForFrameByNameOrUrl(std::string_view urlPart, std::string_view namePart,
                                                page::FrameRecord& frame, int32_t timeoutMs) {
  return PageSession::WaitForFrameByNameOrUrl(
      urlPart, namePart, page::FramePollPacing::kWaitAroundEachLook, frame, timeoutMs);
}

}  // namespace browser
