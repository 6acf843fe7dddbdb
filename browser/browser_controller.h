// The program's handle on the controlled tab of the browser it drives, and
// the owner of every operation the application performs there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/page_session.h"

namespace browser {

class BrowserController : public page::PageSession {
 public:
  using page::PageSession::PageSession;

  // Does nothing; keeps its place among the operations.
  void Reserved() {}
  // The target id when the browser still lists the page, else empty.
  std::string GetTargetId() const;
  // The text after the last "/devtools/page/" of the bound address.
  std::string GetTargetIdFromUrl() const;

  // --- Launch and attach

  // --- Tabs and page targets

  // --- Operations in which BrowserController differs from PageController
  // Waits 500 ms before each look and again after a look that is not
  // complete, until the frame that matches is complete; 0 means 20000 ms.
  bool WaitForFrameByNameOrUrl(std::string_view urlPart, std::string_view namePart,
                               page::FrameRecord& frame, int32_t timeoutMs = 0);
};

// The one browser controller of the program; empty until the launch binds it.
extern BrowserController gBrowser;

}  // namespace browser
