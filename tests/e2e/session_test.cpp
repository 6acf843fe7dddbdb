// Both controllers against a real headless Chromium: binding to its first
// page, connecting, evaluating, raw commands, releasing and binding again,
// and closing the browser.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_controller.h"
#include "devtools/core.h"
#include "devtools/devtools_http.h"
#include "page/page_controller.h"
#include "tests/support/chromium.h"
#include "tests/support/held_receive_thread.h"
#include "tests/support/loopback_http.h"

namespace {

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(browser_.Start()) << browser_.LogTail();
    devtools::InitDevToolsCore(1, 20000, 16, 8, 0);
    std::vector<std::string> ids;
    ASSERT_GT(devtools::ListPageIds(browser_.Port(), ids), 0);
    firstPage_ = ids[0];
  }
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  // A missed 6 s upgrade on a loaded machine is retried, as the program would.
  template <typename Controller>
  static bool Connect(Controller& controller) {
    return controller.EnsureConnected() || controller.EnsureConnected();
  }

  template <typename Controller>
  void Exercise(Controller& controller) {
    ASSERT_TRUE(controller.BindToTarget(browser_.Port(), firstPage_));
    ASSERT_TRUE(Connect(controller));

    page::EvaluateResult result;
    EXPECT_EQ(controller.Evaluate("2+3", "", &result), 1);
    EXPECT_EQ(result.type, "number");
    EXPECT_EQ(result.intValue, 5);

    // 中文 in code page 936, then in UTF-8 both ways.
    EXPECT_EQ(controller.EvaluateToText("'\xD6\xD0' + '\xCE\xC4'"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(controller.EvaluateToText("'\xE4\xB8\xAD\xE6\x96\x87'", "", true, true),
              "\xE4\xB8\xAD\xE6\x96\x87");

    EXPECT_EQ(controller.Evaluate("throw new Error('x')", "", &result), 1);
    EXPECT_EQ(result.hasException, 1);
    EXPECT_EQ(result.subtype, "error");

    EXPECT_EQ(controller.EvaluateToText("new Promise(r => setTimeout(() => r('settled'), 50))"),
              "settled");

    const std::string answer = controller.SendRawCommand(R"({"method":"Page.bringToFront"})");
    EXPECT_NE(answer.find(R"("result":{})"), std::string::npos) << answer;

    controller.Release();
    EXPECT_EQ(controller.GetConnectionState(), 0);
    ASSERT_TRUE(controller.BindToTarget(browser_.Port(), firstPage_));
    ASSERT_TRUE(Connect(controller));
    EXPECT_EQ(controller.EvaluateToText("6*7"), "42");
    controller.Release();
  }

  testsupport::Chromium browser_;
  std::string firstPage_;
};

TEST_F(Session, PageControllerDrivesThePage) {
  page::PageController controller;
  Exercise(controller);
}

TEST_F(Session, GlobalBrowserControllerDrivesThePage) {
  Exercise(browser::gBrowser);
}

// A disconnected socket reads connected until the agent has closed it; here
// its receive thread is held in a console routine meanwhile, so every cycle
// has a closing connection for the next controller of the tab to take.
TEST_F(Session, ControllerBoundAfterAnotherDisconnectedGetsALiveConnection) {
  for (int cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    page::PageController leaving;
    ASSERT_TRUE(leaving.BindToTarget(browser_.Port(), firstPage_));
    ASSERT_TRUE(Connect(leaving));
    page::PageController next;
    {
      testsupport::HeldReceiveThread held(leaving, [&] {
        return leaving.PostRawCommand(
            R"js({"method":"Runtime.evaluate","params":{"expression":"console.log('hold')"}})js");
      });
      ASSERT_TRUE(leaving.Disconnect());
      ASSERT_TRUE(next.BindToTarget(browser_.Port(), firstPage_));
      ASSERT_TRUE(Connect(next));
      ASSERT_EQ(next.EvaluateToText("1+1"), "2");
    }
    next.Release();
  }
}

TEST_F(Session, CloseBrowserEndsTheBrowser) {
  ASSERT_TRUE(browser::gBrowser.BindToTarget(browser_.Port(), firstPage_));
  ASSERT_TRUE(Connect(browser::gBrowser));
  EXPECT_TRUE(browser::gBrowser.CloseBrowser());
  const auto port = static_cast<uint16_t>(browser_.Port());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (testsupport::LoopbackRequest(port, "GET", "/json/version", 1000).status != 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the browser still answers";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace
