// Mouse input: single mouse events, a click and a stepped drag.
#include "foundation/waits.h"
#include "page/input_message.h"
#include "page/page_session.h"
#include "page/step_plan.h"

namespace page {
namespace {

constexpr int32_t kLeftButton = 1;
constexpr int32_t kClickHoldMs = 100;

// Maps 1, 2 and 3 to button names; any other number gives an empty view, and DispatchMouseEvent
// then writes no button member.
std::string_view ButtonName(int32_t button) {
  switch (button) {
    case 1:
      return "left";
    case 2:
      return "middle";
    case 3:
      return "right";
    default:
      return {};
  }
}

}  // namespace

bool PageSession::DispatchMouseEvent(std::string_view type, int32_t x, int32_t y, int32_t modifiers,
                                     std::string_view button, int32_t clickCount, int32_t deltaX,
                                     int32_t deltaY) {
  // The browser refuses a wheel event that lacks either delta, and a posted
  // event never hears of it: a wheel carries both, 0 included.
  const bool wheel = type == "mouseWheel";
  InputMessage message("Input.dispatchMouseEvent");
  message.Text("type", type).Int("x", x).Int("y", y);
  // Zero modifiers, an empty button and a zero click count are left out of params; only a wheel
  // event always writes both deltas.
  if (modifiers != 0) message.Int("modifiers", modifiers);
  if (!button.empty()) message.Text("button", button);
  if (clickCount != 0) message.Int("clickCount", clickCount);
  if (deltaX != 0 || wheel) message.Int("deltaX", deltaX);
  if (deltaY != 0 || wheel) message.Int("deltaY", deltaY);
  return PostInputEvent(message.Finish());
}

bool PageSession::MousePress(int32_t x, int32_t y, int32_t button) {
  return DispatchMouseEvent("mousePressed", x, y, 0, ButtonName(button), 1);
}

bool PageSession::MouseRelease(int32_t x, int32_t y, int32_t button) {
  return DispatchMouseEvent("mouseReleased", x, y, 0, ButtonName(button), 1);
}

bool PageSession::MouseMove(int32_t x, int32_t y, int32_t button) {
  return DispatchMouseEvent("mouseMoved", x, y, 0, ButtonName(button));
}

bool PageSession::MouseWheel(int32_t x, int32_t y, int32_t deltaX, int32_t deltaY) {
  // The wheel event sends button "none" and a click count of 0, so it carries no clickCount but
  // does carry both deltas.
  return DispatchMouseEvent("mouseWheel", x, y, 0, "none", 0, deltaX, deltaY);
}

bool PageSession::ClickAt(int32_t x, int32_t y, int32_t button) {
  // The release is sent only when the press was posted, after a 100 ms hold.
  if (!MousePress(x, y, button)) return false;
  foundation::DelayMs(kClickHoldMs);
  return MouseRelease(x, y, button);
}

bool PageSession::DragTo(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t stepLength) {
  // The drag holds the left button from the start point, and each step of the plan posts a move; a
  // failed move returns false, and no release is sent.
  if (!MousePress(x, y, kLeftButton)) return false;
  StepPlan plan(x, y, dx, dy, stepLength, StepPause::kAfterEachStep);
  if (!FollowStepPlan(plan, [this](int32_t atX, int32_t atY) { return MouseMove(atX, atY); }))
    return false;
  // The release goes at the plan's end point as StepPlan reports it.
  return MouseRelease(plan.EndX(), plan.EndY(), kLeftButton);
}

}  // namespace page
