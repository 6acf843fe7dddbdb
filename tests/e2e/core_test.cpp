// The core against a real headless Chromium: a page connection, commands from
// one and from many threads, and the purge when the browser closes the page.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "devtools/core.h"
#include "foundation/json/json_document.h"
#include "tests/devtools/connect_page.h"
#include "tests/support/chromium.h"
#include "tests/support/loopback_http.h"

namespace devtools {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

class Core : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    browser_ = new testsupport::Chromium();
    if (!browser_->Start()) FAIL() << browser_->LogTail();
  }
  static void TearDownTestSuite() {
    delete browser_;
    browser_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(browser_ && browser_->IsRunning());
    InitDevToolsCore(1, 20000, 16, 8, 0);
    // A page target of its own for each test.
    const auto answer = testsupport::LoopbackRequest(Port(), "PUT", "/json/new?about:blank");
    ASSERT_EQ(answer.status, 200) << answer.body;
    foundation::JsonDocument target;
    ASSERT_TRUE(target.Parse(answer.body, true));
    targetId_ = target.FindMember("id").GetString(true);
    ASSERT_FALSE(targetId_.empty());
    page_ = testing::ConnectPage(Port(), "/devtools/page/" + targetId_);
    ASSERT_GT(page_, 0);
  }
  void TearDown() override { ShutdownDevToolsCore(); }

  static uint16_t Port() { return static_cast<uint16_t>(browser_->Port()); }

  // "/result/result/value" of an evaluation, as code page 936 text.
  static std::string ValueOf(const std::string& reply) {
    foundation::JsonDocument document;
    if (!document.Parse(reply)) return "<not JSON>";
    return document.GetValueByPointer("/result/result/value").GetString();
  }
  int Evaluate(const std::string& expression, std::string& reply) {
    return SendCommandAndWait(
        &reply, page_,
        "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"" + expression + "\"}}",
        page_);
  }

  static testsupport::Chromium* browser_;
  std::string targetId_;
  int32_t page_ = 0;
};

testsupport::Chromium* Core::browser_ = nullptr;

TEST_F(Core, ConnectedPageHasItsRecordAndSlot) {
  EXPECT_EQ(gPageConnections.PathOf(page_), "/devtools/page/" + targetId_);
  Guard guard(gSlotLock);
  int owned = 0;
  for (const auto& slot : gConnectionSlots) owned += slot.pageKey == page_;
  EXPECT_EQ(owned, 1);
}

TEST_F(Core, EvaluateNonAsciiExpression) {
  std::string reply;
  // '中'+1 in code page 936: the core sends it as \u4e2d.
  ASSERT_EQ(Evaluate("'\xD6\xD0'+1", reply), kCommandAnswered);
  EXPECT_EQ(ValueOf(reply),
            "\xD6\xD0"
            "1")
      << reply;
}

TEST_F(Core, ThirtyOneThreadsAllAnswered) {
  constexpr int kThreads = 31;
  std::vector<int> results(kThreads, -1);
  std::vector<std::string> replies(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      results[i] = Evaluate(std::string("'t'+").append(std::to_string(i)), replies[i]);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i], kCommandAnswered) << i;
    const std::string expected = std::string("t").append(std::to_string(i));
    EXPECT_EQ(ValueOf(replies[i]), expected) << replies[i];
  }
}

