// Pop-up windows of a single-tab page on a fake browser: the core closes the
// new window and loads its address into the opener through a controller of
// its own over the opener's connection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devtools/core.h"
#include "page/page_controller.h"
#include "tests/page/session_suite.h"

namespace page::testing {
namespace {

class Popups : public FakeBrowserTest {
 protected:
  void SetUp() override {
    FakeBrowserTest::SetUp();
    opener_.BindToWebSocketUrl(peer_.PageUrl(kTarget));
    ASSERT_TRUE(opener_.SetSingleTabMode(true));
    sockets_ = peer_.Sockets().size();
    peer_.ClearMessages();
  }
  void OpenWindow(const std::string& url) {
    ASSERT_TRUE(
        peer_.Emit(kTarget, R"({"method":"Page.windowOpen","params":{"url":")" + url +
                                R"(","windowName":"","windowFeatures":[],"userGesture":true}})"));
  }
  // The "Page.navigate" the opener got, waiting for it; empty when none came.
  std::string NavigatedTo(int timeoutMs = 8000) {
    std::string navigate;
    WaitUntil(
        [&] {
          for (const std::string& sent : peer_.WithoutIds(kTarget))
            if (sent.find("Page.navigate") != std::string::npos) navigate = sent;
          return !navigate.empty();
        },
        timeoutMs);
    return navigate;
  }
  static std::string NavigateTo(const std::string& url) {
    return R"({"method":"Page.navigate","params":{"url":")" + url +
           R"(","transitionType":"address_bar"}})";
  }

  PageController opener_;
  size_t sockets_ = 0;
};

TEST_F(Popups, WebAddressOfANewWindowGoesToTheOpener) {
  peer_.AddPage("POP", "https://popup.test/");
  peer_.AddPage("OTHER", "https://other.test/");
  OpenWindow("https://popup.test/");
  EXPECT_EQ(NavigatedTo(), NavigateTo("https://popup.test/"));
  EXPECT_EQ(peer_.PageIds(), Strings{kTarget});
  EXPECT_EQ(peer_.Methods(kTarget),
            (Strings{"Page.stopLoading", "Runtime.evaluate", "Page.navigate"}));
  EXPECT_EQ(peer_.Sockets().size(), sockets_);  // over the opener's own connection
  EXPECT_EQ(opener_.GetConnectionState(), 2);
}

TEST_F(Popups, WindowOpenedEmptyIsFollowedUntilItHasAnAddress) {
  peer_.AddPage("POP", "about:blank");
  OpenWindow("");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  peer_.RemovePage("POP");
  peer_.AddPage("POP", "https://later.test/");
  EXPECT_EQ(NavigatedTo(), NavigateTo("https://later.test/"));
  EXPECT_EQ(peer_.PageIds(), Strings{kTarget});
}

// The event's address is the page's own text: one that is no web address is
// never loaded, even when it mentions one.
TEST_F(Popups, OnlyWebAddressesAreLoaded) {
  peer_.AddPage("POP", "https://landed.test/");
  OpenWindow("javascript:alert('http://x')");
  EXPECT_EQ(NavigatedTo(), NavigateTo("https://landed.test/"));
  EXPECT_EQ(peer_.PageIds(), Strings{kTarget});
}

TEST_F(Popups, PageNotInSingleTabModeKeepsItsPopup) {
  ASSERT_TRUE(opener_.SetSingleTabMode(false));
  peer_.ClearMessages();
  peer_.AddPage("POP", "https://popup.test/");
  OpenWindow("https://popup.test/");
  EXPECT_EQ(NavigatedTo(1500), "");
  EXPECT_EQ(peer_.PageIds(), (Strings{kTarget, "POP"}));
}

// A window that never shows in the page list: the handling polls the list
// 500 times, 10 ms apart and more. The core's stop ends that at once, and the
// shut-down, which waits for the pool's tasks, does not sit it out.
TEST_F(Popups, TheCoresStopEndsTheWaitForAWindowNeverListed) {
  const auto lists = [&] {
    size_t count = 0;
    for (const std::string& path : peer_.HttpPaths()) count += path == "/json/list";
    return count;
  };
  const size_t before = lists();
  OpenWindow("");
  ASSERT_TRUE(WaitUntil([&] { return lists() >= before + 3; }));
  const auto start = std::chrono::steady_clock::now();
  devtools::ShutdownDevToolsCore();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

}  // namespace
}  // namespace page::testing
