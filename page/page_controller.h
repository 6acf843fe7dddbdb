// The DevTools client of one page target that the browser controller's tab
// operations and the core's pop-up handling create.
#pragma once

#include <cstdint>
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
};

}  // namespace page
