/*
 * Runs the DevTools HTTP helpers against a started Chromium: the debugging port's owner and busy
 * state, listing page ids, opening a target through /json/new, closing it and reading
 * /json/version. Checks that depend on the browser applying a change go through Eventually,
 * because the browser answers before the change shows in its lists.
 */
#include "devtools/devtools_http.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "devtools/debug_port.h"
#include "foundation/json/json_document.h"
#include "tests/support/chromium.h"

namespace devtools {
namespace {

// True when id is among the page ids that ListPageIds returns for port; each call starts from an
// empty vector.
bool Lists(int port, const std::string& id) {
  std::vector<std::string> ids;
  ListPageIds(port, ids);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Polls for up to 20 s: the browser closes targets asynchronously.
template <class Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A final check after the last sleep, so a condition met during the last interval still counts.
  return condition();
}

TEST(Endpoints, ListOpenAndCloseAgainstChromium) {
  testsupport::Chromium browser;
  ASSERT_TRUE(browser.Start()) << browser.LogTail();
  const int port = browser.Port();

  EXPECT_EQ(PortOwnerPid(port), browser.Pid());
  // The port reads as busy while the browser holds it.
  EXPECT_FALSE(IsPortFree(port, 0));

  std::vector<std::string> ids;
  ASSERT_TRUE(Eventually([&] { return ListPageIds(port, ids) >= 1; }));
  const std::string first = ids.front();

  foundation::JsonDocument opened;
  ASSERT_TRUE(opened.Parse(DevToolsHttpRequest(
      "http://127.0.0.1:" + std::to_string(port) + "/json/new?about:blank", 0)));
  const std::string second = opened.FindMember("id").GetString();
  ASSERT_FALSE(second.empty());
  ASSERT_TRUE(Eventually([&] { return Lists(port, second); }));

  ClosePage(port, second);
  EXPECT_TRUE(Eventually([&] { return !Lists(port, second); }));
  // Closing the second target leaves the first one listed.
  EXPECT_TRUE(Lists(port, first));

  EXPECT_NE(DevToolsHttpRequest("http://127.0.0.1:" + std::to_string(port) + "/json/version", 0)
                .find("\"Browser\""),
            std::string::npos);
}

}  // namespace
}  // namespace devtools
