// A headless Chromium with every site in a process of its own, a loopback
// server for its pages and one fresh tab, for the tests that drive a page.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "tests/support/chromium.h"
#include "tests/support/loopback_http.h"
#include "tests/support/test_http_server.h"

namespace testsupport {

inline HttpReply Html(const std::string& title, const std::string& body) {
  HttpReply reply;
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.body = "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
  return reply;
}

// Polls `read` until it gives `expected`; the last value read.
template <typename Read>
std::string WaitForValue(Read read, const std::string& expected, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string value = read();
  while (value != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    value = read();
  }
  return value;
}

class BrowserPage : public ::testing::Test {
 protected:
  void SetUp() override {
    Chromium::Options options;
    options.extraFlags = {"--site-per-process"};
    ASSERT_TRUE(browser_.Start(options)) << browser_.LogTail();
    ASSERT_GT(server_.Port(), 0);
    devtools::InitDevToolsCore(1, 20000, 16, 8, 0);
    const auto answer =
        LoopbackRequest(static_cast<uint16_t>(browser_.Port()), "PUT", "/json/new?about:blank");
    ASSERT_EQ(answer.status, 200) << answer.body;
    foundation::JsonDocument target;
    ASSERT_TRUE(target.Parse(answer.body, true));
    targetId_ = target.FindMember("id").GetString(true);
  }
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  // Binds and connects; a missed upgrade on a loaded machine is retried.
  template <typename Controller>
  void Open(Controller& controller) {
    ASSERT_TRUE(browser_.IsRunning());
    ASSERT_TRUE(controller.BindToTarget(browser_.Port(), targetId_));
    ASSERT_TRUE(controller.EnsureConnected() || controller.EnsureConnected());
  }

  int RequestsFor(const std::string& path) const {
    int count = 0;
    for (const auto& request : server_.Requests()) count += request.path == path;
    return count;
  }

  Chromium browser_;
  TestHttpServer server_;
  std::string targetId_;
};

}  // namespace testsupport
