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
  // A key that types no text gives true when its press and release were posted.
  bool PressKeyTableLine(std::string_view keyLine, int32_t modifiers = 0,
                         bool withKeyEvents = false) {
    return PressKeyTableLineAs(page::NonTextKeyResult::kBothPosted, keyLine, modifiers,
                               withKeyEvents);
  }
  // Each key release follows its press without a second connection check.
  bool TypeText(std::string_view text, bool keyEvents = false, bool isUtf8 = false) {
    return TypeTextAs(page::KeyUpConnectionCheck::kNoCheck, text, keyEvents, isUtf8);
  }
  // Posts the step moves back to back and waits the step time once, after
  // the move to the end point.
  bool Swipe(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0, int32_t stepLength = 0) {
    return SwipeAs(page::StepPause::kOnceAfterEnd, x, y, dx, dy, stepLength);
  }
};

// The one browser controller of the program; empty until the launch binds it.
extern BrowserController gBrowser;

}  // namespace browser
