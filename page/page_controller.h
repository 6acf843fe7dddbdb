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
  // A key that types no text is pressed and released and gives false.
  bool PressKeyTableLine(std::string_view keyLine, int32_t modifiers = 0,
                         bool withKeyEvents = false) {
    return PressKeyTableLineAs(NonTextKeyResult::kFalse, keyLine, modifiers, withKeyEvents);
  }
  // The connection is made sure of again before each key release.
  bool TypeText(std::string_view text, bool keyEvents = false, bool isUtf8 = false) {
    return TypeTextAs(KeyUpConnectionCheck::kCheck, text, keyEvents, isUtf8);
  }
  // Waits the step time after every step move.
  bool Swipe(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0, int32_t stepLength = 0) {
    return SwipeAs(StepPause::kAfterEachStep, x, y, dx, dy, stepLength);
  }
};

}  // namespace page
