/*
 * Works out a drag or swipe staircase once in the constructor, then hands it out one move per Next
 * call. Positions are computed in 64 bits and clamped to int32 only as each move is produced, and
 * FollowStepPlan drives a plan to its end.
 */
#include "page/step_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/waits.h"

namespace page {
namespace {

constexpr int32_t kPauseMsPerPixel = 5;

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Examples: 3.9 gives 3, -3.9 gives -3, 1e12 the int32 maximum, NaN 0.
int32_t TruncToInt32(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int64_t StepPlan::Axis::Toward(int64_t distance) const {
  // An offset of 0 counts as a move toward smaller values, which the end
  // point then holds back at the start.
  return offset > 0 ? std::min(start + distance, End()) : std::max(start - distance, End());
}

// Example: dx 35, dy 10 and step length 10 make x lead with ratio 3.5, 3 steps of trunc(35 / 3) =
// 11 px, a 55 ms pause, and the other axis due again after step 3.
StepPlan::StepPlan(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t stepLength,
                   StepPause pause)
    : x_{x, dx}, y_{y, dy}, pause_(pause) {
  const double ax = std::fabs(static_cast<double>(dx));
  const double ay = std::fabs(static_cast<double>(dy));
  verticalLeads_ = ay > ax;
  const double major = verticalLeads_ ? ay : ax;
  const double minor = verticalLeads_ ? ax : ay;
  ratio_ = major / minor;  // infinite or undefined for a minor offset of 0
  steps_ = std::max(TruncToInt32(major / std::max(stepLength, 1)), 1);
  stepPx_ = TruncToInt32(major / steps_);
  stepPauseMs_ = TruncToInt32(static_cast<double>(stepPx_) * kPauseMsPerPixel);
  // With no offset on the other axis the ratio is infinite and this gives 0, so the other axis
  // counts up each step but Toward holds it at its end.
  nextOtherStep_ = TruncToInt32(ratio_);
}

// Continuing the example: x reaches +11, +22 and +33 with y at +10 from step 1 on, then the end
// move lands on (+35, +10).
std::optional<PlannedMove> StepPlan::Next() {
  if (step_ < steps_) {
    ++step_;
    if (step_ == 1) {
      otherSteps_ = 1;
    } else if (step_ > nextOtherStep_) {
      ++otherSteps_;
      nextOtherStep_ = TruncToInt32(static_cast<double>(otherSteps_) * ratio_);
    }
    return MoveAt(Lead().Toward(step_ * stepPx_), Other().Toward(otherSteps_ * stepPx_),
                  pause_ == StepPause::kAfterEachStep ? stepPauseMs_ : 0);
  }
  if (endGiven_) return std::nullopt;
  endGiven_ = true;
  return MoveAt(Lead().End(), Other().End(), pause_ == StepPause::kOnceAfterEnd ? stepPauseMs_ : 0);
}

PlannedMove StepPlan::MoveAt(int64_t lead, int64_t other, int32_t pauseMs) const {
  const int32_t leadAt = ClampToInt32(lead);
  const int32_t otherAt = ClampToInt32(other);
  return verticalLeads_ ? PlannedMove{otherAt, leadAt, pauseMs}
                        : PlannedMove{leadAt, otherAt, pauseMs};
}

int32_t StepPlan::EndX() const {
  return ClampToInt32(x_.End());
}

int32_t StepPlan::EndY() const {
  return ClampToInt32(y_.End());
}

bool FollowStepPlan(StepPlan& plan, const std::function<bool(int32_t x, int32_t y)>& move) {
  while (std::optional<PlannedMove> next = plan.Next()) {
    const bool posted = move(next->x, next->y);
    foundation::DelayMs(next->pauseMs);
    if (!posted) return false;
  }
  return true;
}

}  // namespace page
