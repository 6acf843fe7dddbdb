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

bool BrowserController::SetCookie(std::string_view name, std::string_view value,
                                  std::string_view domain, std::string_view url,
                                  std::string_view path, std::optional<bool> secure,
                                  std::optional<double> expires, std::optional<bool> httpOnly,
                                  bool rawUtf8) {
  return SendSetCookie(name, value, domain, url, path, secure, expires, httpOnly, std::nullopt,
                       rawUtf8);
}

bool BrowserController::DeleteCookies(std::string_view name, std::string_view domain,
                                      std::string_view url, std::string_view path, bool rawUtf8) {
  return SendDeleteCookies(name, domain, url, path, rawUtf8, CookieDomainMember::kWhenNotEmpty);
}

}  // namespace browser
