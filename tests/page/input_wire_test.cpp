// Input on a fake debugging port through PageController: the shared
// behaviour, and where PageController differs from BrowserController.
#include <gtest/gtest.h>

#include "page/page_controller.h"
#include "tests/page/input_suite.h"

namespace page::testing {

INSTANTIATE_TYPED_TEST_SUITE_P(Input, InputWire, PageController);

namespace {

using InputTwin = InputWire<PageController>;

TEST_F(InputTwin, KeyTableLineWithoutTextIsPressedAndReleasedAndGivesFalse) {
  EXPECT_FALSE(session_.PressKeyTableLine("9,Tab,0,0,9", 0, true));
  EXPECT_EQ(Sent(2),
            (Strings{KeyEvent(R"({"type":"keyDown","windowsVirtualKeyCode":9,"key":"Tab"})"),
                     KeyEvent(R"({"type":"keyUp","key":"Tab","windowsVirtualKeyCode":9})")}));
}

TEST_F(InputTwin, SwipeWaitsAfterEveryStepMoveButNotAfterTheEndPoint) {
  const std::vector<int64_t> gaps = SwipeGaps(std::chrono::milliseconds(600));
  ASSERT_EQ(gaps.size(), 5u);
  for (size_t step : {1, 2, 3}) EXPECT_GT(gaps[step], 100) << step;
  EXPECT_LT(gaps[0], 100);
  EXPECT_LT(gaps[4], 100);
}

// A socket lost between a key press and its release is opened again for
// the release.
TEST_F(InputTwin, TypingChecksTheConnectionBeforeEachKeyRelease) {
  const size_t socket = peer_.Sockets().size() - 1;
  EXPECT_TRUE(TypeLosingTheSocketAfterThePress());
  std::vector<std::pair<size_t, std::string>> keyEvents;
  WaitUntil([&] {
    keyEvents.clear();
    for (const testsupport::PeerMessage& message : peer_.Messages(kTarget))
      if (message.method == "Input.dispatchKeyEvent")
        keyEvents.emplace_back(message.socket, message.withoutId);
    return keyEvents.size() >= 2;
  });
  EXPECT_EQ(keyEvents, (std::vector<std::pair<size_t, std::string>>{
                           {socket, KeyEvent(R"({"type":"keyDown","text":"a"})")},
                           {socket + 1, KeyEvent(R"({"type":"keyUp","text":"a"})")}}));
}

}  // namespace
}  // namespace page::testing
