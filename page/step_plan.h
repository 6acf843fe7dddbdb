// The straight staircase that a drag and a swipe follow from a start point to
// an end point: the leading (longer) axis advances one step length per move,
// the other axis one step length each time the leading one has covered the
// ratio of the two offsets, and neither goes past the end point.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "page/session_types.h"

namespace page {

// The one conversion of a floating value to an integer in the input
// operations: truncated toward zero; infinite and undefined values give 0,
// values beyond the range its nearest end.
int32_t TruncToInt32(double value);

struct PlannedMove {
  int32_t x = 0;
  int32_t y = 0;
  int32_t pauseMs = 0;  // waited after the move
  bool operator==(const PlannedMove&) const = default;
};

class StepPlan {
 public:
  // A step length below 1 counts as 1. The step time is five milliseconds
  // per pixel of one step, placed as `pause` says.
  StepPlan(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t stepLength, StepPause pause);

  // The step moves in order, then the move to the end point; nothing after it.
  std::optional<PlannedMove> Next();

  int32_t EndX() const;
  int32_t EndY() const;

 private:
  struct Axis {
    int64_t start = 0;
    int64_t offset = 0;
    int64_t End() const { return start + offset; }
    int64_t Toward(int64_t distance) const;  // never past the end
  };

  const Axis& Lead() const { return verticalLeads_ ? y_ : x_; }
  const Axis& Other() const { return verticalLeads_ ? x_ : y_; }
  PlannedMove MoveAt(int64_t lead, int64_t other, int32_t pauseMs) const;

  Axis x_, y_;
  bool verticalLeads_ = false;
  double ratio_ = 0;    // leading offset over the other, in absolute values
  int32_t steps_ = 1;   // n
  int32_t stepPx_ = 0;  // len
  int32_t stepPauseMs_ = 0;
  StepPause pause_ = StepPause::kAfterEachStep;
  int64_t step_ = 0;        // k of the last step move given
  int64_t otherSteps_ = 0;  // m
  int32_t nextOtherStep_ = 0;
  bool endGiven_ = false;
};

// Posts the plan's moves through `move`, waiting each move's pause (DelayMs)
// whether or not the move was posted; false at the first move not posted.
bool FollowStepPlan(StepPlan& plan, const std::function<bool(int32_t x, int32_t y)>& move);

}  // namespace page
