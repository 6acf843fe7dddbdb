// The DevTools client of one page target that the browser controller's tab
// operations and the core's pop-up handling create.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "page/page_session.h"

namespace page {

class PageController : public PageSession {
 public:
  using PageSession::PageSession;

  // The stored target id; makes no request.
  std::string GetTargetId() const;

  // --- Operations in which PageController differs from BrowserController
  // Looks, then waits 500 ms, until the frame that matches is complete;
  // 0 means 20000 ms.
  bool WaitForFrameByNameOrUrl(std::string_view urlPart, std::string_view namePart,
                               FrameRecord& frame, int32_t timeoutMs = 0);
  // Writes "sameSite" when it is given.
  bool SetCookie(std::string_view name, std::string_view value, std::string_view domain = {},
                 std::string_view url = {}, std::string_view path = {},
                 std::optional<bool> secure = {}, std::optional<double> expires = {},
                 std::optional<bool> httpOnly = {}, std::optional<std::string_view> sameSite = {},
                 bool rawUtf8 = false);
  // Writes "domain" even when it is empty.
  bool DeleteCookies(std::string_view name, std::string_view domain, std::string_view url = {},
                     std::string_view path = {}, bool rawUtf8 = false);
};

}  // namespace page
