// Input on a fake debugging port through BrowserController: the shared
// behaviour, and where BrowserController differs from PageController.
#include <gtest/gtest.h>

#include "browser/browser_controller.h"
#include "tests/page/input_suite.h"

namespace page::testing {

INSTANTIATE_TYPED_TEST_SUITE_P(Input, InputWire, browser::BrowserController);

namespace {

using InputTwin = InputWire<browser::BrowserController>;

TEST_F(InputTwin, KeyTableLineWithoutTextGivesTrueOnceBothArePosted) {
  EXPECT_TRUE(session_.PressKeyTableLine("9,Tab,0,0,9", 0, true));
  EXPECT_EQ(Sent(2),
            (Strings{KeyEvent(R"({"type":"keyDown","windowsVirtualKeyCode":9,"key":"Tab"})"),
                     KeyEvent(R"({"type":"keyUp","key":"Tab","windowsVirtualKeyCode":9})")}));
  browser::BrowserController unbound;
  EXPECT_FALSE(unbound.PressKeyTableLine("9,Tab,0,0,9"));
}

TEST_F(InputTwin, SwipeWaitsOnceAfterTheEndPoint) {
  const std::vector<int64_t> gaps = SwipeGaps(std::chrono::milliseconds(200));
  ASSERT_EQ(gaps.size(), 5u);
  for (size_t step : {0, 1, 2, 3}) EXPECT_LT(gaps[step], 100) << step;
  EXPECT_GT(gaps[4], 100);
}

// No connection check stands between a key press and its release: the
// release goes to the lost socket and fails.
TEST_F(InputTwin, TypingReleasesEachKeyWithoutASecondConnectionCheck) {
  const size_t sockets = peer_.Sockets().size();
  EXPECT_FALSE(TypeLosingTheSocketAfterThePress());
  EXPECT_EQ(Sent(1), Strings{KeyEvent(R"({"type":"keyDown","text":"a"})")});
  EXPECT_EQ(peer_.Sockets().size(), sockets);
}

}  // namespace
}  // namespace page::testing
