/*
 * Adds PageController's own operations: reading the stored target id, and the frame wait with
 * look-then-wait pacing.
 */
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

}  // namespace page
