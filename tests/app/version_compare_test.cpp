/*
 * Checks that CompareVersions orders versions number by number rather than as text, over a table
 * of own/server pairs. Each case gives the expected sign, and the test also swaps the two
 * arguments and expects the opposite sign. Empty, extra-zero, leading-zero and letter-suffixed
 * versions are covered alongside plain ones.
 */
#include "app/version_compare.h"

#include <gtest/gtest.h>

namespace app {
namespace {

struct VersionCase {
  const char* own;
  const char* server;
  int expected;  // sign of CompareVersions(own, server)
};

// Lets gtest name a failing case by its two versions.
void PrintTo(const VersionCase& c, std::ostream* out) {
  *out << c.own << " vs '" << c.server << "'";
}

class UpdateVersionCompare : public ::testing::TestWithParam<VersionCase> {};

TEST_P(UpdateVersionCompare, ComparesDotSeparatedNumbers) {
  const VersionCase& c = GetParam();
  const int forward = CompareVersions(c.own, c.server);
  // Reduces any result to its sign before comparing, so a return of -7 counts as -1.
  EXPECT_EQ((forward > 0) - (forward < 0), c.expected) << c.own << " vs " << c.server;
  const int backward = CompareVersions(c.server, c.own);
  EXPECT_EQ((backward > 0) - (backward < 0), -c.expected) << c.server << " vs " << c.own;
}

INSTANTIATE_TEST_SUITE_P(
    Update, UpdateVersionCompare,
    ::testing::Values(VersionCase{"1.1.3", "1.1.3", 0}, VersionCase{"1.1.3", "1.1.4", -1},
                      // A text compare had "1.1.10" older than "1.1.3".
                      VersionCase{"1.1.3", "1.1.10", -1}, VersionCase{"1.1.3", "1.1.20", -1},
                      VersionCase{"1.1.3", "1.2", -1}, VersionCase{"1.1.3", "1.1.3.1", -1},
                      VersionCase{"1.1.3", "1.1.2", 1}, VersionCase{"1.1.3", "1.0.99", 1},
                      VersionCase{"1.1.3", "1.1.3.0", 0}, VersionCase{"1.1.3", "1.01.3", 0},
                      VersionCase{"1.1.3", "2", -1}, VersionCase{"1.1.3", "1.1.3a", -1},
                      VersionCase{"1.1.3", "", 1}));

}  // namespace
}  // namespace app
