// Suites for the check of how the test main reports skips and failed set-ups.
#include <gtest/gtest.h>

namespace {

class SetUpFails : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FAIL() << "suite set-up failed on purpose"; }
};

TEST_F(SetUpFails, NeverRuns) {
  ADD_FAILURE() << "ran despite a failed suite set-up";
}

TEST(SkipsItself, Skips) {
  GTEST_SKIP() << "skipped on purpose";
}

TEST(Passes, Passes) {
  SUCCEED();
}

}  // namespace
