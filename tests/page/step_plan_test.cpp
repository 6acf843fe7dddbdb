/*
 * Checks how page plans and follows stepped moves: TruncToInt32 turns doubles into int32, StepPlan
 * splits a move from a start point by an x/y offset into steps of a given length and places
 * pauses, and FollowStepPlan passes each planned point to a callback and waits. Each PlannedMove
 * holds x, y and a pause. The expectations give a pause of five per pixel of a step. Under
 * kAfterEachStep each step carries it and the final move to the end point carries 0.
 */
#include "page/step_plan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace page {
namespace {

using Moves = std::vector<PlannedMove>;
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Drains a copy of the plan through Next until it yields nothing.
Moves AllMoves(StepPlan plan) {
  Moves moves;
  while (std::optional<PlannedMove> move = plan.Next()) moves.push_back(*move);
  return moves;
}

TEST(InputTruncToInt32, TruncatesTowardZeroAndClamps) {
  struct Case {
    double value;
    int32_t expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // inf, -inf and NaN give 0, and values past either end clamp to kMax or kMin, while
  // -2147483647.9 truncates to -kMax rather than clamping.
  for (Case c : {Case{1.9, 1}, Case{-1.9, -1}, Case{0.0, 0}, Case{-0.5, 0}, Case{inf, 0},
                 Case{-inf, 0}, Case{std::nan(""), 0}, Case{3e9, kMax}, Case{-3e9, kMin},
                 Case{2147483647.5, kMax}, Case{-2147483648.5, kMin}, Case{-2147483647.9, -kMax}})
    EXPECT_EQ(TruncToInt32(c.value), c.expected) << c.value;
}

TEST(InputStepPlan, StaircaseOfTheShorterAxis) {
  Moves expected;
  // x takes ten steps of 10 to 200, while y, with only 30 to go, rises in jumps of 10 that trail
  // x: 110 after the first step, 120 from the fourth, 130 from the seventh.
  const int32_t ys[] = {110, 110, 110, 120, 120, 120, 130, 130, 130, 130};
  for (int k = 1; k <= 10; ++k) expected.push_back({100 + 10 * k, ys[k - 1], 50});
  expected.push_back({200, 130, 0});
  EXPECT_EQ(AllMoves(StepPlan(100, 100, 100, 30, 10, StepPause::kAfterEachStep)), expected);
}

TEST(InputStepPlan, ZeroOffsetsGiveOneStepInPlace) {
  // With nothing to travel, one step at the start point and one end move are still planned, both
  // without pause since no distance is covered.
  EXPECT_EQ(AllMoves(StepPlan(0, 0, 0, 0, 5, StepPause::kAfterEachStep)),
            (Moves{{0, 0, 0}, {0, 0, 0}}));
}

TEST(InputStepPlan, ZeroStepLengthCountsAsOneAndAZeroOffsetHoldsItsAxis) {
  Moves expected;
  // A step length of 0 acts as 1, so 40 px up take 40 moves with a pause of 5 each, and x, with no
  // offset, stays at 50.
  for (int k = 1; k <= 40; ++k) expected.push_back({50, 50 - k, 5});
  expected.push_back({50, 10, 0});
  EXPECT_EQ(AllMoves(StepPlan(50, 50, 0, -40, 0, StepPause::kAfterEachStep)), expected);
  Moves down;
  for (int k = 1; k <= 5; ++k) down.push_back({100, 100 + 10 * k, 50});
  down.push_back({100, 150, 0});
  EXPECT_EQ(AllMoves(StepPlan(100, 100, 0, 50, 10, StepPause::kAfterEachStep)), down);
}

TEST(InputStepPlan, StepBeyondTheDistanceIsOneStepOfAll) {
  // One step covers the whole distance, and its pause is 150: five per pixel of the longer offset
  // 30, not of the step length 100.
  EXPECT_EQ(AllMoves(StepPlan(10, 20, 30, -7, 100, StepPause::kAfterEachStep)),
            (Moves{{40, 13, 150}, {40, 13, 0}}));
}

TEST(InputStepPlan, PausePlacement) {
  // The same three steps either way: kAfterEachStep puts 500 after every step and none on the end
  // move, while kOnceAfterEnd puts nothing on the steps and 500 on the end move.
  EXPECT_EQ(AllMoves(StepPlan(100, 400, 0, -300, 100, StepPause::kAfterEachStep)),
            (Moves{{100, 300, 500}, {100, 200, 500}, {100, 100, 500}, {100, 100, 0}}));
  EXPECT_EQ(AllMoves(StepPlan(100, 400, 0, -300, 100, StepPause::kOnceAfterEnd)),
            (Moves{{100, 300, 0}, {100, 200, 0}, {100, 100, 0}, {100, 100, 500}}));
}

// Offsets as long as the integer range: no overflow, points stay in range.
TEST(InputStepPlan, EndsOfTheIntegerRange) {
  // With start, offset and step all at kMax, the end point and the pause stay at kMax instead of
  // wrapping.
  StepPlan up(kMax, kMax, kMax, kMax, kMax, StepPause::kAfterEachStep);
  EXPECT_EQ(up.EndX(), kMax);
  EXPECT_EQ(up.EndY(), kMax);
  EXPECT_EQ(up.Next(), (PlannedMove{kMax, kMax, kMax}));
  EXPECT_EQ(up.Next(), (PlannedMove{kMax, kMax, 0}));
  EXPECT_FALSE(up.Next());

  // Under kOnceAfterEnd the single step has no pause and the end move carries kMax.
  StepPlan down(kMin, 0, kMin, 0, kMax, StepPause::kOnceAfterEnd);
  EXPECT_EQ(down.EndX(), kMin);
  EXPECT_EQ(down.Next(), (PlannedMove{kMin, 0, 0}));
  EXPECT_EQ(down.Next(), (PlannedMove{kMin, 0, kMax}));
}

TEST(InputFollowStepPlan, WaitsAfterAMoveEvenWhenItFailsThenStops) {
  struct Case {
    StepPause pause;
    int failingCall;  // 0: none fails
    int calls;
    bool result;
    int minElapsedMs;
  };
  // One step of 20 px: a step time of 100 ms, then the end point.
  for (Case c : {Case{StepPause::kAfterEachStep, 0, 2, true, 100},
                 Case{StepPause::kAfterEachStep, 1, 1, false, 100},
                 Case{StepPause::kOnceAfterEnd, 2, 2, false, 100},
                 Case{StepPause::kOnceAfterEnd, 1, 1, false, 0}}) {
    StepPlan plan(0, 0, 0, -20, 20, c.pause);
    int calls = 0;
    auto start = std::chrono::steady_clock::now();
    // The callback fails on call number failingCall by returning false, and FollowStepPlan makes
    // no call after the first failure.
    bool result = FollowStepPlan(plan, [&](int32_t x, int32_t y) {
      EXPECT_EQ(x, 0);
      EXPECT_EQ(y, -20);
      return ++calls != c.failingCall;
    });
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls, c.calls);
    EXPECT_GE(elapsed.count(), c.minElapsedMs);
    if (c.minElapsedMs == 0) {
      EXPECT_LT(elapsed.count(), 100);
    }
  }
}

}  // namespace
}  // namespace page
