// Touch input: touch events with any points, a tap and a stepped swipe.
#include "foundation/waits.h"
#include "page/input_message.h"
#include "page/page_session.h"
#include "page/step_plan.h"

namespace page {
namespace {

// How long Tap keeps the touch down between its start and its end.
constexpr int32_t kTapHoldMs = 100;

// Keys go in a fixed order; a point with x 0, y 5 and all else 0 is written as {"x":0,"y":5}.
void WriteTouchPoint(foundation::JsonWriter& writer, const TouchPoint& point) {
  writer.StartObject();
  const std::pair<std::string_view, int32_t> members[] = {{"x", point.x},
                                                          {"y", point.y},
                                                          {"radiusX", point.radiusX},
                                                          {"radiusY", point.radiusY},
                                                          {"rotationAngle", point.rotationAngle},
                                                          {"force", point.force},
                                                          {"id", point.id}};
  for (const auto& [name, value] : members) {
    // Beyond the position, 0 stands for "not given".
    if (value == 0 && name != "x" && name != "y") continue;
    writer.Key(name);
    writer.Int(value);
  }
  writer.EndObject();
}

}  // namespace

bool PageSession::DispatchTouchEvent(const std::vector<TouchPoint>& points, std::string_view type,
                                     std::optional<int32_t> modifiers,
                                     std::optional<int64_t> timestamp) {
  // The protocol wants no points with an end or a cancel.
  const bool ending = type == "touchEnd" || type == "touchCancel";
  InputMessage message("Input.dispatchTouchEvent");
  foundation::JsonWriter& writer = message.Writer();
  writer.Key("touchPoints");
  writer.StartArray();
  // A touchEnd or touchCancel gets an empty array whatever points are passed.
  if (!ending)
    for (const TouchPoint& point : points) WriteTouchPoint(writer, point);
  writer.EndArray();
  message.Text("type", type);
  // Modifiers and timestamp are written only when given; the single-point helpers below give
  // neither.
  if (modifiers) message.Int("modifiers", *modifiers);
  if (timestamp) message.Int("timestamp", *timestamp);
  return PostInputEvent(message.Finish());
}

bool PageSession::TouchStart(int32_t x, int32_t y) {
  return DispatchTouchEvent({TouchPoint{.x = x, .y = y}}, "touchStart");
}

bool PageSession::TouchMove(int32_t x, int32_t y) {
  return DispatchTouchEvent({TouchPoint{.x = x, .y = y}}, "touchMove");
}

bool PageSession::TouchEnd() {
  return DispatchTouchEvent({}, "touchEnd");
}

bool PageSession::Tap(int32_t x, int32_t y) {
  // A failed start returns false at once, with no wait and no end sent; otherwise the end's result
  // decides.
  if (!TouchStart(x, y)) return false;
  foundation::DelayMs(kTapHoldMs);
  return TouchEnd();
}

bool PageSession::SwipeAs(StepPause pause, int32_t x, int32_t y, int32_t dx, int32_t dy,
                          int32_t stepLength) {
  // Touches down at the start, then follows the plan, whose last move is to the end point, before
  // lifting; a failed move stops the swipe with false and sends no touchEnd.
  if (!TouchStart(x, y)) return false;
  StepPlan plan(x, y, dx, dy, stepLength, pause);
  if (!FollowStepPlan(plan, [this](int32_t atX, int32_t atY) { return TouchMove(atX, atY); }))
    return false;
  return TouchEnd();
}

}  // namespace page
