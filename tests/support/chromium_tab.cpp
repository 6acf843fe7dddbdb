/*
 * Shares one Chromium among all tests of a suite through static members and gives each test its
 * own blank tab. SetUp starts the DevTools core, opens the tab with a PUT to /json/new and keeps
 * the id from the answer. TearDown shuts the core down and closes that tab by id.
 */
#include "tests/support/chromium_tab.h"

#include <thread>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "tests/support/loopback_http.h"

namespace testsupport {

Chromium* ChromiumTabTest::browser_ = nullptr;
std::string ChromiumTabTest::startLog_;

void ChromiumTabTest::StartBrowser(const Chromium::Options& options) {
  browser_ = new Chromium();
  if (browser_->Start(options)) return;
  // The log is kept before the object is deleted, so SetUp can show it in every test that then
  // fails.
  startLog_ = browser_->LogTail();
  delete browser_;
  browser_ = nullptr;
}

void ChromiumTabTest::TearDownTestSuite() {
  delete browser_;
  browser_ = nullptr;
}

void ChromiumTabTest::SetUp() {
  ASSERT_TRUE(browser_ && browser_->IsRunning()) << "Chromium did not start: " << startLog_;
  devtools::InitDevToolsCore(1, 20000, 16, 8, 0);
  const LoopbackAnswer answer = LoopbackRequest(Port(), "PUT", "/json/new?about:blank");
  ASSERT_EQ(answer.status, 200) << answer.body;
  foundation::JsonDocument target;
  ASSERT_TRUE(target.Parse(answer.body, true)) << answer.body;
  targetId_ = target.FindMember("id").GetString(true);
  ASSERT_FALSE(targetId_.empty()) << answer.body;
}

void ChromiumTabTest::TearDown() {
  devtools::ShutdownDevToolsCore();
  if (browser_ && !targetId_.empty()) LoopbackRequest(Port(), "PUT", "/json/close/" + targetId_);
}

std::uint16_t ChromiumTabTest::Port() {
  return browser_ ? static_cast<std::uint16_t>(browser_->Port()) : 0;
}

bool ChromiumTabTest::Eventually(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // done runs before the first deadline check, so it is tried at least once even with timeoutMs 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace testsupport