TEST_F(Core, ClosingThePagePurgesItsRowsAndFreesItsSlot) {
  // Rows the page owns in a few tables, as the dispatcher and the controllers
  // would have written them.
  {
    Guard guard(gContextLock);
    gContextRows.push_back({"1+-*/", targetId_ + "+-*/", page_});
  }
  {
    Guard guard(gOptionsLock);
    gConsoleHandlers.push_back({nullptr, "u", page_});
  }
  {
    Guard guard(gOverrideLock);
    OverrideRecord record;
    record.kind = 6;
    record.pageKey = page_;
    gOverrideRecords.push_back(record);
  }
  const auto answer = testsupport::LoopbackRequest(Port(), "GET", "/json/close/" + targetId_);
  ASSERT_EQ(answer.status, 200) << answer.body;

  // The close arrives on an agent thread; wait for its purge.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto slotFree = [&] {
    Guard guard(gSlotLock);
    for (const auto& slot : gConnectionSlots) {
      if (slot.pageKey == page_) return false;
    }
    return true;
  };
  // The settings go after the slot: both gone means the purge got that far.
  auto purged = [&] {
    if (!slotFree()) return false;
    Guard guard(gOverrideLock);
    return gOverrideRecords.empty();
  };
  while (!purged() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(slotFree());
  EXPECT_EQ(gPageConnections.PathOf(page_), "");
  {
    Guard guard(gContextLock);
    EXPECT_TRUE(gContextRows.empty());
  }
  {
    Guard guard(gOptionsLock);
    EXPECT_TRUE(gConsoleHandlers.empty());
  }
  {
    Guard guard(gOverrideLock);
    EXPECT_TRUE(gOverrideRecords.empty());
  }
  std::string reply;
  EXPECT_EQ(Evaluate("1", reply), kCommandNotSent);
}

// A new page target of the browser, connected through the core; its page key
// or 0.
int32_t OpenPage(const testsupport::Chromium& browser) {
  const auto port = static_cast<uint16_t>(browser.Port());
  const auto answer = testsupport::LoopbackRequest(port, "PUT", "/json/new?about:blank");
  foundation::JsonDocument target;
  if (answer.status != 200 || !target.Parse(answer.body, true)) return 0;
  return testing::ConnectPage(port, "/devtools/page/" + target.FindMember("id").GetString(true));
}

size_t PendingRows() {
  Guard guard(gPendingLock);
  return gPendingReplies.size();
}

// The browser dies with commands waiting: every sender returns 1 as soon as the
// connection is gone, not after its time-out, and the core then works with a
// new browser.
TEST(CoreBrowserLoss, KilledBrowserReleasesEverySenderAndANewOneIsReached) {
  InitDevToolsCore(1, 30000, 16, 8, 0);
  testsupport::Chromium first;
  ASSERT_TRUE(first.Start()) << first.LogTail();
  const int32_t page = OpenPage(first);
  ASSERT_GT(page, 0);

  constexpr int kSenders = 8;
  std::vector<int> results(kSenders, -1);
  std::vector<std::chrono::steady_clock::time_point> returned(kSenders);
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    senders.emplace_back([&, i] {
      // Answered only when the promise settles, which it never does.
      results[i] =
          SendCommandAndWait(nullptr, page,
                             "{\"method\":\"Runtime.evaluate\",\"params\":{"
                             "\"expression\":\"new Promise(() => {})\",\"awaitPromise\":true}}",
                             page);
      returned[i] = std::chrono::steady_clock::now();
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (PendingRows() < kSenders && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(PendingRows(), static_cast<size_t>(kSenders));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the frames are out
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(-first.Pid(), SIGKILL), 0);
  for (auto& sender : senders) sender.join();
  for (int i = 0; i < kSenders; ++i) {
    EXPECT_EQ(results[i], kCommandNoReply) << i;
    EXPECT_LT(returned[i] - killed, std::chrono::seconds(5)) << i;
  }

  testsupport::Chromium second;
  ASSERT_TRUE(second.Start()) << second.LogTail();
  const int32_t secondPage = OpenPage(second);
  ASSERT_GT(secondPage, 0);
  std::string reply;
  EXPECT_EQ(
      SendCommandAndWait(&reply, secondPage,
                         "{\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"6*7\"}}",
                         secondPage),
      kCommandAnswered);
  EXPECT_NE(reply.find("\"value\":42"), std::string::npos) << reply;
  ShutdownDevToolsCore();
}

}  // namespace
}  // namespace devtools
