// BrowserController on a fake debugging port: the shared behaviour, and its
// own target-id operations and the global instance.
#include <gtest/gtest.h>

#include <thread>

#include "browser/browser_controller.h"
#include "tests/page/session_suite.h"

namespace page::testing {
INSTANTIATE_TYPED_TEST_SUITE_P(Browser, SharedSession, browser::BrowserController);
}  // namespace page::testing

namespace browser {
namespace {

using page::testing::FakeBrowserTest;
using page::testing::kTarget;

using BrowserControllerTest = FakeBrowserTest;

TEST_F(BrowserControllerTest, GlobalControllerStartsUnbound) {
  EXPECT_FALSE(gBrowser.EnsureConnected());
  EXPECT_EQ(gBrowser.GetTargetId(), "");
  EXPECT_EQ(gBrowser.GetPort(), 0);
  EXPECT_EQ(gBrowser.GetConnectionState(), 0);
  EXPECT_TRUE(peer_.HttpRequests().empty());
}

TEST_F(BrowserControllerTest, TargetIdOnlyWhileTheBrowserListsThePage) {
  BrowserController controller;
  ASSERT_TRUE(controller.BindToTarget(peer_.Port(), kTarget));
  EXPECT_EQ(controller.GetTargetId(), kTarget);
  peer_.RemovePage(kTarget);
  EXPECT_EQ(controller.GetTargetId(), "");
  EXPECT_EQ(controller.Fields().targetId, kTarget);

  struct Case {
    std::string url;
    std::string id;
  };
  for (const Case& c : {Case{"ws://127.0.0.1:9222/devtools/page/AB12", "AB12"},
                        Case{"ws://h/devtools/page/x/devtools/page/CD", "CD"},
                        Case{"ws://h/devtools/browser/AB12", ""}}) {
    controller.BindToWebSocketUrl(c.url);
    EXPECT_EQ(controller.GetTargetIdFromUrl(), c.id) << c.url;
  }
}

// The window, launch and work threads use gBrowser while binds replace its
// texts; the sanitizers catch a torn read.
TEST_F(BrowserControllerTest, GlobalControllerIsReadWhileRebound) {
  gBrowser.BindToWebSocketUrl("ws://127.0.0.1:9000/devtools/page/T");
  std::atomic<bool> done{false};
  std::thread binder([&] {
    for (int i = 0; i < 500; ++i)
      gBrowser.BindToWebSocketUrl("ws://127.0.0.1:" + std::to_string(9000 + i % 7) +
                                  "/devtools/page/T" + std::to_string(i));
    done = true;
  });
  while (!done) {
    EXPECT_EQ(gBrowser.GetTargetIdFromUrl().starts_with("T"), true);
    EXPECT_GE(gBrowser.GetPort(), 9000);
  }
  binder.join();
}

}  // namespace
}  // namespace browser
