#include "page/page_controller.h"

namespace page {

std::string PageController::GetTargetId() const {
  return Fields().targetId;
}

bool PageController::WaitForFrameByNameOrUrl(std::string_view urlPart, std::string_view namePart,
                                             FrameRecord& frame, int32_t timeoutMs) {
  return PageSession::WaitForFrameByNameOrUrl(urlPart, namePart, FramePollPacing::kLookThenWait,
                                              frame, timeoutMs);
}

bool PageController::SetCookie(std::string_view name, std::string_view value,
                               std::string_view domain, std::string_view url, std::string_view path,
                               std::optional<bool> secure, std::optional<double> expires,
                               std::optional<bool> httpOnly,
                               std::optional<std::string_view> sameSite, bool rawUtf8) {
  return SendSetCookie(name, value, domain, url, path, secure, expires, httpOnly, sameSite,
                       rawUtf8);
}

bool PageController::DeleteCookies(std::string_view name, std::string_view domain,
                                   std::string_view url, std::string_view path, bool rawUtf8) {
  return SendDeleteCookies(name, domain, url, path, rawUtf8, CookieDomainMember::kAlways);
}

}  // namespace page
