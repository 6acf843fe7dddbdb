// The entry point of every test executable.
//
// CTest runs one test per process. Google Test prints "[  SKIPPED ]" both for a
// test that skipped itself and for every test of a suite whose SetUpTestSuite
// failed, so that line cannot tell a skip from a failure. This main prints its
// own line, QVK_SKIP_MARKER, only when the run passed and skipped something; CTest
// matches that line instead.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  if (result == 0 && unit.skipped_test_count() > 0) {
    std::printf("%s\n", QVK_SKIP_MARKER);
  }
  return result;
}
