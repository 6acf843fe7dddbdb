// Pop-up windows on a real headless Chromium: a single-tab page keeps being
// the only tab and loads what its pop-ups would have shown; a page that is
// not single-tab keeps its pop-ups.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "devtools/core.h"
#include "devtools/devtools_http.h"
#include "page/page_controller.h"
#include "tests/support/chromium.h"
#include "tests/support/test_http_server.h"

namespace {

using Clock = std::chrono::steady_clock;

testsupport::HttpReply Html(const std::string& body) {
  testsupport::HttpReply reply;
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.body = "<html><body>" + body + "</body></html>";
  return reply;
}

class Popup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(browser_.Start()) << browser_.LogTail();
    ASSERT_GT(server_.Port(), 0);
    for (const char* path : {"/opener", "/first", "/second", "/third"})
      server_.Route(path, Html(path));
    devtools::InitDevToolsCore(1, 20000, 16, 8, 0);
    std::vector<std::string> ids;
    ASSERT_GT(devtools::ListPageIds(browser_.Port(), ids), 0);
    ASSERT_TRUE(opener_.BindToTarget(browser_.Port(), ids[0]));
    ASSERT_TRUE(opener_.EnsureConnected() || opener_.EnsureConnected());
    ASSERT_TRUE(opener_.Navigate(server_.Url("/opener")));
    ASSERT_TRUE(opener_.WaitForLoad(20000));
  }
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  int PageCount() {
    std::vector<std::string> ids;
    return devtools::ListPageIds(browser_.Port(), ids);
  }
  // Waits until the browser lists `count` pages; false on time-out.
  bool PageCountBecomes(int count, int timeoutMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (PageCount() != count) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }
  // Waits until the opener shows `path` as the only page; false on time-out.
  bool OnlyPageShows(const std::string& path, int timeoutMs = 20000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      if (PageCount() == 1 && opener_.GetLocationHref() == server_.Url(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  testsupport::Chromium browser_;
  testsupport::TestHttpServer server_;
  page::PageController opener_;
};

TEST_F(Popup, SingleTabPageLoadsItsPopupsAddressAndClosesThem) {
  // Not single-tab: the pop-up stays a tab of its own.
  ASSERT_EQ(opener_.Evaluate("window.open('" + server_.Url("/third") + "')"), 1);
  ASSERT_TRUE(PageCountBecomes(2));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(PageCount(), 2);
  EXPECT_EQ(opener_.GetLocationHref(), server_.Url("/opener"));

  // Single-tab: the other tab is closed at once, each pop-up once it has an
  // address. The browser takes a closed tab off its list a moment after it
  // answered the close.
  ASSERT_TRUE(opener_.SetSingleTabMode(true));
  EXPECT_TRUE(PageCountBecomes(1));
  ASSERT_EQ(opener_.Evaluate("window.open('" + server_.Url("/first") + "')"), 1);
  EXPECT_TRUE(OnlyPageShows("/first"));

  ASSERT_TRUE(opener_.WaitForLoad(20000));
  ASSERT_EQ(
      opener_.Evaluate("var w = window.open(''); setTimeout(function() { w.location.href = '" +
                       server_.Url("/second") + "'; }, 300);"),
      1);
  EXPECT_TRUE(OnlyPageShows("/second"));
}

}  // namespace
