// The waits of a page whose browser has ended, or whose page was closed,
// give up at once instead of at their time-out; a page that is only slow, or
// whose connection alone was dropped, is waited for as long as before.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "devtools/core.h"
#include "page/page_controller.h"
#include "tests/page/frame_page.h"

namespace page::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Each gives true when what it waits for came; the page below never gives it.
struct PageWait {
  const char* name;
  std::function<bool(PageController& session, int32_t timeoutMs)> run;
};

const PageWait kWaits[] = {
    {"GetFrameContextByIndex of a frame that is not there",
     [](PageController& s, int32_t t) { return !s.GetFrameContextByIndex(2, 0, t).empty(); }},
    {"GetFrameContextByIndex of a complete main frame",
     [](PageController& s, int32_t t) { return !s.GetFrameContextByIndex(1, 1, t).empty(); }},
    {"GetFrameContextByNameOrUrl",
     [](PageController& s, int32_t t) {
       return !s.GetFrameContextByNameOrUrl("nowhere.test", "", 0, t).empty();
     }},
    {"WaitForFrameByIndex",
     [](PageController& s, int32_t t) {
       FrameRecord frame;
       return s.WaitForFrameByIndex(1, frame, t);
     }},
    {"WaitForFrameByNameOrUrl",
     [](PageController& s, int32_t t) {
       FrameRecord frame;
       return s.WaitForFrameByNameOrUrl("example.com", "", frame, t);
     }},
    {"WaitForElement",
     [](PageController& s, int32_t t) { return s.WaitForElement("#never", 0, "", t); }},
    {"WaitForLoad", [](PageController& s, int32_t t) { return s.WaitForLoad(t); }},
};

// What happens to the page while a wait runs, or just before.
enum class Change { kBrowserEnded, kPageClosed, kConnectionDropped, kBrowserSilent };

class PageGone : public ::testing::Test {
 protected:
  void SetUp() override { devtools::InitDevToolsCore(1, kReplyTimeoutMs, 8, 4, 0); }
  void TearDown() override { devtools::ShutdownDevToolsCore(); }

  // A browser listing page AB12, whose main frame stays loading and which
  // holds no element; `session` connected to it with the frame's context.
  void StartBrowser(PageController& session) {
    peer_.emplace();
    peer_->AddPage(kTarget, "https://example.com/", "Example");
    peer_->SetResponder([](const testsupport::PeerMessage& message) -> std::optional<PeerAnswer> {
      if (message.method == "Page.getFrameTree")
        return PeerAnswer::Result(R"({"frameTree":)" + FrameNode("M") + "}");
      if (message.method == "Runtime.evaluate")
        return PeerAnswer::Result(EvaluatedString("loading"));
      return std::nullopt;
    });
    session.BindToWebSocketUrl(peer_->PageUrl(kTarget));
    ASSERT_TRUE(session.EnsureConnected());
    std::lock_guard<platform::RecursiveLock> guard(devtools::gContextLock);
    devtools::gContextRows.push_back({"1+-*/", "M+-*/", session.Fields().pageKey});
  }

  void Apply(Change change, PageController& session) {
    switch (change) {
      case Change::kBrowserEnded:
        peer_.reset();
        break;
      case Change::kPageClosed:
        peer_->RemovePage(kTarget);
        ASSERT_TRUE(peer_->Drop(kTarget));
        break;
      case Change::kConnectionDropped:
        ASSERT_TRUE(peer_->Drop(kTarget));
        break;
      case Change::kBrowserSilent:
        peer_->SetResponder([](const testsupport::PeerMessage&) { return PeerAnswer::None(); });
        break;
    }
    // The agent has seen the close (or there was none to see).
    const bool closes = change != Change::kBrowserSilent;
    ASSERT_TRUE(WaitUntil([&] { return session.GetConnectionState() == (closes ? 1 : 2); }));
  }

  std::optional<FakeDevToolsPeer> peer_;
};

TEST_F(PageGone, EveryWaitEndsAtOnceOnAGonePageAndWaitsOutItsTimeOtherwise) {
  constexpr int32_t kLongTimeoutMs = 20000;
  constexpr int32_t kShortTimeoutMs = 1000;
  const struct {
    const char* name;
    Change change;
    bool gone;
  } cases[] = {
      {"the browser ended", Change::kBrowserEnded, true},
      {"the page closed, the browser still up", Change::kPageClosed, true},
      {"the connection dropped, the page still listed", Change::kConnectionDropped, false},
      {"the browser silent, its connection open", Change::kBrowserSilent, false},
  };
  for (const auto& c : cases) {
    for (const PageWait& wait : kWaits) {
      SCOPED_TRACE(std::string(c.name) + ": " + wait.name);
      PageController session;
      StartBrowser(session);
      Apply(c.change, session);
      EXPECT_EQ(session.IsPageGone(), c.gone);
      const auto start = Clock::now();
      EXPECT_FALSE(wait.run(session, c.gone ? kLongTimeoutMs : kShortTimeoutMs));
      const auto took = Clock::now() - start;
      if (c.gone) {
        // About a second, not the time-out; a loaded machine may add some.
        EXPECT_LT(took, std::chrono::milliseconds(kLongTimeoutMs / 2));
      } else {
        EXPECT_GE(took, std::chrono::milliseconds(kShortTimeoutMs));
      }
      session.Release();
      peer_.reset();
    }
  }
}

}  // namespace
}  // namespace page::testing
