// The program's handle on the controlled tab of the browser it drives, and
// the owner of every operation the application performs there.
#pragma once

#include <string>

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
};

// The one browser controller of the program; empty until the launch binds it.
extern BrowserController gBrowser;

}  // namespace browser
